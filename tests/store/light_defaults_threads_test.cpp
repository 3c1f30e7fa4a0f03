// Filling a profile's light rows from two threads at once.
#include <gtest/gtest.h>

#include <thread>

#include "store/light_defaults.h"
#include "store_fixture.h"

namespace rodent::test {
namespace {

using LightDefaultsThreads = StoreTest;

TEST_F(LightDefaultsThreads, TwoThreadsFillingTheSameProfileMakeOneSet) {
  // The window's refresh and the worker's read can both find a profile empty.
  for (int profile = 1; profile <= 20; ++profile) {
    std::thread other([&] { CreateDefaultLightRows(db_, profile, {true, true, true, true, true, true}); });
    CreateDefaultLightRows(db_, profile, {true, true, true, true, true, true});
    other.join();
    EXPECT_EQ(db_.CountLights(profile), 6) << profile;
  }
}

}  // namespace
}  // namespace rodent::test
