// The buttons page in the running window against the emulated mice: every
// family of functions stored for the selected button and the key table (0x09)
// that reaches the mouse, byte for byte; the first button's guard; restoring;
// key capture; the model's picture and buttons.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "device/device_worker.h"
#include "pages/home_page.h"
#include "pages/key_page.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"
#include "store/settings_db.h"
#include "store/sqlite_db.h"

namespace rodent::test {
namespace {

using Slot = std::array<uint8_t, 3>;
// The key table the mouse gets for a profile without assignments.
constexpr std::array<Slot, 9> kDefaultTable = {{{0x10, 0x01, 0x00},
                                                {0x10, 0x02, 0x00},
                                                {0x10, 0x04, 0x00},
                                                {0x10, 0x08, 0x00},
                                                {0x10, 0x10, 0x00},
                                                {0x40, 0x01, 0x00},
                                                {0, 0, 0},
                                                {0, 0, 0},
                                                {0, 0, 0}}};

// The Rodent Pro Wireless lists its buttons as: Left button (key code 0),
// Wheel (2), Right button (1), DPI button (5), Forward (4), Back (3). Key codes
// are the mouse's key slots, in HID button order.
constexpr int kWheelItem = 1;  // list index
// List index and key code are separate numberings: the list shows buttons in its own order while
// the key code is the slot in the mouse's key table, so selecting list item 1 picks key code 2
// (the wheel) and list item 2 picks key code 1 (the right button).
constexpr int kWheel = 2;      // key code
constexpr int kRightItem = 2;
constexpr int kRight = 1;

// Each test calls Start first: it brings up the window on the default emulated mice and shows the
// buttons page of model type 1. It also opens a separate handle on the same settings file so that
// stored rows can be read back without going through the page.
class KeyPageTest : public ShellFixture {
 protected:
  // The page language defaults to 1033; profile_ is read only after Choose, so it is the profile
  // whose rows the page writes for the chosen model.
  void Start(int language = 1033) {
    StartWith(DefaultMice, language);
    ASSERT_EQ(window().current_type(), 1);
    // The test's own handle on the device's settings file under root_, used to create macros,
    // insert rows and read assignments back.
    ASSERT_TRUE(db_.OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
    Choose(1);
    profile_ = window().current_profile();
  }
  // Picks the model on the home page, as the user does; its buttons page shows.
  void Choose(int type) {
    MainWindow& w = window();
    // The home tab is selected only when the tab strip is visible; otherwise the home page is
    // already the one showing.
    if (w.frame().tabs()->IsVisible()) {
      ASSERT_TRUE(user_->Select(w, FrameId::kTabs, 0));  // home
    }
    // If several listed devices share the type, the last one wins; with none, index stays -1 and
    // the selection below fails its assertion.
    int index = -1;
    const auto devices = list().GetDevices();
    for (size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].type == type) index = static_cast<int>(i);
    }
    // The task count is taken before the selection and passed to WaitWorkerIdle, so the wait
    // covers the work this selection queued and not just earlier work.
    const uint64_t ran = w.counters().tasks_run.load();
    ASSERT_TRUE(user_->Select(w, HomeId::kDeviceList, index));
    ASSERT_TRUE(WaitWorkerIdle(ran));
    Pump();
    ASSERT_EQ(w.current_type(), type);
  }

  ButtonList& buttons() { return *window().FindControlAs<ButtonList>(KeyId::kButtons); }
  MousePicture& picture() { return *window().FindControlAs<MousePicture>(KeyId::kPicture); }

  // The payload of the last key table the mouse took (bytes 4..31).
  std::vector<uint8_t> LastKeyTable() {
    // Scans every write to device 0 over the receiver link and keeps the last report longer than
    // 32 bytes whose byte 1 is 0x09, copying bytes 4..31 (28 bytes). Because last_table_ persists,
    // a call that finds no table returns the one found by an earlier call.
    for (const WrittenReport& r : emulator_->Writes(0, Link::kReceiver)) {
      if (r.data.size() > 32 && r.data[1] == 0x09) last_table_ = {r.data.begin() + 4, r.data.begin() + 32};
    }
    return last_table_;
  }
  // Builds the expected 28-byte payload: a leading 0x0F, then nine 3-byte slots, all from
  // kDefaultTable except the given slot. Slot s takes bytes 1+3s to 3+3s, so slot 2 lands at bytes
  // 7..9. Any slot outside 0..8, such as -1, yields the unchanged default table and ignores code.
  static std::vector<uint8_t> TableWith(int slot, Slot code) {
    std::vector<uint8_t> t = {0x0F};
    for (int s = 0; s < 9; ++s) {
      const Slot& c = s == slot ? code : kDefaultTable[static_cast<size_t>(s)];
      t.insert(t.end(), c.begin(), c.end());
    }
    return t;
  }
  // Waits for the key-table write queued by the last action.
  bool WaitForTable(const std::vector<uint8_t>& expected) {
    // Also requires the window's task queue to be empty, so a matching table counts only once the
    // queued work has run. The result is WaitFor's.
    return WaitFor([&] { return window().tasks().Empty() && LastKeyTable() == expected; });
  }
  // Opens a separate read-only SQLite connection and counts t_key_macro_data rows. The where text
  // is pasted into the SQL as is, so "1" counts every row. Returns -1 if the open, prepare or step
  // fails, so a failure never passes for an expected 0.
  int RowCount(const char* where) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(db_.path().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT COUNT(*) FROM t_key_macro_data WHERE ") + where;
    int n = -1;
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int(st, 0);
    }
    // SQLite treats finalizing a null statement as a no-op, so this runs whether or not prepare
    // succeeded.
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return n;
  }

  // db_ is the test's handle, profile_ the profile current after Start, and last_table_ the last
  // key table seen, kept across LastKeyTable calls.
  SettingsDb db_;
  int profile_ = 0;
  std::vector<uint8_t> last_table_;
};

// Assigns one function of each family to the wheel in turn. Each case is checked in the stored
// row, in the list text, in the wheel's slot of the table sent to the mouse, and again in the list
// after a refresh from the store.
TEST_F(KeyPageTest, EveryFamilyIsStoredShownAndSentToTheMouse) {
  Start();
  MainWindow& w = window();
  // The macro gets a down and an up event so that assigning it has events to send to the mouse;
  // FillMacroList reloads the macro list so the new macro can be picked by its id.
  const int macro = db_.CreateMacro(u"Macro A");
  ASSERT_GT(macro, 0);
  MacroEvent down{0, macro, 2, 0, 0x41, 10, u""}, up{0, macro, 3, 1, 0x41, 20, u""};
  ASSERT_TRUE(db_.InsertMacroEvents({down, up}));
  w.key_page().FillMacroList();

  // pick returns an action that selects, in the given family list, the item whose data equals
  // value.
  auto pick = [&](KeyId list, int value) {
    return [this, list, value] { return user_->SelectData(window(), Id(list), value); };
  };
  // keyboard opens the keyboard panel, focuses the capture field, taps vk unless it is 0
  // (modifiers only), clicks each modifier toggle and confirms with OK.
  auto keyboard = [&](std::vector<KeyId> toggles, int vk) {
    return [this, toggles, vk] {
      bool ok = user_->Click(window(), KeyId::kKeyboardKey) && user_->Focus(window(), KeyId::kKeyCapture);
      if (vk) ok = ok && user_->TapKey(vk);
      for (KeyId t : toggles) ok = ok && user_->Click(window(), Id(t));
      return ok && user_->Click(window(), KeyId::kKeyOk);
    };
  };
  // two_values opens the two-value panel, types each field and leaves it (leaving is what clamps),
  // then confirms.
  auto two_values = [&](const std::u16string& first, const std::u16string& second) {
    return [this, first, second] {
      return user_->Click(window(), KeyId::kTwoValue) &&
             user_->TypeAndLeave(window(), KeyId::kFirstValue, first) &&
             user_->TypeAndLeave(window(), KeyId::kSecondValue, second) &&
             user_->Click(window(), KeyId::kValueOk);
    };
  };
  // type, value and value2 are the expected stored columns, and code is the expected wheel slot.
  // Worked through the clamped cases: first -4 becomes 0 and second 3 becomes 5, stored as value 5
  // and value2 0 and sent as 0x30, 0x05, 0x00. The second field goes to value and byte 1, the
  // first to value2 and byte 2. In the three-modifier case value 0x04 and value2 0x07 are sent as
  // 0x70, 0x07, 0x04.
  struct Case {
    const char* what;
    std::function<bool()> act;
    int type, value, value2;
    std::u16string saved;  // macro_desc
    std::u16string shown;  // the list after a page refresh
    Slot code;
  } cases[] = {
      {"mouse button", pick(KeyId::kMouseButtons, 3), 1, 3, 0, u"Right click", u"Right click", {0x10, 0x02, 0x00}},
      {"double click", pick(KeyId::kMouseButtons, 4), 1, 4, 0, u"Double click", u"Double click", {0x30, 0x32, 0x03}},
      {"media", pick(KeyId::kMultimedia, 2), 3, 2, 0, u"Play / Pause", u"Play / Pause", {0x80, 0xCD, 0x00}},
      {"shortcut", pick(KeyId::kShortcuts, 9), 8, 9, 0, u"Copy", u"Copy", {0x70, 0x01, 0x06}},
      {"dpi +", pick(KeyId::kDpi, 1), 5, 1, 0, u"DPI +", u"DPI +", {0x40, 0x02, 0x00}},
      {"special 2", pick(KeyId::kSpecial, 2), 6, 2, 0, u"DPI lock", u"DPI lock", {0x60, 0x01, 0x00}},
      {"special 1", pick(KeyId::kSpecial, 1), 6, 1, 0, u"Profile switch", u"Profile switch", {0x60, 0x04, 0x00}},
      {"macro", pick(KeyId::kMacros, macro), 4, macro, 0, u"Macro A", u"Macro A", {0x90, 0x22, 0x01}},
      {"keys with three modifiers", keyboard({KeyId::kShift, KeyId::kCtrl, KeyId::kAlt}, 'A'), 2, 0x04, 0x07,
       u"Shift + Ctrl + Alt + A", u"Shift + Ctrl + Alt + A", {0x70, 0x07, 0x04}},
      {"modifiers only", keyboard({KeyId::kShift, KeyId::kCtrl}, 0), 2, 0, 0x03, u"Shift + Ctrl", u"Shift + Ctrl",
       {0x70, 0x03, 0x00}},
      {"win alone", keyboard({KeyId::kWin}, 0), 2, 0, 0x08, u"Win", u"Win", {0x70, 0x08, 0x00}},
      {"windows key captured", keyboard({}, 91), 2, 0xE3, 0, u"Windows", u"Windows", {0x70, 0x08, 0x00}},
      {"two values clamped up", two_values(u"-4", u"3"), 7, 5, 0, u"Rapid fire", u"Rapid fire", {0x30, 0x05, 0x00}},
      {"two values clamped down", two_values(u"300", u"999"), 7, 255, 255, u"Rapid fire", u"Rapid fire",
       {0x30, 0xFF, 0xFF}},
      {"disable", [this] { return user_->Click(window(), KeyId::kDisable); }, 9, 1, 0, u"Disable", u"Disable",
       {0x60, 0x00, 0x00}},
  };
  // The wheel is reselected before every case, so each assignment replaces the previous one in the
  // same slot. Every other slot is expected to keep its default, so no case may leak into another
  // slot.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kWheelItem));
    ASSERT_EQ(w.key_page().current_key_code(), kWheel);
    ASSERT_TRUE(c.act());
    KeyAssignment row;
    ASSERT_TRUE(db_.GetKeyAssignment(profile_, kWheel, row));
    EXPECT_EQ(row.macro_type, c.type);
    EXPECT_EQ(row.macro_value, c.value);
    EXPECT_EQ(row.macro_value2, c.value2);
    EXPECT_EQ(row.macro_value3, 0);
    EXPECT_EQ(ToUtf8(row.macro_desc), ToUtf8(c.saved));
    EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(kWheel)), ToUtf8(c.shown));
    // On failure the last table seen is printed next to the expectation.
    EXPECT_TRUE(WaitForTable(TableWith(kWheel, c.code))) << ::testing::PrintToString(LastKeyTable());
    // Refresh rebuilds the list from the store, so the second check shows that the text comes from
    // the saved row and not only from the live pick.
    w.key_page().Refresh();
    EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(kWheel)), ToUtf8(c.shown));
  }
  // The macro's events reached the mouse before its key table.
  const auto macros = emulator_->State(0).macros;
  // Macro events are kept per key slot; 8 bytes are the down and up events at 4 bytes each.
  ASSERT_EQ(macros.count(kWheel), 1u);
  EXPECT_EQ(macros.at(kWheel).size(), 8u);  // key down and up, 4 bytes each
  // No modal box was left without an answer during any case.
  EXPECT_TRUE(backend_->Unanswered().empty());
}

// Middle and right click as the user sees them: the button picked by its name
// in the list, the function by its shown text, in both languages, reach the
// mouse as that button's HID bit (right 0x02, middle 0x04) in that button's
// slot. Restoring the defaults gives the mouse its factory table back.
TEST_F(KeyPageTest, MiddleAndRightClickByTheirShownNamesReachTheirBits) {
  Start();
  MainWindow& w = window();
  // The mouse-button family list; its items are found by their shown text because the text changes
  // with the language.
  auto* functions = w.FindControlAs<MComboBox>(KeyId::kMouseButtons);
  ASSERT_NE(functions, nullptr);
  struct Case {
    int language;
    std::u16string button, function;
    int slot;
    Slot code;
  } cases[] = {
      {1033, u"Wheel", u"Right click", 2, {0x10, 0x02, 0x00}},
      {1033, u"Right button", u"Middle click", 1, {0x10, 0x04, 0x00}},
      {2052, u"滚轮", u"中键", 2, {0x10, 0x04, 0x00}},
      {2052, u"右键", u"右键", 1, {0x10, 0x02, 0x00}},
  };
  // The language is changed only when it differs from the current one. Buttons and functions are
  // matched by name, with the last match winning, and -1 fails the assertions.
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.button) + ": " + ToUtf8(c.function));
    if (c.language != CurrentLanguageId()) w.ChangeLanguage(c.language);
    int button = -1;
    for (int i = 0; i < buttons().GetItemCount(); ++i) {
      if (buttons().GetItemName(i) == c.button) button = i;
    }
    ASSERT_GE(button, 0);
    ASSERT_TRUE(user_->Select(w, KeyId::kButtons, button));
    ASSERT_EQ(w.key_page().current_key_code(), c.slot);
    int item = -1;
    for (int i = 0; i < functions->GetCount(); ++i) {
      if (functions->GetItemText(i) == c.function) item = i;
    }
    ASSERT_GE(item, 0);
    ASSERT_TRUE(user_->Select(w, KeyId::kMouseButtons, item));
    EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(c.slot)), ToUtf8(c.function));
    const auto slot = [&] {
      const std::vector<uint8_t> t = LastKeyTable();
      // Slot s starts after the leading byte at 1+3s, so slot 2 reads bytes 7..9. A table too
      // short to hold the slot gives an empty Slot, which fails the comparison instead of reading
      // past the end.
      const size_t at = 1 + 3 * static_cast<size_t>(c.slot);
      return t.size() < at + 3 ? Slot{} : Slot{t[at], t[at + 1], t[at + 2]};
    };
    EXPECT_TRUE(WaitFor([&] { return window().tasks().Empty() && slot() == c.code; }))
        << ::testing::PrintToString(LastKeyTable());
    // The emulator's own slot state must match too, showing the mouse applied the write and did
    // not merely receive it.
    EXPECT_EQ(emulator_->State(0).keys[static_cast<size_t>(c.slot)], c.code);
  }

  SeenBox seen;
  // The restore-all confirmation is answered Yes and recorded in seen.
  backend_->AnswerModal(u"", ReadBoxAndAnswer(&seen, Answer::kYes));
  ASSERT_TRUE(user_->Click(w, KeyId::kRestoreAll));
  // TableWith(-1, {}) is the plain default table: every slot back to its default.
  EXPECT_TRUE(WaitForTable(TableWith(-1, {})));
  // A fresh emulator with the same model and receiver link supplies the factory key slots to
  // compare against.
  Emulator factory;
  const int fresh = factory.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  EXPECT_EQ(emulator_->State(0).keys, factory.State(fresh).keys);
  // The window is still in language 2052 from the last case, so the restored defaults are shown in
  // Chinese.
  EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(kWheel)), "中键");
  EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(kRight)), "右键");
}

// Every change route on button 0 is refused with a lock box. Nothing is stored or queued and no
// panel opens, but restoring that button still works.
TEST_F(KeyPageTest, TheFirstButtonKeepsItsClickButCanBeRestored) {
  Start();
  MainWindow& w = window();
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, 0));
  ASSERT_EQ(w.key_page().current_key_code(), 0);
  // Read before the changes; an unchanged count after Pump means no write to the mouse was queued.
  const uint64_t ran = w.counters().tasks_run.load();
  SeenBox seen;
  const std::function<bool()> changes[] = {
      [&] { return user_->SelectData(w, KeyId::kMouseButtons, 2); },
      [&] { return user_->SelectData(w, KeyId::kDpi, 1); },
      [&] { return user_->Click(w, KeyId::kKeyboardKey); },
      [&] { return user_->Click(w, KeyId::kTwoValue); },
      [&] { return user_->Click(w, KeyId::kDisable); },
  };
  for (const auto& change : changes) {
    // An answer is registered before each change because each one raises its own box; seen
    // accumulates, so five refusals give a count of 5.
    backend_->AnswerModal(u"", ReadBoxAndAnswer(&seen, Answer::kYes));
    change();
  }
  EXPECT_EQ(seen.count, 5);
  EXPECT_EQ(ToUtf8(seen.title), "Left button locked");
  EXPECT_EQ(ToUtf8(seen.body), "The left button always keeps its click, so that you can never lock yourself out.");
  // "1" matches every row, so no assignment was stored for any button.
  EXPECT_EQ(RowCount("1"), 0);
  EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(0)), "Left click");
  // Neither panel opened.
  EXPECT_FALSE(window().FindControl(KeyId::kKeyCapture)->IsVisible());
  EXPECT_FALSE(window().FindControl(KeyId::kFirstValue)->IsVisible());
  Pump();
  EXPECT_EQ(w.counters().tasks_run.load(), ran);

  // Restoring is not guarded: asked, then the key table goes out.
  backend_->AnswerModal(u"", ReadBoxAndAnswer(&seen, Answer::kYes));
  // Restore raises its confirmation box and then sends a table whose slot 0 holds the default;
  // this equals the full default table.
  ASSERT_TRUE(user_->Click(w, KeyId::kRestoreButton));
  EXPECT_EQ(ToUtf8(seen.title), "Restore defaults");
  EXPECT_TRUE(WaitForTable(TableWith(0, kDefaultTable[0])));
  EXPECT_TRUE(backend_->Unanswered().empty());
}

// Restores one button, first declined and then accepted, and then restores all buttons of the
// profile.
TEST_F(KeyPageTest, RestoringOneButtonOrAllOfThem) {
  Start();
  MainWindow& w = window();
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kWheelItem));
  // Media item 8 gives the wheel the slot bytes 0x80, 0xE2, 0x00, and the list shows it as "Mute".
  ASSERT_TRUE(user_->SelectData(w, KeyId::kMultimedia, 8));
  ASSERT_TRUE(WaitForTable(TableWith(kWheel, {0x80, 0xE2, 0x00})));

  // Declined: nothing changes.
  SeenBox seen;
  // Answering No leaves the stored row (one row for key code 2) and the shown text unchanged.
  backend_->AnswerModal(u"", ReadBoxAndAnswer(&seen, Answer::kNo));
  ASSERT_TRUE(user_->Click(w, KeyId::kRestoreButton));
  EXPECT_EQ(ToUtf8(seen.body), "Restore the default function? Your own assignment will be replaced.");
  EXPECT_EQ(RowCount("key_code = 2"), 1);
  EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(kWheel)), "Mute");

  backend_->AnswerModal(u"", ReadBoxAndAnswer(&seen, Answer::kYes));
  ASSERT_TRUE(user_->Click(w, KeyId::kRestoreButton));
  // Accepting deletes the row instead of storing the default, and the list falls back to the
  // model's default for that button.
  EXPECT_EQ(RowCount("key_code = 2"), 0);
  EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(kWheel)), "Middle click");  // the model's default
  EXPECT_TRUE(WaitForTable(TableWith(kWheel, kDefaultTable[kWheel])));

  // Restore all removes the rows of every layer of the profile, and only of it.
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kRightItem));
  ASSERT_TRUE(user_->Click(w, KeyId::kDisable));
  ASSERT_TRUE(WaitForTable(TableWith(kRight, {0x60, 0x00, 0x00})));
  // A row on layer 1 of the same profile, written straight into the store. The copy below goes to
  // the next profile id on layer 0. Together with the disabled right button, profile_ then holds
  // two rows.
  KeyAssignment layer1;
  layer1.profile = profile_;
  layer1.fn_layer = 1;
  layer1.key_code = 3;
  layer1.macro_type = 1;
  layer1.macro_value = 2;
  ASSERT_GT(db_.SaveKeyAssignment(layer1), 0);
  KeyAssignment other = layer1;
  other.profile = profile_ + 1;
  other.fn_layer = 0;
  ASSERT_GT(db_.SaveKeyAssignment(other), 0);
  ASSERT_EQ(RowCount(("profile = " + std::to_string(profile_)).c_str()), 2);

  backend_->AnswerModal(u"", ReadBoxAndAnswer(&seen, Answer::kYes));
  // Restore all must delete both rows of profile_, keep the other profile's row, and move the
  // list, the picture and the current key back to item 0.
  ASSERT_TRUE(user_->Click(w, KeyId::kRestoreAll));
  EXPECT_EQ(RowCount(("profile = " + std::to_string(profile_)).c_str()), 0);
  EXPECT_EQ(RowCount(("profile = " + std::to_string(profile_ + 1)).c_str()), 1);
  EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(kRight)), "Right click");
  EXPECT_EQ(buttons().GetSelectItem(), 0);
  EXPECT_EQ(picture().GetSelectItem(), 0);
  EXPECT_EQ(w.key_page().current_key_code(), 0);
  // The whole default table goes out.
  EXPECT_TRUE(WaitForTable(TableWith(-1, {})));
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(KeyPageTest, CaptureTakesKeysButNotShiftControlOrAlt) {
  Start();
  MainWindow& w = window();
  KeyPage& page = w.key_page();
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kWheelItem));
  ASSERT_TRUE(user_->Click(w, KeyId::kKeyboardKey));
  auto field = [&] { return ToUtf8(w.FindControlAs<MEdit>(KeyId::kKeyCapture)->GetTitle()); };
  // Keys before the field has the focus are not captured.
  user_->TapKey('Q');
  EXPECT_EQ(page.captured_key(), 0);
  ASSERT_TRUE(user_->Focus(w, KeyId::kKeyCapture));
  ASSERT_TRUE(page.capturing());
  // Each tap replaces the captured key and the field's text. Taps of 160, 161, 162 and 165 leave
  // 'A' in place, as the test name says Shift, Control and Alt are not taken. The Windows keys,
  // F1, Enter and Space are taken and shown by name.
  struct Step {
    int vk;
    int captured;
    const char* shown;
  } steps[] = {
      {'A', 'A', "A"},       {160, 'A', "A"},        {161, 'A', "A"},  {162, 'A', "A"},       {165, 'A', "A"},
      {91, 91, "Windows"},   {92, 92, "RWindows"},   {112, 112, "F1"}, {13, 13, "Enter"},     {32, 32, "Space"},
  };
  for (const Step& s : steps) {
    user_->TapKey(s.vk);
    EXPECT_EQ(page.captured_key(), s.captured) << s.vk;
    EXPECT_EQ(field(), s.shown) << s.vk;
  }
  // Leaving the field ends the capture.
  ASSERT_TRUE(user_->Leave(w, KeyId::kKeyCapture));
  EXPECT_FALSE(page.capturing());
  user_->TapKey('B');
  EXPECT_EQ(page.captured_key(), 32);
  // OK with the captured key and no modifier.
  ASSERT_TRUE(user_->Click(w, KeyId::kKeyOk));
  KeyAssignment row;
  ASSERT_TRUE(db_.GetKeyAssignment(profile_, kWheel, row));
  // The stored value is 0x2C, not the captured 32, so the key is converted before storing. The
  // slot is 0x70, 0x00, 0x2C: byte 1 is 0 because no modifier was set.
  EXPECT_EQ(row.macro_value, 0x2C);
  EXPECT_EQ(ToUtf8(row.macro_desc), "Space");
  EXPECT_TRUE(WaitForTable(TableWith(kWheel, {0x70, 0x00, 0x2C})));
  // No family list is marked any more: the wheel no longer gives its middle click.
  for (KeyId list : {KeyId::kMouseButtons, KeyId::kMultimedia, KeyId::kMacros, KeyId::kDpi}) {
    EXPECT_EQ(w.FindControlAs<RadioComboBox>(Id(list))->GetCheck(), 0) << Id(list);
  }
  // Nor when the button is shown again.
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, 0));
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kWheelItem));
  EXPECT_EQ(w.FindControlAs<RadioComboBox>(KeyId::kMouseButtons)->GetCheck(), 0);
}

// OK with neither a key nor a modifier stores no row, queues no task and leaves the panel open.
TEST_F(KeyPageTest, KeyboardOkWithoutKeyOrModifierDoesNothing) {
  Start();
  MainWindow& w = window();
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kWheelItem));
  ASSERT_TRUE(user_->Click(w, KeyId::kKeyboardKey));
  const uint64_t ran = w.counters().tasks_run.load();
  ASSERT_TRUE(user_->Click(w, KeyId::kKeyOk));
  Pump();
  EXPECT_EQ(RowCount("1"), 0);
  EXPECT_EQ(w.counters().tasks_run.load(), ran);
  EXPECT_TRUE(w.FindControl(KeyId::kKeyCapture)->IsVisible());  // the panel stays open
}

// A function the settings file did not keep is not sent, and the user is told.
TEST_F(KeyPageTest, AChoiceThatWasNotStoredIsNotSent) {
  // A second connection holds an exclusive transaction, so the page's write of the media choice
  // fails. The user is told in a box, the list keeps the default text, and no task runs, so
  // nothing reaches the mouse.
  Start();
  MainWindow& w = window();
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kWheelItem));
  SQLiteDB other;
  ASSERT_TRUE(other.Open(db_.path().c_str(), SQLITE_OPEN_READWRITE));
  ASSERT_EQ(other.Execute("BEGIN EXCLUSIVE"), 0);
  const uint64_t ran = w.counters().tasks_run.load();
  SeenBox seen;
  backend_->AnswerModal(u"", ReadBoxAndAnswer(&seen, Answer::kYes));
  user_->SelectData(w, KeyId::kMultimedia, 8);
  // The lock is released before RowCount, whose read-only connection would otherwise fail under
  // the exclusive lock and return -1.
  other.Execute("ROLLBACK");
  EXPECT_NE(ToUtf8(seen.body).find("cannot be read or written"), std::string::npos) << ToUtf8(seen.body);
  EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(kWheel)), "Middle click");
  Pump();
  EXPECT_EQ(w.counters().tasks_run.load(), ran);
  EXPECT_EQ(RowCount("1"), 0);
}

TEST_F(KeyPageTest, TwoValueFieldsAreClampedWhenLeft) {
  Start();
  MainWindow& w = window();
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kWheelItem));
  ASSERT_TRUE(user_->Click(w, KeyId::kTwoValue));
  auto* first = w.FindControlAs<MEdit>(KeyId::kFirstValue);
  auto* second = w.FindControlAs<MEdit>(KeyId::kSecondValue);
  EXPECT_EQ(ToUtf8(first->GetTitle()), "1");
  EXPECT_EQ(ToUtf8(second->GetTitle()), "5");
  struct Case {
    KeyId field;
    const char16_t* typed;
    const char* shown;
  } cases[] = {
      {KeyId::kSecondValue, u"3", "5"},    {KeyId::kSecondValue, u"300", "255"}, {KeyId::kSecondValue, u"", "5"},
      {KeyId::kSecondValue, u"17", "17"},  {KeyId::kFirstValue, u"-4", "0"},     {KeyId::kFirstValue, u"256", "255"},
      {KeyId::kFirstValue, u"0", "0"},     {KeyId::kFirstValue, u"", "0"},       {KeyId::kFirstValue, u"99999999999", "255"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(user_->TypeAndLeave(w, Id(c.field), c.typed));
    EXPECT_EQ(ToUtf8(w.FindControlAs<MEdit>(Id(c.field))->GetTitle()), c.shown) << ToUtf8(c.typed);
  }
  // Closing and opening the panel puts the first values back.
  ASSERT_TRUE(user_->Click(w, KeyId::kValuePanelClose));
  ASSERT_TRUE(user_->Click(w, KeyId::kTwoValue));
  EXPECT_EQ(ToUtf8(first->GetTitle()), "1");
  EXPECT_EQ(ToUtf8(second->GetTitle()), "5");
}

TEST_F(KeyPageTest, PanelFollowsTheSelectedButton) {
  Start();
  MainWindow& w = window();
  auto* mouse = w.FindControlAs<RadioComboBox>(KeyId::kMouseButtons);
  auto* media = w.FindControlAs<RadioComboBox>(KeyId::kMultimedia);
  auto* caption = w.FindControlAs<MControlFont>(KeyId::kPanelCaption);
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kWheelItem));
  ASSERT_TRUE(user_->SelectData(w, KeyId::kMultimedia, 3));
  // Another button from the picture: the panel shows its (default) state.
  ASSERT_TRUE(user_->Select(w, KeyId::kPicture, kRightItem));
  EXPECT_EQ(buttons().GetSelectItem(), kRightItem);
  EXPECT_EQ(w.key_page().current_key_code(), kRight);
  EXPECT_EQ(ToUtf8(caption->GetTitle()), "Right button");
  EXPECT_EQ(mouse->GetCheck(), 1);
  EXPECT_EQ(media->GetCheck(), 0);
  EXPECT_EQ(media->GetCurData(), 1);  // first shown: the media player
  EXPECT_EQ(ToUtf8(mouse->GetItemText(mouse->GetCurSel())), "Right click");  // its default, nothing stored
  // A button whose default is in another family marks that family.
  auto* dpi = w.FindControlAs<RadioComboBox>(KeyId::kDpi);
  // List item 3 is key code 5, whose default "DPI cycle" is in the DPI family, so that family is
  // checked instead of the mouse family.
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, 3));  // the DPI button
  EXPECT_EQ(w.key_page().current_key_code(), 5);
  EXPECT_EQ(dpi->GetCheck(), 1);
  EXPECT_EQ(mouse->GetCheck(), 0);
  EXPECT_EQ(ToUtf8(dpi->GetItemText(dpi->GetCurSel())), "DPI cycle");
  // Back to the wheel from the list: its media key is marked.
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kWheelItem));
  EXPECT_EQ(picture().GetSelectItem(), kWheelItem);
  EXPECT_EQ(ToUtf8(caption->GetTitle()), "Wheel");
  EXPECT_EQ(media->GetCheck(), 1);
  EXPECT_EQ(mouse->GetCheck(), 0);
  EXPECT_EQ(media->GetCurData(), 3);
}

TEST_F(KeyPageTest, MacroNamesFollowTheLanguage) {
  // Starts directly in language 2052.
  Start(2052);
  MainWindow& w = window();
  const int macro = db_.CreateMacro(u"Custom 3 Copy");
  ASSERT_GT(macro, 0);
  w.key_page().FillMacroList();
  ASSERT_TRUE(user_->Select(w, KeyId::kButtons, kWheelItem));
  ASSERT_TRUE(user_->SelectData(w, KeyId::kMacros, macro));
  KeyAssignment row;
  ASSERT_TRUE(db_.GetKeyAssignment(profile_, kWheel, row));
  // The store keeps the macro's name as created; only the shown texts are translated, and they
  // stay translated after a refresh and in the macro list.
  EXPECT_EQ(ToUtf8(row.macro_desc), "Custom 3 Copy");  // the name as stored
  EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(kWheel)), "自定义 3 复制");
  w.key_page().Refresh();
  EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(kWheel)), "自定义 3 复制");
  EXPECT_EQ(ToUtf8(w.FindControlAs<MComboBox>(KeyId::kMacros)->GetItemText(0)), "自定义 3 复制");
}

TEST_F(KeyPageTest, TextsFollowTheLanguage) {
  Start();
  MainWindow& w = window();
  auto* media = w.FindControlAs<MComboBox>(KeyId::kMultimedia);
  ASSERT_EQ(ToUtf8(media->GetItemText(0)), "Volume up");
  // Switching to 2052 relabels every control listed below with the text for its id in the new
  // language; the first assertion makes sure the new text differs from the English one.
  w.ChangeLanguage(2052);
  Pump();
  const std::u16string volume = LanText(TextId{117});
  ASSERT_NE(ToUtf8(volume), "Volume up");
  EXPECT_EQ(ToUtf8(media->GetItemText(0)), ToUtf8(volume));
  EXPECT_EQ(ToUtf8(buttons().GetItemName(0)), ToUtf8(LanText(TextId{190})));
  EXPECT_EQ(ToUtf8(picture().GetItemName(0)), ToUtf8(LanText(TextId{190})));
  EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(0)), ToUtf8(LanText(TextId{106})));
  EXPECT_EQ(ToUtf8(w.FindControlAs<MEdit>(KeyId::kKeyCapture)->GetHint()), ToUtf8(LanText(TextId{162})));
  EXPECT_EQ(ToUtf8(w.FindControlAs<MControlFont>(KeyId::kKeyboardKeyLabel)->GetTitle()),
            ToUtf8(LanText(TextId{160})));
}

// The picture, its labels and the button list of both shipped models, and the
// lighting tab that only the model with lighting has.
TEST_F(KeyPageTest, PictureAndButtonsFollowTheModel) {
  Start();
  MainWindow& w = window();
  // One label per button in list order: its name, key code, direction, the x of its left and right
  // ends, the y both ends share, and whether it is solid.
  struct Label {
    const char* name;
    int key_code, direction, left_x, right_x, y;
    bool solid;
  };
  // Pro Wireless values; the Swift 8K below differs in the label coordinates, for example the left
  // button's right end at 143 versus 149.
  const std::vector<Label> pro = {{"Left button", 0, 0, 92, 143, 186, true}, {"Wheel", 2, 1, 180, 268, 163, false},
                                  {"Right button", 1, 1, 218, 268, 204, true}, {"DPI button", 5, 1, 180, 268, 235, false},
                                  {"Forward", 4, 0, 92, 115, 271, true},     {"Back", 3, 0, 92, 112, 305, true}};
  const std::vector<Label> swift = {{"Left button", 0, 0, 92, 149, 189, true}, {"Wheel", 2, 1, 180, 268, 167, false},
                                    {"Right button", 1, 1, 212, 268, 206, true}, {"DPI button", 5, 1, 180, 268, 236, false},
                                    {"Forward", 4, 0, 92, 126, 271, true},     {"Back", 3, 0, 92, 123, 303, true}};
  MTabCtrl* tabs = w.frame().tabs();
  const int light_tab = tabs->FindItemID(MainFrame::kTabLight);
  // Checks the image path, that the picture and the list have one item per label and match it item
  // by item, and that the sixth item shows "DPI cycle". It also checks the fixed 360 by 540
  // picture size and that the lighting tab appears only with lighting.
  auto check = [&](const char* model, const std::u16string& image, const std::vector<Label>& labels, bool lighting) {
    SCOPED_TRACE(model);
    EXPECT_EQ(ToUtf8(picture().GetImage()), ToUtf8(image));
    const auto items = picture().GetItems();
    ASSERT_EQ(items.size(), labels.size());
    ASSERT_EQ(buttons().GetItemCount(), static_cast<int>(labels.size()));
    for (size_t i = 0; i < labels.size(); ++i) {
      const Label& l = labels[i];
      EXPECT_EQ(ToUtf8(items[i].name), l.name) << i;
      EXPECT_EQ(items[i].key_value, l.key_code) << i;
      EXPECT_EQ(items[i].direction, l.direction) << i;
      EXPECT_EQ(items[i].left.x, l.left_x) << i;
      EXPECT_EQ(items[i].right.x, l.right_x) << i;
      EXPECT_EQ(items[i].left.y, l.y) << i;
      EXPECT_EQ(items[i].right.y, l.y) << i;
      EXPECT_EQ(items[i].solid, l.solid) << i;
      EXPECT_EQ(ToUtf8(buttons().GetItemName(static_cast<int>(i))), l.name) << i;
      EXPECT_EQ(buttons().GetItemKeyValue(static_cast<int>(i)), l.key_code) << i;
    }
    EXPECT_EQ(ToUtf8(buttons().GetItemKeyDesc(5)), "DPI cycle");
    // The picture takes its own size; the list is as tall as its buttons.
    EXPECT_EQ(picture().GetRect().Width(), 360);
    EXPECT_EQ(picture().GetRect().Height(), 540);
    // With six buttons at 46 per row the list height must lie in 276..321, that is at least 6 rows
    // and fewer than 7.
    EXPECT_LT(buttons().GetRect().Height(), 46 * 7);
    EXPECT_GE(buttons().GetRect().Height(), 46 * 6);
    EXPECT_EQ(tabs->IsItemVisible(light_tab), lighting);
  };
  check("pro wireless", u"device/rodent_pro_wireless_top.png", pro, true);

  // Switching to the Swift 8K and back to the Pro Wireless checks that the picture, the labels and
  // the lighting tab follow each change of model.
  Choose(2);
  check("swift 8k", u"device/rodent_swift_8k_top.png", swift, false);
  Choose(1);
  check("pro wireless again", u"device/rodent_pro_wireless_top.png", pro, true);
}

}  // namespace
}  // namespace rodent::test
