// rodentctl key against the emulated mice: every function word stored and
// sent in the key table, the refusals that store and send nothing, the list,
// the reset, and the help naming every word.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/ctl/ctl_key.h"
#include "app/ctl/ctl_macro.h"
#include "app/ctl_fixture.h"
#include "common/text.h"
#include "common/texts.h"
#include "emulator/emulator.h"
#include "platform/paths.h"
#include "protocol/command_report.h"
#include "shell/language_table.h"
#include "store/key_functions.h"
#include "store/settings_db.h"
#include "store/sqlite_db.h"

namespace rodent {
namespace {

namespace fs = std::filesystem;
using Slot = std::array<uint8_t, 3>;

using test::CtlResult;

class CtlKeyTest : public test::CtlFixture {
 protected:
  void SetUp() override {
    AddCtlCommand(CtlKeyCommand());
    AddCtlCommand(CtlMacroCommand());
    CtlFixture::SetUp();
    if (HasFatalFailure()) return;
    language_.set_language(1033);
    SetTextSource(&language_);
    mouse_ = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  }
  void TearDown() override {
    SetTextSource(nullptr);
    CtlFixture::TearDown();
  }

  int KeyTablesSent() {
    int n = 0;
    for (const WrittenReport& w : emu_.Writes(mouse_, Link::kReceiver)) n += w.data[1] == command::kKeyFunctions;
    return n;
  }

  LanguageTable language_{ProgramFolder()};
  int mouse_ = -1;
};

// Button 2 of the Rodent Pro Wireless is its wheel, key code 2 (key codes
// follow the mouse's HID buttons: 1 is the right button, 2 the wheel).
TEST_F(CtlKeyTest, EveryFunctionWordReachesTheMouse) {
  ASSERT_EQ(Run({"key", "list"}).status, kCtlOk);  // makes the settings file
  int macro = 0;
  {
    auto db = Db();
    ASSERT_TRUE(db);
    macro = db->CreateMacro(u"Copy paste");
    ASSERT_GT(macro, 0);
    ASSERT_TRUE(db->InsertMacroEvents({{0, macro, 2, 0, 0x43, 5, u""}, {0, macro, 3, 1, 0x43, 9, u""}}));
  }
  struct Case {
    std::string word;
    Slot code;
    const char* shown;
    int type, value, value2;
  } cases[] = {
      // The right button's bit is 0x02, the middle (wheel) button's 0x04.
      {"mouse:right", {0x10, 0x02, 0x00}, "Right click", 1, 3, 0},
      {"mouse:middle", {0x10, 0x04, 0x00}, "Middle click", 1, 2, 0},
      {"mouse:left", {0x10, 0x01, 0x00}, "Left click", 1, 1, 0},
      {"mouse:back", {0x10, 0x08, 0x00}, "Back", 1, 6, 0},
      {"mouse:forward", {0x10, 0x10, 0x00}, "Forward", 1, 5, 0},
      {"mouse:double-click", {0x30, 0x32, 0x03}, "Double click", 1, 4, 0},
      {"key:ctrl+shift+f5", {0x70, 0x03, 0x3E}, "Shift + Ctrl + F5", 2, 0x3E, 0x03},
      {"key:ENTER", {0x70, 0x00, 0x28}, "Enter", 2, 0x28, 0},
      {"key:alt+page-down", {0x70, 0x04, 0x4E}, "Alt + Page Down", 2, 0x4E, 0x04},
      {"key:super+num-+", {0x70, 0x08, 0x57}, "Win + Num +", 2, 0x57, 0x08},
      {"key:super", {0x70, 0x08, 0x00}, "Win", 2, 0, 0x08},
      {"key:ctrl+shift", {0x70, 0x03, 0x00}, "Shift + Ctrl", 2, 0, 0x03},
      {"media:play-pause", {0x80, 0xCD, 0x00}, "Play / Pause", 3, 2, 0},
      {"media:player", {0x80, 0x83, 0x01}, "Media player", 3, 1, 0},
      {"shortcut:paste", {0x70, 0x01, 0x19}, "Paste", 8, 10, 0},
      {"shortcut:calculator", {0x80, 0x92, 0x01}, "Calculator", 8, 3, 0},
      {"dpi:down", {0x40, 0x03, 0x00}, "DPI -", 5, 2, 0},
      {"special:dpi-lock", {0x60, 0x01, 0x00}, "DPI lock", 6, 2, 0},
      {"special:profile-switch", {0x60, 0x04, 0x00}, "Profile switch", 6, 1, 0},
      {"rapid:0,5", {0x30, 0x05, 0x00}, "Rapid fire", 7, 5, 0},
      {"rapid:255,255", {0x30, 0xFF, 0xFF}, "Rapid fire", 7, 255, 255},
      {"macro:copy PASTE", {0x90, 0x22, 0x01}, "Copy paste", 4, macro, 0},
      {"macro:" + std::to_string(macro), {0x90, 0x22, 0x01}, "Copy paste", 4, macro, 0},
      {"disable", {0x60, 0x00, 0x00}, "Disable", 9, 1, 0},
      {"default", {0x10, 0x04, 0x00}, "Middle click", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const CtlResult r = Run({"key", "set", "2", c.word});
    ASSERT_EQ(r.status, kCtlOk) << r.err;
    EXPECT_EQ(r.out, std::string("2  Wheel: ") + c.shown + "\n");
    const MouseState s = emu_.State(mouse_);
    EXPECT_EQ(s.keys[2], c.code);
    EXPECT_EQ(s.keys[0], (Slot{0x10, 0x01, 0x00}));  // the others keep their defaults
    EXPECT_EQ(s.keys[1], (Slot{0x10, 0x02, 0x00}));
    KeyAssignment row;
    const bool stored = Db()->GetKeyAssignment(1, 2, row);
    EXPECT_EQ(stored, c.type != 0);
    if (stored) {
      EXPECT_EQ(row.macro_type, c.type);
      EXPECT_EQ(row.macro_value, c.value);
      EXPECT_EQ(row.macro_value2, c.value2);
    }
  }
  ASSERT_EQ(emu_.State(mouse_).macros.count(2), 1u);
}

TEST_F(CtlKeyTest, RefusalsStoreAndSendNothing) {
  ASSERT_EQ(Run({"key", "list"}).status, kCtlOk);
  emu_.ClearWrites(mouse_, Link::kReceiver);
  const std::string notice = "The left button always keeps its click, so that you can never lock yourself out.";
  struct Case {
    std::vector<std::string> words;
    const char* error;  // a part of the one line on standard error
  } cases[] = {
      {{"key", "set", "1", "media:mute"}, "always keeps its click"},
      {{"key", "set", "1", "disable"}, "always keeps its click"},
      {{"key", "set", "7", "mouse:left"}, "buttons 1..6"},
      {{"key", "set", "0", "mouse:left"}, "not a button number"},
      {{"key", "set", "2", "mouse:fifth"}, "not a function"},
      {{"key", "set", "2", "mouse"}, "not a function"},
      {{"key", "set", "2", "key:ctrl+nokey"}, "not a key name"},
      {{"key", "set", "2", "key:"}, "not a function"},
      {{"key", "set", "2", "rapid:1,4"}, "SECOND 5..255"},
      {{"key", "set", "2", "rapid:256,5"}, "FIRST 0..255"},
      {{"key", "set", "2", "rapid:7"}, "FIRST,SECOND"},
      {{"key", "set", "2", "macro:none such"}, "no macro"},
      {{"key", "set", "2"}, "takes 2 argument"},
      {{"key", "press"}, "unknown action"},
  };
  for (const Case& c : cases) {
    const CtlResult r = Run(c.words);
    EXPECT_EQ(r.status, kCtlUsage) << c.words.back();
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.words.back() << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find("help key"), r.err.rfind("help key")) << "the hint to the help once: " << r.err;
  }
  EXPECT_EQ(Run({"key", "set", "1", "mouse:right"}).err, "rodentctl: " + notice + " See 'rodentctl help key'.\n");
  std::vector<KeyAssignment> rows;
  EXPECT_EQ(Db()->ListKeyAssignments(1, rows), 0);
  EXPECT_EQ(KeyTablesSent(), 0);
  // Button 1 may still be set back to its default.
  EXPECT_EQ(Run({"key", "set", "1", "default"}).status, kCtlOk);
  EXPECT_EQ(KeyTablesSent(), 1);
}

TEST_F(CtlKeyTest, ListAndReset) {
  ASSERT_EQ(Run({"key", "set", "4", "media:mute"}).status, kCtlOk);
  ASSERT_EQ(Run({"key", "set", "6", "key:ctrl+c"}).status, kCtlOk);
  CtlResult r = Run({"key", "list"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(r.out,
            "1  Left button: Left click\n2  Wheel: Middle click\n3  Right button: Right click\n"
            "4  DPI button: Mute\n5  Forward: Forward\n6  Back: Ctrl + C\n");
  // The same list for scripts; the other actions refuse --json and change nothing.
  r = Run({"key", "list"}, true);
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  const nlohmann::json buttons = nlohmann::json::parse(r.out).at("buttons");
  ASSERT_EQ(buttons.size(), 6u);
  EXPECT_EQ(buttons[3], nlohmann::json({{"number", 4}, {"key_code", 5}, {"name", "DPI button"}, {"function", "Mute"}}));
  EXPECT_EQ(buttons[5].at("function"), "Ctrl + C");
  r = Run({"key", "set", "5", "disable"}, true);
  EXPECT_EQ(r.status, kCtlUsage);
  EXPECT_NE(r.err.find("--json is for key list"), std::string::npos) << r.err;
  EXPECT_EQ(emu_.State(mouse_).keys[5], (Slot{0x80, 0xE2, 0x00}));  // the DPI button is key code 5
  EXPECT_EQ(emu_.State(mouse_).keys[3], (Slot{0x70, 0x01, 0x06}));  // Back is key code 3

  r = Run({"key", "reset"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(r.out, "4  DPI button: Mute -> DPI cycle\n6  Back: Ctrl + C -> Back\n");
  EXPECT_EQ(Run({"key", "reset"}).out, "every button already had its default function\n");
  std::vector<KeyAssignment> rows;
  EXPECT_EQ(Db()->ListKeyAssignments(1, rows), 0);
  EXPECT_EQ(emu_.State(mouse_).keys[5], (Slot{0x40, 0x01, 0x00}));
  EXPECT_EQ(emu_.State(mouse_).keys[3], (Slot{0x10, 0x08, 0x00}));
  EXPECT_EQ(Run({"key", "list"}).out,
            "1  Left button: Left click\n2  Wheel: Middle click\n3  Right button: Right click\n"
            "4  DPI button: DPI cycle\n5  Forward: Forward\n6  Back: Back\n");
}

// Middle and right click, from the word to the bit in the button's slot: the
// wheel (button 2, key code 2) and the right button (button 3, key code 1)
// each given the other's click and their own, then the defaults, which are
// the mouse's own factory table. A row stored earlier keeps its value (it is
// what the mouse does) and is named by it.
TEST_F(CtlKeyTest, MiddleAndRightClickAreTheirButtonsBits) {
  struct Case {
    const char* button;
    const char* word;
    size_t slot;
    Slot code;
    const char* listed;
  } cases[] = {
      {"2", "mouse:right", 2, {0x10, 0x02, 0x00}, "2  Wheel: Right click"},
      {"3", "mouse:middle", 1, {0x10, 0x04, 0x00}, "3  Right button: Middle click"},
      {"2", "mouse:middle", 2, {0x10, 0x04, 0x00}, "2  Wheel: Middle click"},
      {"3", "mouse:right", 1, {0x10, 0x02, 0x00}, "3  Right button: Right click"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.word);
    const CtlResult r = Run({"key", "set", c.button, c.word});
    ASSERT_EQ(r.status, kCtlOk) << r.err;
    EXPECT_EQ(r.out, std::string(c.listed) + "\n");
    EXPECT_EQ(emu_.State(mouse_).keys[c.slot], c.code);
  }

  ASSERT_EQ(Run({"key", "reset"}).status, kCtlOk);
  Emulator factory;
  const int fresh = factory.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  EXPECT_EQ(emu_.State(mouse_).keys, factory.State(fresh).keys);
  EXPECT_EQ(factory.State(fresh).keys[1], (Slot{0x10, 0x02, 0x00}));  // the right button clicks right
  EXPECT_EQ(factory.State(fresh).keys[2], (Slot{0x10, 0x04, 0x00}));  // the wheel clicks middle

  // A row stored with the old name of value 3.
  const KeyAssignment old{.profile = 1, .key_code = 2, .macro_type = 1, .macro_value = 3, .macro_desc = u"Middle click"};
  ASSERT_GT(Db()->SaveKeyAssignment(old), 0);
  const CtlResult list = Run({"key", "list"});
  EXPECT_NE(list.out.find("2  Wheel: Right click\n"), std::string::npos) << list.out;
  ASSERT_EQ(Run({"key", "set", "4", "media:mute"}).status, kCtlOk);  // sends the whole table
  EXPECT_EQ(emu_.State(mouse_).keys[2], (Slot{0x10, 0x02, 0x00}));
  KeyAssignment kept;
  ASSERT_TRUE(Db()->GetKeyAssignment(1, 2, kept));
  EXPECT_EQ(kept.macro_value, 3);
}

// The settings file is locked by another program: one line, exit 6, and the
// mouse is not sent a function that was not kept.
TEST_F(CtlKeyTest, LockedSettingsFileSendsNothing) {
  ASSERT_EQ(Run({"key", "list"}).status, kCtlOk);
  SQLiteDB other;
  ASSERT_TRUE(other.Open(SettingsDb::FileFor(DataFolder("Rodent"), u"rodent_pro_wireless").string().c_str(),
                         SQLITE_OPEN_READWRITE));
  ASSERT_EQ(other.Execute("BEGIN EXCLUSIVE"), 0);
  emu_.ClearWrites(mouse_, Link::kReceiver);
  const CtlResult r = Run({"key", "set", "2", "media:mute"});
  other.Execute("ROLLBACK");
  EXPECT_EQ(r.status, kCtlStoreError) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(KeyTablesSent(), 0);
}

TEST_F(CtlKeyTest, HelpNamesEveryWord) {
  const CtlResult r = Run({"key", "--help"});  // what "rodentctl help key" prints
  ASSERT_EQ(r.status, kCtlOk);
  for (const char* word : {"list", "set N FUNCTION", "reset", "--type=N", "--json", "example"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
  for (int family : {1, 3, 5, 6, 8}) {
    for (const KeyChoice& c : FamilyChoices(family)) EXPECT_NE(r.out.find(c.word), std::string::npos) << c.word;
  }
  for (const char* word : {"key:", "rapid:", "macro:", "disable", "default", " f5", " enter", " space", " page-up",
                           " num-enter", " a "}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
  // Every key name the help lists is one that key: takes.
  const size_t names = r.out.find("KEY names");
  ASSERT_NE(names, std::string::npos);
  std::istringstream list(r.out.substr(r.out.find('\n', names) + 1));
  for (std::string name; list >> name;) EXPECT_NE(KeyFromName(name), 0) << name;
}

}  // namespace
}  // namespace rodent
