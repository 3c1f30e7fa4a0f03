// rodentctl light against the emulated mice: what is shown, the reports that
// reach the mouse byte for byte, what the settings file keeps, and refused
// commands that change nothing. The commands run the device worker on its own
// thread.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <sstream>

#include "common/text.h"
#include "app/ctl/ctl_commands.h"
#include "app/ctl/ctl_profile.h"
#include "store/light_defaults.h"
#include "emulator/emulator.h"
#include "platform/paths.h"
#include "store/settings_db.h"
#include "store/sqlite_db.h"
#include "app/ctl_fixture.h"
#include "worker_fixture.h"
#include "support/wire_report.h"

namespace rodent {
namespace {

using test::CtlResult;
using test::WireReport;

// Test fixture for the light command: the two helpers read back what reached the emulated mouse
// and what the settings file keeps, so a test can check both after each run.
class CtlLightTest : public test::CtlFixture {
 protected:

  // The reports with `command` that reached the wireless mouse since the last call.
  std::vector<std::vector<uint8_t>> Sent(int mouse, uint8_t command) {
    // Collects only reports whose byte 1 equals `command`, each cut to its first 33 bytes.
    std::vector<std::vector<uint8_t>> out;
    for (const WrittenReport& w : emu_.Writes(mouse, Link::kReceiver)) {
      // Reports shorter than 33 bytes are skipped whatever their command, so the index into `data`
      // never goes out of range.
      if (w.data.size() >= 33 && w.data[1] == command) out.emplace_back(w.data.begin(), w.data.begin() + 33);
    }
    // Clears every report on this link, not just those with `command`, so the next call sees only
    // later writes. Tests call Sent(m, 0x0E) just to drop older reports.
    emu_.ClearWrites(mouse, Link::kReceiver);
    return out;
  }
  // The light rows of every profile 1..5: mode, brightness, speed, colours.
  std::string Rows() {
    SettingsDb db;
    // "<no file>" stands in for a missing file; two snapshots taken without a file still compare
    // equal.
    if (!db.OpenForDevice(DataFolder("Rodent"), u"rodent_pro_wireless")) return "<no file>";
    std::string text;
    // Profiles 1 to 5 are always listed, even when a profile has no rows, and its number then does
    // not appear at all.
    for (int p = 1; p <= 5; ++p) {
      std::vector<LightSetting> rows;
      db.ListLights(p, rows);
      for (const LightSetting& r : rows) {
        // Each row prints as "profile:mode/brightness/speed/status", then ",value" for each
        // colour, then a space. For example, profile 1 in mode 3 with brightness 4, speed 2,
        // status 0 and first colour 255 starts "1:3/4/2/0,255".
        text += std::to_string(p) + ":" + std::to_string(r.mode) + "/" + std::to_string(r.brightness) + "/" +
                std::to_string(r.speed) + "/" + std::to_string(r.status);
        for (int c : r.color_value) text += "," + std::to_string(c);
        text += " ";
      }
    }
    return text;
  }

};

TEST_F(CtlLightTest, ShowsTheModeTheMouseIsIn) {
  // The mouse is reachable only through its receiver, which is the link Sent reads.
  const int m = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  const CtlResult r = Run({"light"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  // The emulated mouse starts in neon at brightness 4 and speed 2, with no colours.
  EXPECT_EQ(r.out, "mode: neon\nbrightness: 4\nspeed: 2\ncolours: none\n");
  EXPECT_EQ(r.err, "");
  // The second argument of Run asks for JSON output, which is parsed here.
  const CtlResult json = Run({"light"}, true);
  ASSERT_EQ(json.status, kCtlOk) << json.err;
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc.at("mode"), "neon");
  EXPECT_EQ(doc.at("brightness"), 4);
  EXPECT_EQ(doc.at("colours"), nlohmann::json::array());
  // Reset gives no JSON output, so with JSON asked for it is refused with a usage status.
  EXPECT_EQ(Run({"light", "reset"}, true).status, kCtlUsage);
  EXPECT_TRUE(Sent(m, 0x05).empty());  // showing writes nothing
}

// The cases run in order on one mouse, and each starts from the state the previous one left. That
// is why the printed changes chain on: neon -> breathing, then breathing -> steady, and so on.
TEST_F(CtlLightTest, SetStoresSendsAndShowsIt) {
  const int m = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  struct Case {
    std::vector<std::string> args;
    std::vector<uint8_t> report;
    std::string shown;
    std::string printed;  // what changed, in set's words
  } cases[] = {
      {{"set", "breathing", "brightness=2", "colours=#FF0000,#00ff00"},
       WireReport(0x05, 0x18, {2, 0x22, 0x07, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0,
                           0xFF, 0xFF, 0xFF, 0xFF}),
       "mode: breathing\nbrightness: 2\nspeed: 2\n"
       "colours: #FF0000,#00FF00,#0000FF,#00FFFF,#FFFF00,#FF00FF,#FFFFFF\n",
       "mode: neon -> breathing\nbrightness: 4 -> 2\ncolours: #FF0000,#00FF00 (unchanged)\n"},
      {{"set", "steady", "colour=#102030"}, WireReport(0x05, 0x05, {3, 0x42, 0x10, 0x20, 0x30}),
       "mode: steady\nbrightness: 4\nspeed: 2\ncolours: #102030\n", "mode: breathing -> steady\ncolour: #FF0000 -> #102030\n"},
      {{"set", "--type=1", "wave", "speed=4", "brightness=0"}, WireReport(0x05, 0x02, {5, 0x04}),
       "mode: wave\nbrightness: 0\nspeed: 4\ncolours: none\n", "mode: steady -> wave\nbrightness: 4 -> 0\nspeed: 2 -> 4\n"},
      {{"set", "off"}, WireReport(0x05, 0x02, {0, 0x42}), "mode: off\nbrightness: 4\nspeed: 2\ncolours: none\n",
       "mode: wave -> off\n"},
      // The breathing colours set above were kept.
      {{"set", "breathing"},
       WireReport(0x05, 0x18, {2, 0x22, 0x07, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0,
                           0xFF, 0xFF, 0xFF, 0xFF}),
       "mode: breathing\nbrightness: 2\nspeed: 2\n"
       "colours: #FF0000,#00FF00,#0000FF,#00FFFF,#FFFF00,#FF00FF,#FFFFFF\n",
       "mode: off -> breathing\n"},
  };
  for (const Case& c : cases) {
    // Short label for failure messages: the first two words after "set". For the first case it is
    // "breathing brightness=2".
    const std::string what = c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : "");
    std::vector<std::string> words = {"light"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    const CtlResult set = Run(words);
    ASSERT_EQ(set.status, kCtlOk) << what << ": " << set.err;
    EXPECT_EQ(set.out, c.printed) << what;
    // Each accepted set sends exactly one 0x05 report.
    const auto sent = Sent(m, 0x05);
    ASSERT_EQ(sent.size(), 1u) << what;
    EXPECT_EQ(sent[0], c.report) << what;
    // A new run reads the mode back from the mouse.
    const CtlResult shown = Run({"light"});
    EXPECT_EQ(shown.out, c.shown) << what;
  }
}

TEST_F(CtlLightTest, RefusedCommandsChangeNothing) {
  const int m = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  // The first show creates the settings file, so the snapshot below has rows to compare.
  ASSERT_EQ(Run({"light"}).status, kCtlOk);
  // Rows before any refused command; every case must leave them byte for byte the same.
  const std::string before = Rows();
  const std::vector<std::vector<std::string>> cases = {
      {"set"},
      {"set", "disco"},
      {"set", "steady", "speed=3"},           // the mode has no speed
      {"set", "off", "brightness=1"},         // nor brightness
      {"set", "wave", "colours=#FF0000"},     // nor colour slots
      {"set", "flow", "colour=#FF0000"},      // nor a colour
      {"set", "steady", "brightness=5"},
      {"set", "steady", "brightness=-1"},
      {"set", "steady", "brightness"},
      {"set", "steady", "colour=#12345"},
      {"set", "steady", "colour=102030"},
      {"set", "steady", "colour=#FF0000,#00FF00"},
      {"set", "steady", "colour=#FF0000", "colour=#00FF00"},
      {"set", "breathing", "colours=#000001,#000002,#000003,#000004,#000005,#000006,#000007,#000008"},
      {"set", "breathing", "colours=#000001,"},
      {"set", "steady", "glow=1"},
      {"reset", "now"},
      {"show"},
      {"--force"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> words = {"light"};
    words.insert(words.end(), args.begin(), args.end());
    std::string what;
    for (const std::string& a : args) what += a + " ";
    const CtlResult r = Run(words);
    EXPECT_EQ(r.status, kCtlUsage) << what;
    EXPECT_EQ(r.out, "") << what;
    // Each refusal is a single stderr line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    // rfind with position 0 tests only whether err begins with the prefix.
    EXPECT_EQ(r.err.rfind("rodentctl: light: ", 0), 0u) << what << ": " << r.err;
  }
  // Nothing refused may have sent a 0x05 report, across all cases together.
  EXPECT_TRUE(Sent(m, 0x05).empty());
  EXPECT_EQ(Rows(), before);
}

TEST_F(CtlLightTest, AModelWithoutLightingRefuses) {
  emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  // The second model is cabled; --type=2 picks it below.
  const int swift = emu_.AddModel(Swift8kModel(), {.cable = true});
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"light", "--type=2"}, {"light", "--type=2", "set", "steady"}, {"light", "--type=2", "reset"}}) {
    const CtlResult r = Run(words);
    EXPECT_EQ(r.status, kCtlUsage);
    EXPECT_EQ(r.err, "rodentctl: light: this mouse has no lighting; see 'rodentctl help light'\n");
    EXPECT_EQ(r.out, "");
  }
  // Only reads (0x10 and up) reached it, no write command (0x02..0x0F).
  for (const WrittenReport& w : emu_.Writes(swift, Link::kCable)) EXPECT_FALSE(w.data[1] >= 0x02 && w.data[1] <= 0x0F);
}

TEST_F(CtlLightTest, ResetClearsEveryProfileAndTheMouse) {
  const int m = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  // Moves the mouse away from its starting mode first, so the reset has a change to undo.
  ASSERT_EQ(Run({"light", "set", "steady", "colour=#102030"}).status, kCtlOk);
  {
    SettingsDb db;
    ASSERT_TRUE(db.OpenForDevice(DataFolder("Rodent"), u"rodent_pro_wireless"));
    // Gives all five profiles light rows, so the test can see reset remove those of the other
    // profiles.
    for (int p = 1; p <= 5; ++p) ASSERT_GE(CreateDefaultLightRows(db, p, {true, true, true, true, true, true}), 0);
  }
  // Drops the 0x0E reports sent so far, so only the reset's own report is counted.
  Sent(m, 0x0E);
  const CtlResult r = Run({"light", "reset"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(r.out, "the lighting of every profile is back to its defaults (now: flow)\n");
  const auto sent = Sent(m, 0x0E);
  ASSERT_EQ(sent.size(), 1u);
  // Reset reaches the mouse as one 0x0E report.
  EXPECT_EQ(sent[0], WireReport(0x0E, 0x01, {0x01}));
  // Only the current profile has rows again: the defaults, with the mode the
  // mouse reported after its reset (mode 1, brightness 0, speed 1).
  const std::string rows = Rows();
  EXPECT_EQ(rows.find("2:"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("5:"), std::string::npos) << rows;
  // Profile 1 holds the default row: mode 3, brightness 4, speed 2, status 0, then the default
  // colours.
  EXPECT_NE(rows.find("1:3/4/2/0,255,65280,16711680,"), std::string::npos) << rows;
  EXPECT_EQ(Run({"light"}).out, "mode: flow\nbrightness: 0\nspeed: 1\ncolours: none\n");
  // Another profile sent afterwards gets its defaults again, mode 1 active.
  Sent(m, 0x05);
  // Registers the profile command so that Run can run "profile select".
  AddCtlCommand(CtlProfileCommand());
  const CtlResult select = Run({"profile", "select", "2"});
  ASSERT_EQ(select.status, kCtlOk) << select.err;
  // Switching to profile 2 sends exactly one 0x05 report.
  EXPECT_EQ(Sent(m, 0x05), (std::vector<std::vector<uint8_t>>{WireReport(0x05, 0x03, {1, 0x42})}));
  // Profile 2's row is recreated with mode 1, brightness 4, speed 2 and status 1.
  EXPECT_NE(Rows().find("2:1/4/2/1,"), std::string::npos) << Rows();
}

}  // namespace
}  // namespace rodent
