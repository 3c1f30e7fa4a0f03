// The UI thread and the device worker share one settings object; the window
// and rodentctl share one file.  Neither may see half of another's operation.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/text.h"
#include "store/settings_db.h"
#include "store/store_fixture.h"

using namespace rodent;
using rodent::test::StoreTest;

namespace {

constexpr int kRounds = 1500;
constexpr int kEvents = 10;

using SharedObject = StoreTest;

// Every event of generation g carries the value g, so a list that mixes two generations shows
// differing values, which the reader loop checks for.
std::vector<MacroEvent> Generation(int g) {
  std::vector<MacroEvent> events(kEvents);
  for (int e = 0; e < kEvents; ++e) {
    events[e].record_index = e;
    events[e].value = g;
  }
  return events;
}

TEST_F(SharedObject, OperationsNeverInterleave) {
  const int macro = db_.CreateMacro(u"m");
  ASSERT_TRUE(db_.ReplaceMacroEvents(macro, Generation(0)));
  KeyAssignment key;
  key.profile = 1;
  key.key_code = 4;
  key.macro_value = 1;
  ASSERT_GT(db_.SaveKeyAssignment(key), 0);

  // The "worker": multi-statement writes.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 1; i <= kRounds; ++i) {
      // 1 + i % 4 cycles the active profile through 1 to 4; for example, i = 3 gives 4.
      EXPECT_TRUE(db_.SetActiveProfile(1 + i % 4));
      KeyAssignment k = key;
      k.macro_value = i;
      EXPECT_GT(db_.SaveKeyAssignment(k), 0);
      // Every tenth round replaces all the macro events, giving readers chances to land inside a
      // replace.
      if (i % 10 == 0) {
        EXPECT_TRUE(db_.ReplaceMacroEvents(macro, Generation(i)));
      }
      EXPECT_TRUE(db_.SetConfigValue(1 + i % 4, u"dpi_index", ToU16(i)));
    }
    done = true;
  });
  // The "UI thread": reads that would catch a half-done write.
  int reads = 0;
  while (!done) {
    EXPECT_GE(db_.GetActiveProfile(), 1) << "read between clearing and setting the flag";
    KeyAssignment read;
    EXPECT_TRUE(db_.GetKeyAssignment(1, 4, read)) << "read between delete and insert";
    std::vector<MacroEvent> events;
    EXPECT_EQ(db_.ListMacroEvents(macro, events), kEvents);
    // All events must come from the same generation.
    for (const MacroEvent& e : events) EXPECT_EQ(e.value, events.front().value);
    std::u16string v;
    EXPECT_TRUE(db_.GetConfigValue(2, u"dpi_index", v));
    ++reads;
  }
  worker.join();
  EXPECT_GT(reads, 0);
  std::vector<KeyAssignment> keys;
  // Profile 1 ends with exactly one assignment: each save for key 4 replaced the earlier one
  // instead of adding a row.
  EXPECT_EQ(db_.ListKeyAssignments(1, keys), 1);
}

TEST_F(SharedObject, SwitchingModelsWhileTheOtherThreadWorks) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) {
      db_.Close();
      // Odd rounds open test_model and even rounds open other_model, so the file changes under the
      // reading thread.
      EXPECT_TRUE(db_.OpenForDevice(dir_.path(), i % 2 ? u"test_model" : u"other_model"));
      db_.EnsureProfiles();
    }
    done = true;
  });
  while (!done) {
    // Either file may be open, or none for a moment: calls fail quietly then.
    db_.SetConfigValue(1, u"dpi_index", u"2");
    std::u16string v;
    if (db_.GetConfigValue(1, u"dpi_index", v)) {
      EXPECT_FALSE(v.empty());
    }
    std::vector<ProfileRecord> profiles;
    db_.ListProfiles(profiles);
  }
  worker.join();
}

TEST_F(SharedObject, WindowAndToolWriteOneFileAtOnce) {
  SettingsDb tool;  // rodentctl's own connection
  ASSERT_TRUE(tool.OpenForDevice(dir_.path(), u"test_model"));
  const int macro = db_.CreateMacro(u"m");
  // Both connections write their own profile but share one macro, so their replaces of its events
  // compete.
  auto hammer = [&](SettingsDb& db, int profile) {
    for (int i = 0; i < 300; ++i) {
      EXPECT_TRUE(db.SetConfigValue(profile, u"dpi_group0_value", ToU16(i)));
      if (i % 10 == 0) {
        EXPECT_TRUE(db.ReplaceMacroEvents(macro, Generation(i)));
      }
    }
  };
  std::thread other([&] { hammer(tool, 2); });
  hammer(db_, 1);
  other.join();
  std::u16string v;
  ASSERT_TRUE(tool.GetConfigValue(1, u"dpi_group0_value", v));
  // 299 is the last i of the loop, so each side's final write is the one stored.
  EXPECT_EQ(v, u"299");
  ASSERT_TRUE(db_.GetConfigValue(2, u"dpi_group0_value", v));
  EXPECT_EQ(v, u"299");
  std::vector<MacroEvent> events;
  // Whichever connection replaced the events last, the macro holds exactly kEvents events and
  // never a mix.
  EXPECT_EQ(db_.ListMacroEvents(macro, events), kEvents);
}

}  // namespace
