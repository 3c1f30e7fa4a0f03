#pragma once
// The fixture of the rodentctl command tests: the commands run in this process
// against the emulated mice, with a scratch folder as XDG_DATA_HOME (where
// rodentctl keeps the models' settings files) and the shipped config.xml.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "device/device_manager.h"
#include "emulator/emulator.h"
#include "files/app_config.h"
#include "platform/app_settings.h"
#include "platform/paths.h"
#include "store/settings_db.h"
#include "support/temp_folder.h"

namespace rodent::test {

// One macro ("Jump", repeated 3 times) with an event of a type no macro has (42).
inline constexpr char kOneMacroFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n"
    "<macroinfo macro_name=\"Jump\" macro_type=\"0\" play_times=\"3\" delay_type=\"1\" delay_time=\"0\"/>\r\n"
    "<macroitems>\r\n"
    "<item desc=\"x\" index=\"0\" type=\"2\" value=\"65\" timestamp=\"7\"/>\r\n"
    "<item desc=\"x\" index=\"1\" type=\"1\" value=\"120\" timestamp=\"8\"/>\r\n"
    "<item desc=\"x\" index=\"2\" type=\"3\" value=\"65\" timestamp=\"7\"/>\r\n"
    "<item desc=\"x\" index=\"3\" type=\"4\" value=\"1\" timestamp=\"9\"/>\r\n"
    "<item desc=\"x\" index=\"4\" type=\"5\" value=\"1\" timestamp=\"9\"/>\r\n"
    "<item desc=\"x\" index=\"5\" type=\"42\" value=\"1\" timestamp=\"9\"/>\r\n"
    "</macroitems>\r\n</macro>\r\n";

struct CtlResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CtlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) old_data_home_ = old;
    had_data_home_ = old != nullptr;
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    ASSERT_TRUE(config_.ReadDeviceConfig(AppConfig::ConfigPath(ProgramFolder()), u""))
        << "config.xml beside the test program";
  }
  void TearDown() override {
    if (had_data_home_) {
      setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

  // One rodentctl command line after the program name, as with --emulate.
  CtlResult Run(const std::vector<std::string>& words, bool json = false) {
    std::ostringstream out, err;
    MemorySettings settings;
    DeviceManager dm(emu_.Backend(), emu_.clock(), settings);
    CtlContext ctx{dm, config_, emu_.Backend(), true, "70-rodent.rules", out, err, nullptr};
    ctx.json = json;
    CtlResult r;
    r.status = RunCtlCommand(ctx, words.at(0), {words.begin() + 1, words.end()});
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  // A model's settings file, opened beside the commands.
  std::unique_ptr<SettingsDb> Db(const char16_t* attr = u"rodent_pro_wireless") {
    auto db = std::make_unique<SettingsDb>();
    if (!db->OpenForDevice(DataFolder("Rodent"), attr)) return nullptr;
    return db;
  }

  const test::TempFolder temp_{"rodent-ctl"};
  const std::filesystem::path dir_ = temp_.path();
  std::string old_data_home_;
  bool had_data_home_ = false;
  AppConfig config_;
  Emulator emu_;  // real time: the worker thread waits as it would on a mouse
};

}  // namespace rodent::test
