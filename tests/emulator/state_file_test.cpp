// What the emulated mice keep between programs: the state file, shared by
// several emulators (each stands for a process: flock locks are per open
// file, so two emulators in one test exclude each other as two programs do).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/log.h"
#include "emulator/emulator.h"
#include "emulator/state_file.h"
#include "emulator_fixture.h"
#include "support/temp_folder.h"

using namespace rodent;
using namespace rodent::test;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// One program's emulated mice of the default scenario, kept in `path`.
struct Program {
  explicit Program(const std::string& path) {
    EXPECT_TRUE(emu.LoadScenario(Emulator::DefaultScenario()));
    EXPECT_TRUE(emu.KeepStateIn(path, &problem)) << problem;
    handle = emu.Backend().Open(emu.Path(1, Link::kCable));  // the RS8K on its cable
    EXPECT_NE(handle, nullptr);
  }
  Report Send(const Report& request) {
    Report answer{};
    EXPECT_GT(Exchange(*handle, request, 65, answer), 0);
    return answer;
  }
  uint8_t Rate() { return Send(Request(0x12))[4]; }  // the answer without its report ID

  FakeClock clock;
  Emulator emu{clock};
  std::string problem;
  std::unique_ptr<HidHandle> handle;
};

class EmulatorStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogSink([this](LogLevel, const std::string& line) { logged_ += line + "\n"; });
  }
  void TearDown() override { SetLogSink({}); }

  const TempFolder temp_{"rodent-emu-state"};
  const std::string path_ = temp_.str() + "emulator/default.state";
  std::string logged_;
};

// Everything a mouse keeps comes back from the file; what it does not keep
// (battery, counters) is not in it.
TEST_F(EmulatorStateTest, KeptSettingsSurviveTheFile) {
  MouseState s;
  s.report_rate = 0x40;
  s.dpi_count = 3;
  s.dpi_index = 2;
  s.dpi_x = {400, 800, 1600, 0, 0, 65535};
  s.dpi_y = {401, 801, 1601, 0, 0, 1};
  s.stage_colours[5] = {1, 2, 3};
  s.light_mode = 15;
  s.lighting[15] = {15, 14, 7, {}};
  s.lighting[15].colours[6] = {0xAB, 0xCD, 0xEF};
  s.liftoff = 2;
  s.sensor_switch8 = 1;
  s.sleep_time = 180;
  s.button_response = 20;
  s.keys[8] = {0x20, 0x04, 0x02};
  s.macros[4] = {0x30, 0x01, 0x00, 0x04, 0xB0, 0x0A, 0x00, 0x04};
  s.battery_level = 7;
  s.applied_writes[2] = 9;

  std::vector<KeptMouse> back;
  std::string error;
  MouseState other;
  other.dpi_count = 1;
  ASSERT_TRUE(ParseEmulatorState(FormatEmulatorState({{"RS8K", s}, {"RPW1", other}}), &back, &error))
      << error;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].device_code, "RS8K");
  MouseState expected;
  CopyKeptSettings(s, expected);
  MouseState got;
  CopyKeptSettings(back[0].state, got);
  EXPECT_EQ(FormatEmulatorState({{"X", got}}), FormatEmulatorState({{"X", expected}}));
  EXPECT_EQ(back[0].state.macros, s.macros);
  EXPECT_EQ(back[0].state.battery_level, MouseState{}.battery_level) << "the battery is the scenario's";
  EXPECT_TRUE(back[0].state.applied_writes.empty());
}

// A file that is not one, or holds what no mouse could hold, is refused
// whole with the line that is wrong.
TEST_F(EmulatorStateTest, DamagedFilesAreRefusedWithTheirLine) {
  MouseState fresh;
  fresh.dpi_count = 4;
  const std::string good = FormatEmulatorState({{"RPW1", fresh}});
  const std::string settings_line = good.substr(good.find("settings "), good.find('\n', good.find("settings ")) -
                                                                            good.find("settings "));
  auto with_settings_byte = [&](size_t byte, const char* hex) {
    std::string text = good;
    text.replace(text.find("settings ") + 9 + 2 * byte, 2, hex);
    return text;
  };
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "line 0: not an emulator state file"},
      {"rodent emulator state 2\n", "line 1: not an emulator state file"},
      {"rodent emulator state 1\nmouse 1 RPW1\n", "line 2: mouse numbers must count from 0"},
      {"rodent emulator state 1\nmouse 0 RPW1\n", "line 2: the last mouse has no settings"},
      {"rodent emulator state 1\nmouse 0 RPW1\nsettings 00\n", "line 3: settings are 928 hex digits"},
      {with_settings_byte(0, "03"), "line 3: report rate code 3 is unknown"},
      {with_settings_byte(1, "09"), "line 3: the DPI stages are out of range"},
      {with_settings_byte(2, "04"), "line 3: the DPI stages are out of range"},
      {with_settings_byte(45, "10"), "line 3: lighting mode 16 is unknown"},
      {good + "macro 3 300100\n", "line 4: a macro is whole 4-byte events, at most 101"},
      {good + "macro 256 30010004\n", "line 4: a key slot is 0..255"},
      {good + "macro 3 30010004\nmacro 3 30010004\n", "line 5: key slot given twice"},
      {good + "macro 3 " + std::string(8 * 102, '0') + "\n", "line 4: a macro is whole 4-byte events, at most 101"},
      {good + settings_line + "\n", "line 4: settings outside a mouse"},
      {good + "battery 100\n", "line 4: unknown keyword"},
  };
  for (const auto& c : cases) {
    std::vector<KeptMouse> mice;
    std::string error;
    EXPECT_FALSE(ParseEmulatorState(c.text, &mice, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// Two programs meet one mouse: what one sets, the other reads at its next
// report, both ways; a reset (the file removed) brings both back to the
// factory settings; a third program started later reads the last values.
TEST_F(EmulatorStateTest, ProgramsShareTheMiceReportByReport) {
  Program window(path_);
  Program ctl(path_);
  EXPECT_EQ(window.Rate(), 0x01);
  EXPECT_FALSE(std::filesystem::exists(path_)) << "factory settings need no file";

  EXPECT_EQ(ctl.Send(Request(0x02, 0x01, 0x01, {0x02}))[1], 0x00);  // 500 Hz
  EXPECT_EQ(window.Rate(), 0x02);
  EXPECT_EQ(window.Send(Request(0x02, 0x01, 0x01, {0x40}))[1], 0x00);  // 8000 Hz
  EXPECT_EQ(ctl.Rate(), 0x40);
  EXPECT_EQ(Program(path_).Rate(), 0x40);

  // The other mouse of the scenario and the mouse's own button keep theirs too.
  window.emu.PressDpiButton(1);
  Report announced{};
  ASSERT_GT(window.handle->Read(announced.data(), 65, 30), 0);
  EXPECT_EQ(announced[0], 0xC2);
  EXPECT_EQ(ctl.Send(Request(0x13))[4] >> 4, window.emu.State(1).dpi_index);
  EXPECT_EQ(std::filesystem::status(temp_.str() + "emulator").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  EmulatorStateFile file(path_);
  ASSERT_EQ(file.Open(), "");
  ASSERT_TRUE(file.Lock());
  ASSERT_EQ(file.Remove(), "");
  file.Unlock();
  EXPECT_EQ(window.Rate(), 0x01);
  EXPECT_EQ(ctl.Rate(), 0x01);
  EXPECT_EQ(window.emu.State(1).dpi_index, Swift8kModel().default_dpi_index);
  EXPECT_EQ(logged_, "");
}

// ResetMice does the same from inside a program.
TEST_F(EmulatorStateTest, ResetMiceReachesTheOtherProgram) {
  Program window(path_);
  Program ctl(path_);
  ctl.Send(Request(0x02, 0x01, 0x01, {0x02}));
  ASSERT_EQ(window.Rate(), 0x02);
  ctl.emu.ResetMice();
  EXPECT_EQ(ctl.emu.State(1).report_rate, 0x01);
  EXPECT_EQ(window.Rate(), 0x01);
}

// A damaged or oversized file is told, put aside (not overwritten), and the
// mice start with factory settings; the next change is kept in a new file.
// One whose scenario has other mice takes only the mice that match.
TEST_F(EmulatorStateTest, DamagedOversizedAndForeignFiles) {
  std::filesystem::create_directories(temp_.str() + "emulator");
  const struct {
    const char* what;
    std::string text;
    const char* told;
  } cases[] = {
      {"damaged", "rodent emulator state 1\nmouse 0 RPW1\nsettings zz\n", "is damaged (line 3: settings are"},
      {"oversized", std::string(kMaxEmulatorStateBytes + 1, 'x'), "(is larger than 262144 bytes)"},
  };
  for (const auto& c : cases) {
    WriteAll(path_, c.text);
    Program p(path_);
    EXPECT_NE(p.problem.find(c.told), std::string::npos) << c.what << ": " << p.problem;
    EXPECT_EQ(p.Rate(), 0x01) << c.what;
    EXPECT_EQ(ReadAll(path_ + ".bad"), c.text) << c.what << ": kept for a look";
    EXPECT_FALSE(std::filesystem::exists(path_)) << c.what;
    p.Send(Request(0x02, 0x01, 0x01, {0x04}));
    EXPECT_EQ(Program(path_).Rate(), 0x04) << c.what;
    std::filesystem::remove(path_);
  }

  // Mouse 0 of the file is an RS8K, the scenario's mouse 0 is an RPW1: only
  // mouse 1 (RS8K in both) takes its settings.
  MouseState fast;
  fast.report_rate = 0x40;
  fast.dpi_count = 4;
  WriteAll(path_, FormatEmulatorState({{"RS8K", fast}, {"RS8K", fast}}));
  Program p(path_);
  EXPECT_EQ(p.problem, "");
  EXPECT_EQ(p.emu.State(0).report_rate, 0x01);
  EXPECT_EQ(p.Rate(), 0x40);
}

// A state file that cannot be made (its folder is a file) leaves mice that
// work and keep nothing.
TEST_F(EmulatorStateTest, AnUnusableFolderLeavesWorkingMice) {
  WriteAll(temp_.str() + "emulator", "not a folder");
  Emulator emu;
  ASSERT_TRUE(emu.LoadScenario(Emulator::DefaultScenario()));
  std::string problem;
  EXPECT_FALSE(emu.KeepStateIn(path_, &problem));
  EXPECT_NE(problem.find("emulator"), std::string::npos) << problem;
  auto h = emu.Backend().Open(emu.Path(1, Link::kCable));
  ASSERT_NE(h, nullptr);
  Report answer{};
  EXPECT_GT(Exchange(*h, Request(0x02, 0x01, 0x01, {0x02}), 65, answer), 0);
  EXPECT_EQ(emu.State(1).report_rate, 0x02);
}

}  // namespace
