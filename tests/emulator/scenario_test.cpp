// Scenario files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "emulator/scenario.h"
#include "emulator_fixture.h"
#include "support/temp_folder.h"

using namespace rodent;
using namespace rodent::test;

namespace {

TEST(Scenario, ParsesConnectionsAndOptions) {
  std::vector<ScenarioMouse> mice;
  std::string error;
  // The parser skips comment lines, trailing comments, blank lines and leading spaces. A mouse
  // with no connection word gets a cable, and battery takes the form level/status.
  ASSERT_TRUE(ParseScenario("# comment\n\n"
                            "mouse RPW1 cable receiver off battery=40/1 latency=2 # both\n"
                            "  mouse RS8K\n"
                            "mouse RPW1 receiver upgrade answer-unlinked\n",
                            &mice, &error))
      << error;
  ASSERT_EQ(mice.size(), 3u);
  EXPECT_TRUE(mice[0].cable);
  EXPECT_TRUE(mice[0].receiver);
  EXPECT_FALSE(mice[0].mouse_on);
  EXPECT_EQ(mice[0].battery_level, 40);
  EXPECT_EQ(mice[0].battery_status, 1);
  EXPECT_EQ(mice[0].latency_ms, 2);
  EXPECT_EQ(mice[1].model.device_code, "RS8K");
  EXPECT_TRUE(mice[1].cable);
  EXPECT_FALSE(mice[1].receiver);
  EXPECT_FALSE(mice[2].cable);
  EXPECT_TRUE(mice[2].receiver);
  EXPECT_TRUE(mice[2].upgrade_mode);
  EXPECT_TRUE(mice[2].identity_when_unlinked);
}

TEST(Scenario, ReportsTheWrongLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"mouse XXXX", "line 1: unknown device code \"XXXX\""},
      {"mouse rpw1", "line 1: unknown device code \"rpw1\""},  // case-sensitive
      {"\nmouse", "line 2: missing device code"},
      {"keyboard RPW1", "line 1: unknown keyword \"keyboard\""},
      {"mouse RS8K receiver", "line 1: RS8K has no receiver"},
      {"mouse RPW1 battery=300", "line 1: cannot use \"battery=300\""},
      {"mouse RPW1 latency=x", "line 1: cannot use \"latency=x\""},
      {"mouse RPW1 wireless", "line 1: cannot use \"wireless\""},
  };
  for (const auto& c : cases) {
    std::vector<ScenarioMouse> mice;
    std::string error;
    EXPECT_FALSE(ParseScenario(c.text, &mice, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  FakeClock clock;
  Emulator emu(clock);
  // Loading is all or nothing: the valid first line attaches nothing because the second line
  // fails.
  EXPECT_FALSE(emu.LoadScenario("mouse RS8K\nmouse NOPE\n"));
  EXPECT_EQ(emu.MouseCount(), 0);  // nothing attached from a wrong file
}

TEST(Scenario, ShippedDefaultAttachesBothModels) {
  FakeClock clock;
  Emulator emu(clock);
  std::string error;
  ASSERT_TRUE(emu.LoadScenarioFile("emulator/default.scenario", &error)) << error;
  ASSERT_EQ(emu.MouseCount(), 2);
  EXPECT_TRUE(emu.Path(0, Link::kReceiver).size() > 0);
  int vendor = 0;
  for (const HidDeviceInfo& i : emu.Backend().Enumerate()) {
    // Interface 2 is the vendor interface, so counting it gives one per attached mouse.
    if (i.interface_number == 2) {
      ++vendor;
      EXPECT_TRUE(i.product_id == 0x5A02 || i.product_id == 0x5A03) << i.product_id;
    }
  }
  EXPECT_EQ(vendor, 2);
  EXPECT_FALSE(emu.LoadScenarioFile("emulator/missing.scenario", &error));
  // A failed load puts the file name in the message.
  EXPECT_NE(error.find("missing.scenario"), std::string::npos);
}

}  // namespace

namespace {

TEST(Scenario, CommandLineChoosesFileThenShippedThenBuiltIn) {
  const test::TempFolder temp;
  const std::string file = temp.str() + "one.scenario";
  // The unnamed ofstream is closed at the end of the statement, so the file is complete before it
  // is read.
  std::ofstream(file) << "mouse RS8K cable\n";
  const struct {
    std::string file, folder;
    int mice;
  } cases[] = {
      {file, ".", 1},                          // the named file
      {"", ".", 2},                            // the shipped default next to the program
      {"", temp.str() + "nothing", 2}, // the built-in default
  };
  for (const auto& c : cases) {
    FakeClock clock;
    Emulator emu(clock);
    std::string error;
    EXPECT_TRUE(emu.LoadScenarioOrDefault(c.file, c.folder, &error)) << error;
    EXPECT_EQ(emu.MouseCount(), c.mice) << c.file << " " << c.folder;
  }
  FakeClock clock;
  Emulator emu(clock);
  // A named file that cannot be read fails outright instead of falling back. A null error pointer
  // is accepted.
  EXPECT_FALSE(emu.LoadScenarioOrDefault(file + ".absent", ".", nullptr));
}

}  // namespace

namespace {

// Files that are not small regular text files are refused before they are
// read, with a message that names the file and what is wrong; a FIFO with no
// writer never blocks.
TEST(Scenario, RefusesWhatIsNotASmallRegularFile) {
  const test::TempFolder temp;
  const std::string folder = temp.str() + "scenario-folder/";
  std::filesystem::create_directories(folder);
  const std::string fifo = temp.str() + "scenario.fifo";
  // Stale files from an earlier run are removed first, because mkfifo fails when the path already
  // exists.
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = temp.str() + "huge.scenario";
  std::filesystem::remove(huge);
  std::ofstream(huge) << "mouse RS8K\n";
  // Just one byte over kMaxScenarioBytes, which the expected message gives as 1048576.
  std::filesystem::resize_file(huge, kMaxScenarioBytes + 1);  // sparse: costs no disk
  const struct {
    std::string path, why;
  } cases[] = {
      {"/dev/zero", "is a device, not a file"},
      {folder, "is a folder"},
      {fifo, "is a FIFO, not a file"},
      {huge, "is larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    Emulator emu(clock);
    std::string error;
    EXPECT_FALSE(emu.LoadScenarioOrDefault(c.path, ".", &error)) << c.path;
    // The load is refused before any read, so opening the FIFO without a writer never blocks.
    EXPECT_EQ(error, "cannot read the scenario " + c.path + ": " + c.why);
    EXPECT_EQ(emu.MouseCount(), 0);
  }
  // The FIFO and the large file are removed here, since they were created outside the folder's own
  // files.
  std::filesystem::remove(fifo);
  std::filesystem::remove(huge);
}

TEST(Scenario, EchoedWordsAreEscapedAndTheMiceAreCounted) {
  std::vector<ScenarioMouse> mice;
  std::string error;
  // Control bytes and bytes above 0x7E are echoed as uppercase \xHH, and a backslash is doubled.
  // Only the first bad word is reported, so the word after it never shows up.
  EXPECT_FALSE(ParseScenario("mouse RPW1 \x1b[2J\xff\\ caf\xc3\xa9", &mice, &error));
  EXPECT_EQ(error, "line 1: cannot use \"\\x1B[2J\\xFF\\\\\"");
  // The length is passed explicitly so that the embedded zero byte stays part of the word.
  EXPECT_FALSE(ParseScenario(std::string("\x7f\x00x", 3), &mice, &error));
  EXPECT_EQ(error, "line 1: unknown keyword \"\\x7F\\x00x\"");

  std::string many;
  for (size_t i = 0; i <= kMaxScenarioMice; ++i) many += "mouse RS8K\n";
  EXPECT_FALSE(ParseScenario(many, &mice, &error));
  EXPECT_EQ(error, "line 33: more than 32 mice");
}

}  // namespace
