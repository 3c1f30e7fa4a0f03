// The shipped udev rule covers every vendor/product pair of the shipped
// configuration file (tests run beside a copy of data/).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "files/app_config.h"

namespace rodent {
namespace {

TEST(UdevRuleTest, EveryConfiguredPairGetsUserAccess) {
  AppConfig config;
  ASSERT_TRUE(config.ReadDeviceConfig("config.xml", u"")) << "run from the build's bin folder";
  ASSERT_FALSE(config.support_rows.empty());
  std::ifstream in("udev/70-rodent.rules");
  ASSERT_TRUE(in.good());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (const auto& row : config.support_rows) {
    char vid[48], pid[48];
    std::snprintf(vid, sizeof vid, "ATTRS{idVendor}==\"%04x\"", row.vid);
    std::snprintf(pid, sizeof pid, "ATTRS{idProduct}==\"%04x\"", row.pid);
    bool covered = false;
    for (const auto& l : lines) {
      if (l.rfind("#", 0) == 0) continue;
      if (l.find(vid) != std::string::npos && l.find(pid) != std::string::npos &&
          l.find("TAG+=\"uaccess\"") != std::string::npos) {
        covered = true;
      }
    }
    EXPECT_TRUE(covered) << vid << " " << pid;
  }
}

}  // namespace
}  // namespace rodent
