// The macro page in the running window against the emulated mice: the macro
// list, the event operations and the editor, the recorder fed by key events,
// the insert menu with its key capture window, the list's exchange files, and
// the upload of a macro made on the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "common/text.h"
#include "device/device_worker.h"
#include "device/macro_upload.h"
#include "pages/home_page.h"
#include "pages/macro_page.h"
#include "pages/record_edit_dlg.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"
#include "store/key_functions.h"
#include "store/settings_db.h"
#include "ui/message_box.h"

namespace rodent::test {
namespace {

constexpr int kWireless = 0;  // the emulated mouse behind its receiver
constexpr int kVkA = 65, kVkB = 66, kVkLeftShift = 160;
const std::u16string kDown = u"\u2193  ", kUp = u"\u2191  ";


using Events = std::vector<std::pair<int, int>>;  // (type, value)

// `n` presses of A: down, up, each pair with its own stamp.
Events Presses(int n) {
  Events e;
  for (int i = 0; i < n; ++i) {
    e.push_back({2, kVkA});
    e.push_back({3, kVkA});
  }
  return e;
}

class MacroPageTest : public ShellFixture {
 protected:
  // Starts with the default mice, selects the wireless model and opens the macro page.
  void Open(int language = 1033) {
    StartWith(DefaultMice, language);
    ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 0));
    ASSERT_TRUE(WaitFor([&] { return window().tasks().Empty(); }));
    Pump();
    ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 3));  // the macro tab
    Pump();
    ASSERT_EQ(window().current_tab(), 4);
  }
  SettingsDb& Db() {
    if (!db_open_) {
      EXPECT_TRUE(db_.OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
      db_open_ = true;
    }
    return db_;
  }
  // A stored macro; an up event shares the stamp of the last down event of its kind.
  int StoreMacro(const std::u16string& name, const Events& events = {}) {
    const int id = Db().CreateMacro(name);
    std::vector<MacroEvent> list;
    int index = 0;
    int stamp = 500;
    std::map<int, int> open_down;  // down type -> its stamp
    for (auto [type, value] : events) {
      MacroEvent e;
      e.macro_id = id;
      e.type = type;
      e.value = value;
      e.record_index = index;
      e.delay_time = (type == 3 || type == 5) ? open_down[type - 1] : ++stamp;
      if (type == 2 || type == 4) open_down[type] = e.delay_time;
      e.desc = RecordedEventText(type, value);  // the editor's own line
      list.push_back(e);
      ++index;
    }
    EXPECT_TRUE(Db().InsertMacroEvents(list));
    return id;
  }
  // Refreshes the page and shows macro `id` as a click on its line does.
  void Show(int id) {
    page().Refresh();
    Pump();
    ASSERT_TRUE(user_->SelectData(window(), MacroId::kMacros, id));
    ASSERT_EQ(page().SelectedMacro(), id);
  }
  MacroPage& page() { return window().macro_page(); }
  MacroList& macros() { return *window().FindControlAs<MacroList>(MacroId::kMacros); }
  EventList& events() { return *window().FindControlAs<EventList>(MacroId::kEvents); }
  std::vector<std::u16string> Lines() {
    std::vector<std::u16string> out;
    for (const RecordItem& r : events().GetRecordItems()) out.push_back(r.text);
    return out;
  }
  std::vector<MacroEvent> Stored(int id) {
    std::vector<MacroEvent> list;
    Db().ListMacroEvents(id, list);
    return list;
  }
  std::vector<std::u16string> StoredLines(int id) {
    std::vector<std::u16string> out;
    for (const MacroEvent& e : Stored(id)) out.push_back(e.desc);
    return out;
  }
  MacroRecord Header(int id) {
    MacroRecord m;
    EXPECT_TRUE(Db().GetMacro(id, m));
    return m;
  }
  bool Click(MacroId id) { return user_->Click(window(), Id(id)); }
  bool SelectEvent(int index) { return user_->Select(window(), MacroId::kEvents, index); }
  std::u16string Text(MacroId id) { return Title(Id(id)); }

  SettingsDb db_;
  bool db_open_ = false;
};

TEST_F(MacroPageTest, ListShowsDisplayNamesAndKeepsTheStoredNames) {
  Open(2052);
  struct Case {
    std::u16string stored, shown;
  } cases[] = {
      {u"Custom 3", u"自定义 3"},
      {u"Custom 3 Copy", u"自定义 3 复制"},
      {u"自定义5复制", u"自定义5复制"},    // already in this language: unchanged
      {u"Jump", u"Jump"},
      {u"Jump Copy", u"Jump 复制"},
      {u"Copy of Jump", u"Copy of Jump"},  // only a name that ends with the word
      {u"custom 1", u"custom 1"},          // the prefix is matched exactly
  };
  std::vector<int> ids;
  for (const Case& c : cases) ids.push_back(StoreMacro(c.stored));
  page().Refresh();
  Pump();
  for (size_t i = 0; i < ids.size(); ++i) {
    const int index = macros().FindData(ids[i]);
    ASSERT_GE(index, 0);
    EXPECT_EQ(macros().GetItemText(index), cases[i].shown) << ToUtf8(cases[i].stored);
    EXPECT_EQ(Header(ids[i]).name, cases[i].stored);
  }
}

TEST_F(MacroPageTest, NewRenameAndDeleteMacros) {
  Open();
  ASSERT_EQ(macros().GetCount(), 0);
  // Without a macro only what makes one (and the record button, which says why) works.
  for (MacroId id : {MacroId::kDeleteMacro, MacroId::kInsert, MacroId::kClearEvents, MacroId::kEventApply}) {
    EXPECT_FALSE(window().FindControl(Id(id))->IsEnabled()) << Id(id);
  }
  EXPECT_FALSE(window().FindControl(MacroId::kPlayModeFirst)->IsEnabled());
  EXPECT_TRUE(window().FindControl(MacroId::kRecord)->IsEnabled());
  ASSERT_TRUE(Click(MacroId::kAddMacro));
  EXPECT_TRUE(window().FindControl(MacroId::kInsert)->IsEnabled());
  ASSERT_TRUE(Click(MacroId::kAddMacro));
  ASSERT_EQ(macros().GetCount(), 2);
  const int second = page().SelectedMacro();
  EXPECT_EQ(Header(second).name, u"Custom 2");
  EXPECT_EQ(Header(second).play_times, 1);

  // A rename reaches the buttons that play the macro, in every profile.
  std::vector<ProfileRecord> profiles;
  ASSERT_GE(Db().ListProfiles(profiles), 2);
  for (const ProfileRecord& p : profiles) {
    KeyAssignment k;
    k.profile = p.profile;
    k.key_code = 4;
    k.macro_type = 4;
    k.macro_value = second;
    k.macro_desc = u"Custom 2";
    ASSERT_GT(Db().SaveKeyAssignment(k), 0);
  }
  ASSERT_TRUE(user_->EditItem(window(), MacroId::kMacros, 1, u"Jump"));
  EXPECT_EQ(Header(second).name, u"Jump");
  EXPECT_EQ(macros().GetItemText(1), u"Jump");
  for (const ProfileRecord& p : profiles) {
    KeyAssignment k;
    ASSERT_TRUE(Db().GetKeyAssignment(p.profile, 4, k));
    EXPECT_EQ(k.macro_desc, u"Jump") << p.profile;
  }
  // An empty name is ignored, and so is one the macro name rule (which the
  // macro file import shares) refuses; the list shows the name kept.
  for (const std::u16string& refused : {std::u16string(), std::u16string(u"gpj.\u202Eexe"), std::u16string(65, u'x')}) {
    ASSERT_TRUE(user_->EditItem(window(), MacroId::kMacros, 1, refused));
    EXPECT_EQ(Header(second).name, u"Jump");
    EXPECT_EQ(macros().GetItemText(1), u"Jump");
  }

  // A macro a button plays is not deleted; the user is told why.
  backend_->AnswerMessageBox(Answer::kOk);
  ASSERT_TRUE(Click(MacroId::kDeleteMacro));
  EXPECT_EQ(macros().GetCount(), 2);
  MacroRecord m;
  EXPECT_TRUE(Db().GetMacro(second, m));
  // Declining the question keeps it; confirming deletes it and its events.
  for (const ProfileRecord& p : profiles) Db().SaveKeyAssignment(KeyAssignment{0, p.profile, 0, 4});
  backend_->AnswerMessageBox(Answer::kNo);
  ASSERT_TRUE(Click(MacroId::kDeleteMacro));
  EXPECT_TRUE(Db().GetMacro(second, m));
  backend_->AnswerMessageBox(Answer::kYes);
  ASSERT_TRUE(Click(MacroId::kDeleteMacro));
  EXPECT_FALSE(Db().GetMacro(second, m));
  EXPECT_EQ(macros().GetCount(), 1);
  EXPECT_EQ(page().SelectedMacro(), static_cast<int>(macros().GetItemData(0)));
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(MacroPageTest, ShowingAMacroSetsItsModesAndSavingStoresThem) {
  Open();
  MacroRecord r;
  r.name = u"m";
  r.play_type = 0;
  r.play_times = 7;
  r.delay_type = 2;
  r.delay_time = 25;
  const int id = Db().InsertMacro(r);
  Show(id);
  EXPECT_TRUE(window().FindControlAs<CRadioButton>(IdAt(MacroId::kPlayModeFirst, 2))->GetCheck());
  EXPECT_TRUE(window().FindControlAs<CRadioButton>(IdAt(MacroId::kDelayModeFirst, 2))->GetCheck());
  EXPECT_EQ(Text(MacroId::kPlayCount), u"7");
  EXPECT_EQ(Text(MacroId::kFixedDelay), u"25");
  EXPECT_TRUE(window().FindControl(MacroId::kPlayCount)->IsEnabled());

  // The first play mode disables the count; the stored mode follows at once.
  ASSERT_TRUE(user_->Click(window(), MacroId::kPlayModeFirst));
  EXPECT_EQ(Header(id).play_type, 1);
  EXPECT_FALSE(window().FindControl(MacroId::kPlayCount)->IsEnabled());
  ASSERT_TRUE(user_->Click(window(), IdAt(MacroId::kPlayModeFirst, 1)));
  EXPECT_EQ(Header(id).play_type, 2);
  // The count: empty is one play, the mouse takes at most 255.
  ASSERT_TRUE(user_->Click(window(), IdAt(MacroId::kPlayModeFirst, 2)));
  for (auto [typed, stored] : {std::pair{u"", 1}, std::pair{u"300", 255}, std::pair{u"3", 3}}) {
    ASSERT_TRUE(user_->TypeAndLeave(window(), MacroId::kPlayCount, typed));
    EXPECT_EQ(Header(id).play_type, 0);
    EXPECT_EQ(Header(id).play_times, stored) << ToUtf8(typed);
  }
  // An empty fixed delay box is stored as 10 and shows it.
  ASSERT_TRUE(user_->TypeAndLeave(window(), MacroId::kFixedDelay, u""));
  EXPECT_EQ(Header(id).delay_type, 2);
  EXPECT_EQ(Header(id).delay_time, 10);
  EXPECT_EQ(Text(MacroId::kFixedDelay), u"10");
  ASSERT_TRUE(user_->Click(window(), MacroId::kDelayModeFirst));
  EXPECT_EQ(Header(id).delay_type, 0);
  EXPECT_FALSE(window().FindControl(MacroId::kFixedDelay)->IsEnabled());
}

TEST_F(MacroPageTest, MovingDeletingAndClearingEventsAreStored) {
  Open();
  const int id = StoreMacro(u"m", {{2, kVkA}, {1, 20}, {3, kVkA}, {1, 30}});
  Show(id);
  const std::vector<std::u16string> start = Lines();
  ASSERT_EQ(start.size(), 4u);
  // At the ends nothing moves.
  ASSERT_TRUE(SelectEvent(0));
  ASSERT_TRUE(Click(MacroId::kMoveUp));
  EXPECT_EQ(Lines(), start);
  ASSERT_TRUE(SelectEvent(3));
  ASSERT_TRUE(Click(MacroId::kMoveDown));
  EXPECT_EQ(Lines(), start);
  EXPECT_EQ(StoredLines(id), start);
  // Moves follow the selected line and are stored.
  ASSERT_TRUE(Click(MacroId::kMoveUp));  // 30 ms over the up event
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{start[0], start[1], start[3], start[2]}));
  ASSERT_TRUE(Click(MacroId::kMoveTop));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{start[3], start[0], start[1], start[2]}));
  ASSERT_TRUE(Click(MacroId::kMoveBottom));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{start[0], start[1], start[2], start[3]}));
  EXPECT_EQ(StoredLines(id), Lines());
  const std::vector<MacroEvent> stored = Stored(id);
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].record_index, static_cast<int>(i));

  // Deleting a key event takes its other half with it; a delay goes alone.
  ASSERT_TRUE(SelectEvent(2));  // the up event of A
  ASSERT_TRUE(Click(MacroId::kEventDelete));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{start[1], start[3]}));
  ASSERT_TRUE(SelectEvent(0));
  ASSERT_TRUE(Click(MacroId::kEventDelete));
  EXPECT_EQ(StoredLines(id), (std::vector<std::u16string>{start[3]}));
  // Clear all asks first, as deleting the macro does: declined, nothing goes.
  backend_->AnswerMessageBox(Answer::kNo);
  ASSERT_TRUE(Click(MacroId::kClearEvents));
  EXPECT_EQ(StoredLines(id), (std::vector<std::u16string>{start[3]}));
  backend_->AnswerMessageBox(Answer::kYes);
  ASSERT_TRUE(Click(MacroId::kClearEvents));
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(Stored(id).empty());
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(MacroPageTest, EventEditorClampsDelaysAndReplacesWholePairs) {
  Open();
  const int id = StoreMacro(u"m", {{2, kVkA}, {1, 20}, {3, kVkA}, {4, 1}, {5, 1}});
  Show(id);
  ASSERT_TRUE(SelectEvent(1));
  struct Case {
    std::u16string typed;
    int stored;
  } delays[] = {{u"0", 1}, {u"-5", 1}, {u"20000", 10000}, {u"250", 250}, {u"10000", 10000}};
  for (const Case& c : delays) {
    ASSERT_TRUE(user_->TypeAndLeave(window(), MacroId::kEventValue, c.typed));
    EXPECT_EQ(Text(MacroId::kEventValue), ToU16(c.stored)) << ToUtf8(c.typed);
    EXPECT_EQ(Stored(id)[1].value, c.stored) << ToUtf8(c.typed);
    EXPECT_EQ(Stored(id)[1].desc, ToU16(c.stored) + u" ms") << ToUtf8(c.typed);
  }

  // A key captured in the editor's field replaces both halves of the pair.
  ASSERT_TRUE(SelectEvent(2));
  EXPECT_EQ(window().FindControlAs<MComboBox>(MacroId::kEventKind)->GetCurData(), 2);
  ASSERT_TRUE(user_->Focus(window(), MacroId::kEventValue));
  ASSERT_TRUE(user_->TapKey(kVkB));
  EXPECT_EQ(Text(MacroId::kEventValue), u"B");
  ASSERT_TRUE(user_->Leave(window(), MacroId::kEventValue));
  std::vector<MacroEvent> s = Stored(id);
  EXPECT_EQ(s[0].desc, kDown + u"B");
  EXPECT_EQ(s[2].desc, kUp + u"B");
  EXPECT_EQ(s[0].value, kVkB);
  EXPECT_EQ(s[2].value, kVkB);
  EXPECT_EQ(s[0].type, 2);
  EXPECT_EQ(s[2].type, 3);
  // Leaving the field after no key changes nothing.
  ASSERT_TRUE(user_->Focus(window(), MacroId::kEventValue));
  ASSERT_TRUE(user_->Leave(window(), MacroId::kEventValue));
  EXPECT_EQ(Stored(id)[0].value, kVkB);

  // A mouse button replaces a button pair.
  ASSERT_TRUE(SelectEvent(3));
  EXPECT_EQ(window().FindControlAs<MComboBox>(MacroId::kEventKind)->GetCurData(), 1);
  ASSERT_TRUE(user_->SelectData(window(), MacroId::kEventButton, 16));
  ASSERT_TRUE(Click(MacroId::kEventApply));
  s = Stored(id);
  EXPECT_EQ(s[3].desc, kDown + u"Forward");
  EXPECT_EQ(s[4].desc, kUp + u"Forward");
  EXPECT_EQ(s[3].value, 16);
  EXPECT_EQ(s[4].value, 16);
  // The key pair was left alone.
  EXPECT_EQ(s[0].value, kVkB);
}

TEST_F(MacroPageTest, InPlaceEditOfALineChangesItAsTheEditorDoes) {
  Open();
  const int id = StoreMacro(u"m", {{2, kVkA}, {1, 20}, {3, kVkA}});
  Show(id);
  // A delay line takes a typed number, limited like the editor's field.
  ASSERT_TRUE(user_->EditItem(window(), MacroId::kEvents, 1, u"0"));
  EXPECT_EQ(Stored(id)[1].value, 1);
  ASSERT_TRUE(user_->EditItem(window(), MacroId::kEvents, 1, u"99999"));
  EXPECT_EQ(Stored(id)[1].desc, u"10000 ms");
  // A key line takes the next key pressed, for both halves.
  ASSERT_TRUE(events().UserBeginEdit(2));
  user_->RunUntilIdle();
  ASSERT_TRUE(user_->TapKey(kVkB));
  EXPECT_EQ(events().GetEditText(), u"B");
  ASSERT_TRUE(events().UserCommitEdit());
  user_->RunUntilIdle();
  EXPECT_EQ(StoredLines(id), (std::vector<std::u16string>{kDown + u"B", u"10000 ms", kUp + u"B"}));
  // Keys after the edit ended change nothing.
  ASSERT_TRUE(user_->TapKey(kVkA) || true);
  EXPECT_EQ(Stored(id)[0].value, kVkB);
}

TEST_F(MacroPageTest, RecordingWithRealDelaysCapsAPauseAt31Seconds) {
  Open();
  const int id = StoreMacro(u"m");
  Show(id);
  ASSERT_TRUE(user_->Click(window(), IdAt(MacroId::kDelayModeFirst, 1)));  // record the real delays
  ASSERT_TRUE(Click(MacroId::kRecord));
  ASSERT_TRUE(page().Recording());
  EXPECT_EQ(Text(MacroId::kRecord), u"Stop recording");
  EXPECT_EQ(window().FindControlAs<MButton>(MacroId::kRecord)->GetIcon(), u"icon\\icon_stop_rec.png");
  // The page's other controls wait for the end of the recording.
  for (MacroId other : {MacroId::kMacros, MacroId::kAddMacro, MacroId::kInsert, MacroId::kEvents, MacroId::kMoveUp}) {
    EXPECT_FALSE(window().FindControl(Id(other))->IsEnabled()) << Id(other);
  }
  EXPECT_FALSE(window().FindControl(IdAt(MacroId::kDelayModeFirst, 1))->IsEnabled());

  ASSERT_TRUE(user_->PressKey(kVkA));
  clock_.Advance(40'000);
  ASSERT_TRUE(user_->ReleaseKey(kVkA));
  ASSERT_TRUE(Click(MacroId::kRecord));
  EXPECT_FALSE(page().Recording());
  EXPECT_EQ(Text(MacroId::kRecord), u"Start recording");
  EXPECT_EQ(window().FindControlAs<MButton>(MacroId::kRecord)->GetIcon(), u"icon\\icon_rec.png");
  EXPECT_TRUE(window().FindControl(MacroId::kAddMacro)->IsEnabled());

  const std::vector<MacroEvent> s = Stored(id);
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(s[0].desc, kDown + u"A");
  EXPECT_EQ(s[0].value, kVkA);
  EXPECT_EQ(s[1].desc, u"31000 ms");
  EXPECT_EQ(s[1].value, 31000);
  EXPECT_EQ(s[2].desc, kUp + u"A");
  EXPECT_EQ(s[2].type, 3);
  // The pause after the last key is kept (the clock moves with the worker's
  // reads, so only its kind is known); it is stored with the rest.
  ASSERT_LE(s.size(), 4u);
  if (s.size() == 4) {
    EXPECT_EQ(s[3].type, 1);
  }
  EXPECT_EQ(StoredLines(id), Lines());
  // Every recorded line has its own stamp, in order.
  for (size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i].delay_time, s[i - 1].delay_time + 1);
}

TEST_F(MacroPageTest, RecordingWithoutOrWithFixedDelays) {
  Open();
  const int id = StoreMacro(u"m");
  Show(id);
  // Mode 0: the keys only, auto-repeated key downs included.
  ASSERT_TRUE(user_->Click(window(), MacroId::kDelayModeFirst));
  ASSERT_TRUE(Click(MacroId::kRecord));
  ASSERT_TRUE(user_->PressKey(kVkA));
  clock_.Advance(500);
  ASSERT_TRUE(user_->PressKey(kVkA));
  ASSERT_TRUE(user_->ReleaseKey(kVkA));
  ASSERT_TRUE(Click(MacroId::kRecord));
  EXPECT_EQ(StoredLines(id), (std::vector<std::u16string>{kDown + u"A", kDown + u"A", kUp + u"A"}));

  // Mode 2 with an empty box: it shows 10, and 10 ms go between the events and after the last.
  backend_->AnswerMessageBox(Answer::kYes);
  ASSERT_TRUE(Click(MacroId::kClearEvents));
  ASSERT_TRUE(user_->Click(window(), IdAt(MacroId::kDelayModeFirst, 2)));
  window().FindControlAs<MEdit>(MacroId::kFixedDelay)->SetTitle(u"");
  ASSERT_TRUE(Click(MacroId::kRecord));
  EXPECT_EQ(Text(MacroId::kFixedDelay), u"10");
  ASSERT_TRUE(user_->TapKey(kVkLeftShift));
  ASSERT_TRUE(Click(MacroId::kRecord));
  EXPECT_EQ(StoredLines(id), (std::vector<std::u16string>{kDown + u"Shift", u"10 ms", kUp + u"Shift", u"10 ms"}));
  EXPECT_EQ(Header(id).delay_type, 2);
  EXPECT_EQ(Header(id).delay_time, 10);

  // Keys after the recording ended are not recorded.
  ASSERT_TRUE(user_->TapKey(kVkA) || true);
  EXPECT_EQ(Stored(id).size(), 4u);
}

TEST_F(MacroPageTest, TheThirtiethEventEndsTheRecording) {
  struct Case {
    const char* name;
    int delay_radio;
    std::u16string last;  // the 30th line
  } cases[] = {
      {"keys only: a key is the 30th", Id(MacroId::kDelayModeFirst), kUp + u"A"},
      {"fixed delays: a delay is the 30th, the key after it is dropped", Id(IdAt(MacroId::kDelayModeFirst, 2)), u"10 ms"},
  };
  Open();
  for (const Case& c : cases) {
    const int id = StoreMacro(u"m");
    Show(id);
    ASSERT_TRUE(user_->Click(window(), c.delay_radio));
    ASSERT_TRUE(Click(MacroId::kRecord));
    backend_->AnswerMessageBox(Answer::kOk);
    for (int i = 0; i < 20 && page().Recording(); ++i) ASSERT_TRUE(user_->TapKey(kVkA)) << c.name;
    EXPECT_FALSE(page().Recording()) << c.name;
    EXPECT_EQ(backend_->ModalLog().back(), u"MessageBox") << c.name;
    const std::vector<std::u16string> lines = StoredLines(id);
    ASSERT_EQ(lines.size(), 30u) << c.name;  // no pause is added to a full recording
    EXPECT_EQ(lines.back(), c.last) << c.name;
    EXPECT_EQ(Lines(), lines) << c.name;
    // A full list does not start another recording.
    backend_->AnswerMessageBox(Answer::kOk);
    ASSERT_TRUE(Click(MacroId::kRecord));
    EXPECT_FALSE(page().Recording()) << c.name;
  }
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(MacroPageTest, RecordingNeedsAMacroAndStopsWhenTheMouseGoes) {
  Open();
  backend_->AnswerMessageBox(Answer::kOk);
  ASSERT_TRUE(Click(MacroId::kRecord));
  EXPECT_FALSE(page().Recording());
  ASSERT_EQ(backend_->ModalLog().size(), 1u);

  const int id = StoreMacro(u"m");
  Show(id);
  ASSERT_TRUE(user_->Click(window(), MacroId::kDelayModeFirst));
  // A stop asked for on another thread is handed to the UI thread.
  ASSERT_TRUE(Click(MacroId::kRecord));
  std::thread([&] { page().StopRecording(); }).join();
  ASSERT_TRUE(WaitFor([&] { return !page().Recording(); }));

  // Leaving the page ends a recording.
  ASSERT_TRUE(Click(MacroId::kRecord));
  ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 1));
  EXPECT_FALSE(page().Recording());
  ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 3));

  // A refresh (a read of the mouse) waits for the end of a recording.
  ASSERT_TRUE(Click(MacroId::kRecord));
  ASSERT_TRUE(user_->TapKey(kVkB));
  page().Refresh();
  Pump();
  EXPECT_TRUE(page().Recording());
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{kDown + u"B", kUp + u"B"}));
  // The wireless mouse switches off: the worker's news ends the recording,
  // and what was recorded is kept.
  emulator_->SetMouseOn(kWireless, false);
  ASSERT_TRUE(WaitFor([&] { return !page().Recording(); }));
  EXPECT_EQ(StoredLines(id), (std::vector<std::u16string>{kDown + u"B", kUp + u"B"}));
}

TEST_F(MacroPageTest, InsertMenuPlacesTheGroupsAfterTheSelection) {
  Open();
  const int id = StoreMacro(u"m", Presses(3));
  Show(id);
  const std::vector<RecordItem> before = events().GetRecordItems();

  // Left click with event 3 selected: positions 4..7, the pair on one stamp.
  ASSERT_TRUE(SelectEvent(3));
  backend_->AnswerMenu(kCmdInsertLeftClick);
  ASSERT_TRUE(Click(MacroId::kInsert));
  const MenuSpec menu = backend_->MenuLog().back();
  EXPECT_EQ(menu.message, kMsgInsertMenu);
  EXPECT_EQ(menu.value, 170);
  std::vector<int> ids;
  for (const MenuItem& i : menu.items) ids.push_back(i.id);
  EXPECT_EQ(ids, (std::vector<int>{105, 106, 107, 101, 103}));
  const Rect insert = window().ClientToScreen(window().FindControl(MacroId::kInsert)->GetClientRect());
  EXPECT_EQ(menu.screen_point, (Point{insert.left, insert.top - 140}));

  std::vector<RecordItem> now = events().GetRecordItems();
  ASSERT_EQ(now.size(), 10u);
  const int64_t t = now[4].stamp;
  const std::vector<RecordItem> group = {
      {kDown + u"LB", 4, 1, t}, {u"10 ms", 1, 10, t + 1}, {kUp + u"LB", 5, 1, t}, {u"10 ms", 1, 10, t + 2}};
  EXPECT_EQ(std::vector<RecordItem>(now.begin() + 4, now.begin() + 8), group);
  EXPECT_EQ(now[3], before[3]);
  EXPECT_EQ(now[8], before[4]);
  EXPECT_EQ(StoredLines(id), Lines());

  // The delay goes to the selected position itself.
  ASSERT_TRUE(SelectEvent(3));
  backend_->AnswerMenu(kCmdInsertDelay);
  ASSERT_TRUE(Click(MacroId::kInsert));
  now = events().GetRecordItems();
  ASSERT_EQ(now.size(), 11u);
  EXPECT_EQ(now[3].text, u"10 ms");
  EXPECT_EQ(now[4], before[3]);

  // Without a selection the group is appended; stamps never repeat another pair's.
  events().SetSelectItem(-1);
  backend_->AnswerMenu(kCmdInsertRightClick);
  ASSERT_TRUE(Click(MacroId::kInsert));
  now = events().GetRecordItems();
  ASSERT_EQ(now.size(), 15u);
  EXPECT_EQ(now[11].text, kDown + u"RB");
  EXPECT_EQ(now[13].text, kUp + u"RB");
  EXPECT_EQ(now[11].stamp, now[13].stamp);
  EXPECT_NE(now[11].stamp, t);
  EXPECT_EQ(now.back().text, u"10 ms");
  EXPECT_EQ(StoredLines(id), Lines());
}

TEST_F(MacroPageTest, InsertMenuOpensUpTo199ItemsAndRefuses200) {
  Open();
  for (int items : {199, 200}) {
    Events e;
    for (int i = 0; i < items; ++i) e.push_back({1, 10});
    const int id = StoreMacro(u"big", e);
    Show(id);
    const size_t menus = backend_->MenuLog().size();
    const size_t boxes = backend_->ModalLog().size();
    if (items == 200) backend_->AnswerMessageBox(Answer::kOk);
    backend_->AnswerMenu(0);  // dismissed when shown
    ASSERT_TRUE(Click(MacroId::kInsert));
    EXPECT_EQ(backend_->MenuLog().size(), menus + (items == 199 ? 1 : 0)) << items;
    EXPECT_EQ(backend_->ModalLog().size(), boxes + (items == 200 ? 1 : 0)) << items;
    EXPECT_EQ(events().GetItemCount(), items);
  }
}

TEST_F(MacroPageTest, KeyPressInsertCapturesTheLastKeyTouched) {
  Open();
  const int id = StoreMacro(u"m");
  Show(id);
  struct Case {
    const char* name;
    std::vector<std::pair<int, bool>> keys;  // vk, released
    int end_with;                            // the button that closes the window
    std::u16string inserted;                 // empty: nothing
  } cases[] = {
      {"A pressed and released, OK", {{kVkA, false}, {kVkA, true}}, RecordEditDlg::kConfirm, u"A"},
      {"Shift after A wins", {{kVkA, false}, {kVkA, true}, {kVkLeftShift, false}}, RecordEditDlg::kConfirm, u"Shift"},
      {"closed with its close button after a key", {{kVkB, false}}, RecordEditDlg::kClose, u"B"},
      {"closed without a key", {}, RecordEditDlg::kClose, u""},
  };
  for (const Case& c : cases) {
    if (!Lines().empty()) backend_->AnswerMessageBox(Answer::kYes);  // clear all asks first
    ASSERT_TRUE(Click(MacroId::kClearEvents));
    int code = -1;
    std::u16string shown;
    backend_->AnswerModal(u"RecordEditDlg", [&](MDialog& d) {
      auto& dlg = dynamic_cast<RecordEditDlg&>(d);
      EXPECT_TRUE(dlg.capturing()) << c.name;  // the box has the focus from the start
      const Rect client = dlg.GetClientRect();
      const int w = client.Width(), h = client.Height(), m = (w - 120) / 2;
      EXPECT_EQ(dlg.FindControl(RecordEditDlg::kCaption)->GetRect(), (Rect{w / 2 - 100, 10, w / 2 + 100, 40}));
      EXPECT_EQ(dlg.FindControl(RecordEditDlg::kClose)->GetRect(), (Rect{w - 40, 15, w - 10, 45}));
      EXPECT_EQ(dlg.FindControl(RecordEditDlg::kKeyBox)->GetRect(), (Rect{125, 60, 325, 90}));
      EXPECT_EQ(dlg.FindControl(RecordEditDlg::kConfirm)->GetRect(), (Rect{m + 40, h - 50, m + 160, h - 20}));
      for (auto [vk, released] : c.keys) released ? user_->ReleaseKey(vk) : user_->PressKey(vk);
      code = dlg.key_code();
      shown = dynamic_cast<MEdit*>(dlg.FindControl(RecordEditDlg::kKeyBox))->GetTitle();
      user_->Click(dlg, c.end_with);
    });
    backend_->AnswerMenu(kCmdInsertKey);
    ASSERT_TRUE(Click(MacroId::kInsert));
    EXPECT_EQ(shown, c.inserted) << c.name;
    if (c.inserted.empty()) {
      EXPECT_EQ(code, 0) << c.name;
      EXPECT_TRUE(Stored(id).empty()) << c.name;
      continue;
    }
    EXPECT_EQ(code, c.inserted == u"A" ? kVkA : c.inserted == u"B" ? kVkB : kVkLeftShift) << c.name;
    const std::vector<MacroEvent> s = Stored(id);
    ASSERT_EQ(s.size(), 4u) << c.name;
    EXPECT_EQ(s[0].desc, kDown + c.inserted) << c.name;
    EXPECT_EQ(s[0].value, code) << c.name;
    EXPECT_EQ(s[2].desc, kUp + c.inserted) << c.name;
    EXPECT_EQ(s[2].type, 3) << c.name;
  }
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(MacroPageTest, ExchangeFilesRoundTripThroughTheListMenu) {
  Open();
  MacroRecord r;
  r.name = u"Jump";
  r.play_type = 0;
  r.play_times = 3;
  r.delay_type = 1;
  const int one = Db().InsertMacro(r);
  const int empty = StoreMacro(u"Nothing");
  StoreMacro(u"Other", Presses(1));
  const int with_events = StoreMacro(u"Events", {{2, kVkA}, {1, 20}, {3, kVkA}});
  (void)one;
  Show(with_events);
  const std::string single = root_ + "one.xml", all = root_ + "all.xml";
  auto menu = [&](int command) {
    backend_->AnswerMenu(command);
    ASSERT_TRUE(user_->RightClickItem(window(), MacroId::kMacros, macros().FindData(with_events)));
  };
  backend_->AnswerSaveFile(FromUtf8(single));
  menu(kCmdExportMacro);
  backend_->AnswerSaveFile(FromUtf8(all));
  menu(kCmdExportAllMacros);
  ASSERT_TRUE(std::filesystem::exists(single));
  ASSERT_TRUE(std::filesystem::exists(all));
  const std::vector<int> menu_ids = [&] {
    std::vector<int> v;
    const std::vector<MenuSpec> log = backend_->MenuLog();  // a copy: the loop must not outlive it
    for (const MenuItem& i : log.back().items) v.push_back(i.id);
    return v;
  }();
  EXPECT_EQ(menu_ids, (std::vector<int>{101, 102, 105, 106}));
  EXPECT_EQ(backend_->MenuLog().back().message, kMsgMacroMenu);

  // Each import command reads either layout; the new macros join the list.
  struct Case {
    int command;
    std::string file;
    size_t new_macros;
  } cases[] = {{kCmdImportMacro, single, 1}, {kCmdImportMacros, all, 4}, {kCmdImportMacro, all, 4},
               {kCmdImportMacros, single, 1}};
  for (const Case& c : cases) {
    std::vector<MacroRecord> before;
    Db().ListMacros(before);
    backend_->AnswerOpenFile(FromUtf8(c.file));
    menu(c.command);
    std::vector<MacroRecord> after;
    Db().ListMacros(after);
    ASSERT_EQ(after.size(), before.size() + c.new_macros) << c.file;
    EXPECT_EQ(macros().GetCount(), static_cast<int>(after.size())) << c.file;
    const MacroRecord& first = after[before.size()];
    const std::vector<MacroRecord> imported(after.begin() + static_cast<long>(before.size()), after.end());
    EXPECT_EQ(page().SelectedMacro(), first.macro_id) << c.file;
    // The macro with events comes back with the same lines, stamps and indexes.
    for (const MacroRecord& m : imported) {
      if (m.name != u"Events") continue;
      const std::vector<MacroEvent> a = Stored(with_events), b = Stored(m.macro_id);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(std::tie(a[i].desc, a[i].type, a[i].value, a[i].delay_time, a[i].record_index),
                  std::tie(b[i].desc, b[i].type, b[i].value, b[i].delay_time, b[i].record_index));
      }
    }
    if (c.new_macros == 4) {
      EXPECT_EQ(imported[0].name, u"Jump");
      EXPECT_EQ(imported[0].play_times, 3);
      EXPECT_TRUE(Stored(imported[1].macro_id).empty());  // "Nothing"
    }
  }
  (void)empty;

  // A malformed file stores nothing and says so.
  const std::string bad = root_ + "bad.xml";
  std::ofstream(bad) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro><macroinfo macro_name=\"x\"/><macroitems>";
  std::vector<MacroRecord> before;
  Db().ListMacros(before);
  backend_->AnswerOpenFile(FromUtf8(bad));
  backend_->AnswerMessageBox(Answer::kOk);
  const size_t boxes = backend_->ModalLog().size();
  menu(kCmdImportMacro);
  std::vector<MacroRecord> after;
  Db().ListMacros(after);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(backend_->ModalLog().size(), boxes + 1);
  EXPECT_TRUE(backend_->Unanswered().empty());
}

// An import that had to skip values says how many once it is done (the log
// says which); a clean file is imported without a word.
TEST_F(MacroPageTest, AnImportSaysHowManyValuesItRefused) {
  Open();
  const int first = StoreMacro(u"First");
  Show(first);
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro><macroinfo macro_name=\"m\" ";
  const std::string good = "<item desc=\"\" index=\"0\" type=\"2\" value=\"65\" timestamp=\"0\"/>"
                           "<item desc=\"\" index=\"1\" type=\"3\" value=\"65\" timestamp=\"1\"/>";
  const struct {
    const char* name;
    std::string text;
    const char16_t* box;  // null: none
  } cases[] = {
      {"three header values and two events",
       head + "macro_type=\"2147483647\" play_times=\"256\" delay_type=\"2\" delay_time=\"-1\"/><macroitems>" +
           good + "<item desc=\"\" index=\"2\" type=\"1\" value=\"-1\" timestamp=\"2\"/>"
                  "<item desc=\"\" index=\"3\" type=\"4\" value=\"257\" timestamp=\"3\"/></macroitems></macro>",
       u"The macros were imported. Values refused and skipped: 5"},
      {"one event", head + "/><macroitems>" + good +
                        "<item desc=\"\" index=\"2\" type=\"6\" value=\"3\" timestamp=\"2\"/></macroitems></macro>",
       u"The macros were imported. Values refused and skipped: 1"},
      {"a clean file", head + "play_times=\"3\"/><macroitems>" + good + "</macroitems></macro>", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = root_ + "import.xml";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    std::vector<MacroRecord> before;
    Db().ListMacros(before);
    const size_t boxes = backend_->ModalLog().size();
    std::u16string body;
    if (c.box) {
      backend_->AnswerModal(u"MessageBox", [&](MDialog& m) {
        if (auto* t = m.FindControlAs<MControlFont>(MessageBoxId::kBody)) body = t->GetTitle();
        m.DoOK();
      });
    }
    backend_->AnswerOpenFile(FromUtf8(file));
    backend_->AnswerMenu(kCmdImportMacro);
    ASSERT_TRUE(user_->RightClickItem(window(), MacroId::kMacros, macros().FindData(first)));
    std::vector<MacroRecord> after;
    Db().ListMacros(after);
    ASSERT_EQ(after.size(), before.size() + 1) << "the usable part was stored";
    EXPECT_EQ(CountMacroEvents(Stored(after.back().macro_id)), 2);
    EXPECT_EQ(backend_->ModalLog().size(), boxes + (c.box ? 1 : 0));
    if (c.box) {
      EXPECT_EQ(body, c.box);
    }
    EXPECT_TRUE(backend_->Unanswered().empty());
  }
}

TEST_F(MacroPageTest, AMacroMadeOnThePageUploadsByteForByte) {
  Open();
  ASSERT_TRUE(Click(MacroId::kAddMacro));
  const int id = page().SelectedMacro();
  ASSERT_GT(id, 0);
  // Seven events: two clicks and a key press, inserted, then a recorded key.
  for (int command : {kCmdInsertLeftClick, kCmdInsertRightClick}) {
    backend_->AnswerMenu(command);
    ASSERT_TRUE(Click(MacroId::kInsert));
  }
  ASSERT_TRUE(user_->Click(window(), MacroId::kDelayModeFirst));
  ASSERT_TRUE(Click(MacroId::kRecord));
  ASSERT_TRUE(user_->TapKey(kVkA));
  ASSERT_TRUE(user_->PressKey(kVkB));
  ASSERT_TRUE(user_->ReleaseKey(kVkB));
  ASSERT_TRUE(user_->PressKey(kVkLeftShift));
  ASSERT_TRUE(Click(MacroId::kRecord));
  const std::vector<MacroEvent> stored = Stored(id);
  ASSERT_EQ(CountMacroEvents(stored), 9);
  // Down to eight events: the lone Shift press goes.
  ASSERT_TRUE(SelectEvent(static_cast<int>(stored.size()) - 1));
  ASSERT_TRUE(Click(MacroId::kEventDelete));
  // A recorded release takes its press with it (recorded lines have stamps of their own).
  ASSERT_TRUE(SelectEvent(static_cast<int>(events().GetItemCount()) - 1));
  ASSERT_TRUE(Click(MacroId::kEventDelete));
  EXPECT_EQ(CountMacroEvents(Stored(id)), 6);
  EXPECT_EQ(Lines().back(), kUp + u"A");
  ASSERT_TRUE(Click(MacroId::kRecord));
  ASSERT_TRUE(user_->TapKey(kVkB));
  ASSERT_TRUE(Click(MacroId::kRecord));
  const std::vector<MacroEvent> seven = Stored(id);
  ASSERT_EQ(CountMacroEvents(seven), 8);

  // The buttons page assigns it to button 4 and queues the key write with the upload.
  KeyAssignment k;
  k.profile = window().current_profile();
  k.key_code = 4;
  k.macro_type = 4;
  k.macro_value = id;
  ASSERT_GT(Db().SaveKeyAssignment(k), 0);
  emulator_->ClearWrites(kWireless, Link::kReceiver);
  DeviceTask task = MakeTask(TaskId::kWriteKeyFunctions);
  task.key_slot = 4;
  task.macro_id = id;
  const uint64_t ran = window().counters().tasks_run.load();
  window().Queue(task);
  ASSERT_TRUE(WaitFor([&] { return window().counters().tasks_run.load() > ran && window().tasks().Empty(); }));

  const std::vector<CommandReport> expected = BuildMacroPackets(BuildMacroData(4, seven));
  ASSERT_EQ(expected.size(), 2u);  // eight events take two packets
  std::vector<WrittenReport> macro_writes;
  for (const WrittenReport& w : emulator_->Writes(kWireless, Link::kReceiver)) {
    if (w.data[1] == 0x08) macro_writes.push_back(w);
  }
  ASSERT_EQ(macro_writes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    std::vector<uint8_t> want(expected[i].bytes().begin(), expected[i].bytes().begin() + 33);
    want[32] = expected[i].ComputeChecksum();  // set when the report is sent
    const std::vector<uint8_t> got(macro_writes[i].data.begin(), macro_writes[i].data.begin() + 33);
    EXPECT_EQ(got, want) << "packet " << i;
  }
  EXPECT_EQ(emulator_->State(kWireless).macros.at(4).size(), 4u * 8u);
}

}  // namespace
}  // namespace rodent::test
