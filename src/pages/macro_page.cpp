/*
 * Runs the macro page. The left list holds the stored macros, and the middle list holds the events
 * of the shown one, whose id is shown_macro_ (0 for none). Each edit of the event list — moving,
 * deleting, inserting, editing or recording lines — changes the list first. SaveMacroEvents then
 * replaces the macro's stored events from that list and resends the macro to the current profile's
 * buttons when kinds or values changed. Keys come from raw keyboard input: capture_ says whether a
 * key goes to the recording, the editor field or a list line, and translator_ exists only while
 * capturing. A recording holds back refreshes until it stops, and macro-level changes are
 * announced through on_macros_changed.
 */
#include "pages/macro_page.h"

#include <algorithm>

#include "common/log.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/device_worker.h"
#include "files/macro_exchange.h"
#include "pages/macro_texts.h"
#include "pages/record_edit_dlg.h"
#include "store/records.h"
#include "store/settings_db.h"
#include "store/value_rules.h"
#include "ui/message_box.h"

namespace rodent {

namespace {

// Record types (t_macrorecord.type).
constexpr int kTypeDelay = 1;
// The down and up types of a pair differ by one (2/3 and 4/5); PartnerOf, ApplyEditor and
// InsertEvents derive one half from the other with +1 or -1.
constexpr int kTypeKeyDown = 2;
constexpr int kTypeKeyUp = 3;
constexpr int kTypeButtonDown = 4;
constexpr int kTypeButtonUp = 5;

// Kinds of the event editor's combo box.
constexpr int kKindMouse = 1;
// Editor kinds are the item data of the kind combo box, filled in ApplyTexts.
constexpr int kKindKey = 2;
constexpr int kKindDelay = 3;

bool IsDown(int type) { return type == kTypeKeyDown || type == kTypeButtonDown; }
bool IsUp(int type) { return type == kTypeKeyUp || type == kTypeButtonUp; }
// Delay lines are neither down nor up, so they never have a partner.
bool IsPairType(int type) { return IsDown(type) || IsUp(type); }

// Converts a path's narrow string to UTF-16 for message texts.
std::u16string FileText(const std::filesystem::path& p) { return FromUtf8(p.string()); }

}  // namespace

// TickMs reads the current time from this clock.
MacroPage::MacroPage(PageHost& host) : Page(host), clock_(&SystemClock()) {}

// --- Building ---------------------------------------------------------------------

void MacroPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  // Every button made here also joins lockable_, the set UpdateModeFields enables and disables
  // together.
  auto button = [&](MacroId id, Rect r, TextId t) -> MButton& {
    MButton& b = Add<MButton>(id, r, t);
    b.SetImage(u"img_button.png", 4);
    lockable_.push_back(&b);
    return b;
  };
  // The macro list routes every message kind, so clicks, in-place edits and context menus reach
  // OnControl.
  macros_ = &Add<MacroList>(MacroId::kMacros, Rect{20, 20, 280, 560}, TextId::kNone, nullptr, Route::kEveryKind);
  lockable_.push_back(macros_);
  button(MacroId::kAddMacro, Rect{20, 576, 145, 612}, text::kNewMacro);
  button(MacroId::kDeleteMacro, Rect{155, 576, 280, 612}, text::kDeleteMacro);

  events_ = &Add<EventList>(MacroId::kEvents, Rect{300, 20, 640, 560}, TextId::kNone, nullptr, Route::kEveryKind);
  lockable_.push_back(events_);
  record_ = &Add<CIconButton>(MacroId::kRecord, Rect{300, 576, 470, 612}, text::kRecord);
  record_->SetImage(u"img_button.png", 4);
  record_->SetIcon(u"icon\\icon_rec.png");
  button(MacroId::kInsert, Rect{480, 576, 640, 612}, text::kInsertEvent);

  const std::pair<MacroId, TextId> event_buttons[] = {
      {MacroId::kMoveUp, text::kMoveUp},         {MacroId::kMoveDown, text::kMoveDown},
      {MacroId::kMoveTop, text::kMoveTop},       {MacroId::kMoveBottom, text::kMoveBottom},
      {MacroId::kEventDelete, text::kDeleteEvent}, {MacroId::kClearEvents, text::kClearEvents},
  };
  // Six event buttons are stacked 46 apart from y 20, so the last spans 250..286.
  int y = 20;
  for (auto [id, t] : event_buttons) {
    button(id, Rect{660, y, 820, y + 36}, t);
    y += 46;
  }

  AddArea<MText>(MacroId::kPlayLabel, Rect{840, 20, 1080, 50}, text::kPlayModeLabel);
  // The play radios take text offsets 0, 1 and 3 from kPlayModeFirst.
  const TextId play_texts[] = {text::kPlayModeFirst, TextAt(text::kPlayModeFirst, 1), TextAt(text::kPlayModeFirst, 3)};
  for (int i = 0; i < 3; ++i) {
    // The last radio of a group leaves room for its field.
    auto& r = Add<CRadioButton>(IdAt(MacroId::kPlayModeFirst, i), Rect{840, 56 + i * 36, i == 2 ? 1000 : 1080, 88 + i * 36},
                                play_texts[i]);
    r.SetGroup(u"IDC_MACRO_PLAY");
    // The first play radio starts checked, while the delay group below starts on its second radio.
    r.SetCheck(i == 0);
    play_modes_[static_cast<size_t>(i)] = &r;
    lockable_.push_back(&r);
  }
  // The count field sits beside the third play radio and is not in lockable_; UpdateModeFields
  // enables it only while that radio is checked.
  play_count_ = &Add<MEdit>(MacroId::kPlayCount, Rect{1004, 128, 1080, 160}, TextId::kNone, nullptr, Route::kEveryKind);
  play_count_->SetNumberOnly(true);
  // Three digits; SaveMacroSettings still passes the value through ClampPlayTimes.
  play_count_->SetLimitText(3);
  play_count_->SetImage(u"img_edit.png", 4);

  AddArea<MText>(MacroId::kDelayLabel, Rect{840, 190, 1080, 220}, text::kDelayModeLabel);
  for (int i = 0; i < 3; ++i) {
    auto& r = Add<CRadioButton>(IdAt(MacroId::kDelayModeFirst, i), Rect{840, 226 + i * 36, i == 2 ? 1000 : 1080, 258 + i * 36},
                                TextAt(text::kDelayModeFirst, i));
    r.SetGroup(u"IDC_MACRO_DELAY");
    r.SetCheck(i == 1);
    delay_modes_[static_cast<size_t>(i)] = &r;
    lockable_.push_back(&r);
  }
  fixed_delay_ = &Add<MEdit>(MacroId::kFixedDelay, Rect{1004, 298, 1080, 330}, TextId::kNone, nullptr, Route::kEveryKind);
  fixed_delay_->SetNumberOnly(true);
  // Five digits; ClampEditedDelay bounds the delay that is stored.
  fixed_delay_->SetLimitText(5);
  fixed_delay_->SetImage(u"img_edit.png", 4);

  AddArea<MText>(MacroId::kEditorLabel, Rect{660, 360, 1080, 390}, text::kEditEventLabel);
  kind_ = &Add<MComboBox>(MacroId::kEventKind, Rect{660, 400, 820, 432});
  lockable_.push_back(kind_);
  value_ = &Add<MEdit>(MacroId::kEventValue, Rect{840, 400, 1080, 432}, TextId::kNone, nullptr, Route::kEveryKind);
  value_->SetImage(u"img_edit.png", 4);
  lockable_.push_back(value_);
  // The button combo shares the value field's rectangle; SetEditorKind shows one or the other.
  button_ = &Add<MComboBox>(MacroId::kEventButton, Rect{840, 400, 1080, 432});
  // Each item carries the button bits that ApplyEditor stores as the event value.
  for (const MacroButton& b : kMacroButtons) button_->AddItem(b.name, b.bits);
  button_->SetVisible(false);
  lockable_.push_back(button_);
  button(MacroId::kEventApply, Rect{660, 446, 820, 482}, text::kApplyEvent);
  // ApplyTexts must run before ShowEditor, because it fills the kind combo whose data ShowEditor
  // reads.
  ApplyTexts();
  UpdateModeFields();
  ShowEditor();
}

void MacroPage::ApplyTexts() {
  Page::ApplyTexts();
  if (record_) record_->SetTitle(LanText(recording_ ? text::kStopRecord : text::kRecord));
  if (kind_) {
    // The chosen kind is read before the items are rebuilt; with nothing chosen yet (data 0 or
    // less), delay is selected.
    const int kind = static_cast<int>(kind_->GetCurData());
    kind_->DeleteAllItems();
    kind_->AddItem(LanText(text::kMouseButtons), kKindMouse);
    kind_->AddItem(LanText(text::kInsertKeyPress), kKindKey);
    kind_->AddItem(LanText(text::kInsertDelay), kKindDelay);
    kind_->SelectData(kind > 0 ? kind : kKindDelay);
  }
}

MControl* MacroPage::Control(MacroId id) const {
  return host_.Window().FindControl(static_cast<int>(id));
}

// Any first id other than the play group's gives the delay radios.
const std::array<CRadioButton*, 3>& MacroPage::Radios(MacroId first) const {
  return first == MacroId::kPlayModeFirst ? play_modes_ : delay_modes_;
}

int MacroPage::CheckedRadio(MacroId first) const {
  const std::array<CRadioButton*, 3>& radios = Radios(first);
  for (int i = 0; i < 3; ++i) {
    if (CRadioButton* r = radios[static_cast<size_t>(i)]; r && r->GetCheck()) return i;
  }
  // With no radio checked, the first counts as checked.
  return 0;
}

int64_t MacroPage::TickMs() { return clock_->NowMs(); }

// --- Control events -------------------------------------------------------------

int MacroPage::OnControl(int id, int kind, WParam w, LParam l) {
  const MacroId which = static_cast<MacroId>(id);
  switch (which) {
    case MacroId::kMacros:
      if (kind == msg::kClick) {
        ShowMacro(SelectedMacro());
        return 1;
      }
      if (kind == msg::kEditLeft) {
        // When an in-place edit ends, w is the line index, and that line's item data is the id of
        // the macro to rename.
        const int index = static_cast<int>(w);
        RenameMacro(static_cast<int>(macros_->GetItemData(index)), macros_->GetEditText());
        return 1;
      }
      if (kind == msg::kContextMenu) {
        // The right click selected the line: the page shows what the menu acts on.
        if (SelectedMacro() != shown_macro_) ShowMacro(SelectedMacro());
        OpenMacroMenu(UnpackPoint(l));
        return 1;
      }
      return 0;
    case MacroId::kEvents:
      if (kind == msg::kClick) {
        ShowEditor();
        return 1;
      }
      if (kind == msg::kEditEntered) {
        // The in-place edit of a key line takes the next key pressed.
        RecordItem item;
        // Any earlier capture is ended first, so a key captured for another line is not applied to
        // this one.
        capture_ = Capture::kNone;
        translator_.reset();
        captured_key_ = 0;
        captured_name_.clear();
        // Only key lines take a captured key; delay lines are read as typed text in EndListEdit.
        if (events_->GetItem(static_cast<int>(w), &item) && (item.type == kTypeKeyDown || item.type == kTypeKeyUp)) {
          translator_.emplace();
          capture_ = Capture::kListKey;
          // Registration is tried once more when the first call fails.
          if (!RegisterRawKeyboard(&host_.Window())) RegisterRawKeyboard(&host_.Window());
        }
        return 1;
      }
      if (kind == msg::kEditLeft) {
        EndListEdit(static_cast<int>(w));
        return 1;
      }
      return 0;
    case MacroId::kPlayCount:
    case MacroId::kFixedDelay:
      if (kind == msg::kEditLeft || kind == msg::kClick) {
        SaveMacroSettings();
        return 1;
      }
      // Typing and focus entry are taken without storing; the value is saved only on leaving the
      // field or on Enter.
      return kind == msg::kTextChanged || kind == msg::kEditEntered;
    case MacroId::kEventValue:
      if (kind == msg::kEditEntered) {
        // Capture starts only when the key kind is chosen and an event line is selected.
        if (static_cast<int>(kind_->GetCurData()) == kKindKey && events_->GetSelectEvent() >= 0) {
          captured_key_ = 0;
          captured_name_.clear();
          translator_.emplace();
          capture_ = Capture::kEditorKey;
          if (!RegisterRawKeyboard(&host_.Window())) RegisterRawKeyboard(&host_.Window());
        }
        return 1;
      }
      if (kind == msg::kEditLeft) {
        const int editor_kind = static_cast<int>(kind_->GetCurData());
        if (capture_ == Capture::kEditorKey) {
          capture_ = Capture::kNone;
          translator_.reset();
          // Leaving without a key press applies nothing.
          if (captured_key_ != 0) ApplyEditor(kKindKey);
        } else if (editor_kind == kKindDelay) {
          ApplyEditor(kKindDelay);
        }
        return 1;
      }
      if (kind == msg::kClick) {  // Enter
        if (static_cast<int>(kind_->GetCurData()) == kKindDelay) ApplyEditor(kKindDelay);
        return 1;
      }
      return kind == msg::kTextChanged;
    default:
      break;
  }
  // From here on only clicks are handled; every other kind is left to the caller.
  if (kind != msg::kClick) return 0;
  // For either radio group, field enabling follows the new check and the mode is stored at once.
  if (id >= static_cast<int>(MacroId::kPlayModeFirst) && id < static_cast<int>(MacroId::kPlayModeFirst) + 3) {
    UpdateModeFields();
    SaveMacroSettings();
    return 1;
  }
  if (id >= static_cast<int>(MacroId::kDelayModeFirst) && id < static_cast<int>(MacroId::kDelayModeFirst) + 3) {
    UpdateModeFields();
    SaveMacroSettings();
    return 1;
  }
  switch (which) {
    case MacroId::kAddMacro:
      AddMacro();
      return 1;
    case MacroId::kDeleteMacro:
      DeleteMacro();
      return 1;
    case MacroId::kRecord:
      ToggleRecording();
      return 1;
    case MacroId::kInsert:
      OpenInsertMenu();
      return 1;
    case MacroId::kMoveUp:
    case MacroId::kMoveDown:
    case MacroId::kMoveTop:
    case MacroId::kMoveBottom:
      MoveEvent(which);
      return 1;
    case MacroId::kEventDelete:
      DeleteEvent();
      return 1;
    case MacroId::kClearEvents:
      // As deleting a macro, emptying one asks first.
      if (events_->GetItemCount() == 0 ||
          host_.MessageBox(LanText(text::kClearEventsAsk), LanText(text::kClearEvents), 4) !=
              Answer::kYes) {
        return 1;
      }
      events_->DeleteAllItems();
      SaveMacroEvents();
      ShowEditor();
      return 1;
    case MacroId::kEventKind:
      SetEditorKind(static_cast<int>(kind_->GetCurData()));
      return 1;
    case MacroId::kEventButton:
      return 1;  // applied with the apply button
    case MacroId::kEventApply:
      ApplyEditor(static_cast<int>(kind_->GetCurData()));
      return 1;
    default:
      // Clicks on any other control are taken without action.
      return 1;
  }
}

// --- The macro list -----------------------------------------------------------------

int MacroPage::SelectedMacro() const {
  if (!macros_) return 0;
  const int64_t id = macros_->GetCurData();
  // Item data of 0 or less, or no list at all, means no macro.
  return id > 0 ? static_cast<int>(id) : 0;
}

void MacroPage::Refresh() {
  // The list work is handed to the host's UI-thread runner instead of being done here.
  host_.RunOnUiThread([this] { DoRefresh(); });
}

void MacroPage::DoRefresh() {
  if (!macros_) return;
  // A refresh reloads the record list: during a recording it waits for its end.
  if (recording_) {
    refresh_pending_ = true;
    return;
  }
  // The selected macro and event line are remembered before both lists are emptied.
  const int keep = SelectedMacro();
  const int keep_event = events_->GetSelectEvent();
  macros_->DeleteAllItems();
  events_->DeleteAllItems();
  shown_macro_ = 0;
  std::vector<MacroRecord> list;
  host_.Db().ListMacros(list);
  for (const MacroRecord& m : list) macros_->AddString(MacroDisplayName(m.name), m.macro_id);
  // The kept macro is selected again if it still exists; otherwise the first macro is, and none
  // when the list is empty.
  if (!(keep > 0 && macros_->SelectData(keep)) && macros_->GetCount() > 0) macros_->SetCurSel(0);
  ShowMacro(SelectedMacro());
  // The same macro again: its selected line stays selected.
  if (keep > 0 && SelectedMacro() == keep && keep_event >= 0 && events_->SetSelectItem(keep_event)) ShowEditor();
}

void MacroPage::ShowMacro(int macro_id) {
  // A running recording is stopped first, and ToggleRecording saves its lines to the macro still
  // in shown_macro_ before that id changes below.
  if (recording_) ToggleRecording();
  capture_ = Capture::kNone;
  translator_.reset();
  events_->DeleteAllItems();
  shown_macro_ = 0;
  MacroRecord m;
  if (macro_id > 0 && host_.Db().GetMacro(macro_id, m)) {
    shown_macro_ = macro_id;
    // A delay_type of 0 or 2 picks radio 0 or 2; any other value picks the second radio.
    const int delay_radio = m.delay_type == 0 ? 0 : m.delay_type == 2 ? 2 : 1;
    if (CRadioButton* r = delay_modes_[static_cast<size_t>(delay_radio)]) r->SetCheck(true);
    // A zero or negative delay leaves the field empty.
    fixed_delay_->SetTitle(m.delay_time > 0 ? ToU16(m.delay_time) : u"");
    // A play_type of 1 picks the first play radio and 2 the second; anything else picks the third,
    // the one with the count.
    const int play_radio = m.play_type == 1 ? 0 : m.play_type == 2 ? 1 : 2;
    if (CRadioButton* r = play_modes_[static_cast<size_t>(play_radio)]) r->SetCheck(true);
    play_count_->SetTitle(ToU16(m.play_times));
    std::vector<MacroEvent> list;
    host_.Db().ListMacroEvents(macro_id, list);
    // Stamps are 32-bit tick counts; the database keeps them as signed numbers.
    for (const MacroEvent& e : list) events_->AddString(e.desc, e.type, e.value, static_cast<uint32_t>(e.delay_time));
  } else {
    fixed_delay_->SetTitle(u"");
    play_count_->SetTitle(u"");
  }
  UpdateModeFields();
  ShowEditor();
}

void MacroPage::UpdateModeFields() {
  const bool have = shown_macro_ > 0;
  // While recording only the record button works; without a macro only the
  // macro list and the new-macro button (the record button says why).
  for (MControl* c : lockable_) {
    // The macro list and the new-macro button stay usable with no macro shown, but not while
    // recording.
    const bool macro_free = c == macros_ || c->GetID() == static_cast<int>(MacroId::kAddMacro);
    c->SetEnabled(!recording_ && (have || macro_free));
  }
  // The count and fixed-delay fields follow the third radio of their group.
  play_count_->SetEnabled(have && !recording_ && CheckedRadio(MacroId::kPlayModeFirst) == 2);
  fixed_delay_->SetEnabled(have && !recording_ && CheckedRadio(MacroId::kDelayModeFirst) == 2);
}

void MacroPage::SaveMacroEvents() {
  if (shown_macro_ <= 0) return;
  std::vector<MacroEvent> list;
  const std::vector<RecordItem> items = events_->GetRecordItems();
  list.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    MacroEvent e;
    e.macro_id = shown_macro_;
    e.type = items[i].type;
    // record_index is the line's position, so the stored order follows the list.
    e.record_index = static_cast<int>(i);
    e.desc = items[i].text;
    e.value = items[i].value;
    // The unsigned 32-bit stamp is stored as a signed int, and ShowMacro casts it back.
    e.delay_time = static_cast<int>(static_cast<uint32_t>(items[i].stamp));
    list.push_back(std::move(e));
  }
  std::vector<MacroEvent> before;
  // The old events are read before the replace, for the comparison below.
  host_.Db().ListMacroEvents(shown_macro_, before);
  if (!host_.Db().ReplaceMacroEvents(shown_macro_, list)) {
    host_.StoreFailed(host_.Db().path());
    return;
  }
  // Only what the mouse plays matters to it: the kinds, keys and delays.
  const bool changed = !std::equal(before.begin(), before.end(), list.begin(), list.end(),
                                   [](const MacroEvent& a, const MacroEvent& b) {
                                     return a.type == b.type && a.value == b.value;
                                   });
  // Comparing both ranges also compares their lengths, so adding or removing a line counts as a
  // change, while edits of text or stamps alone do not resend; for example, moving a delay above a
  // key-down line changes the types at two positions and resends.
  if (changed) SendToButtons();
}

void MacroPage::SendToButtons() {
  // The mouse keeps its own copy of a macro a button plays: an edited macro
  // is sent again, with the key table (its play mode is there).
  std::vector<KeyAssignment> keys;
  // Only the current profile's assignments are scanned, and only those on fn layer 0.
  host_.Db().ListKeyAssignments(host_.Device().current_profile(), keys);
  for (const KeyAssignment& k : keys) {
    if (k.fn_layer != 0 || k.macro_type != kKeyMacro || k.macro_value != shown_macro_) continue;
    // One write task is queued for each button that plays the shown macro, naming the button's key
    // code and the macro.
    DeviceTask task = MakeTask(TaskId::kWriteKeyFunctions);
    task.profile = host_.Device().current_profile();
    task.model = host_.Device().current_type();
    task.key_slot = k.key_code;
    task.macro_id = shown_macro_;
    host_.Device().Queue(task);
  }
}

void MacroPage::SaveMacroSettings() {
  if (shown_macro_ <= 0) return;
  MacroRecord m;
  if (!host_.Db().GetMacro(shown_macro_, m)) return;
  // kMacroPlayTypes maps the checked radio (0..2) to the stored play type.
  const int play = CheckedRadio(MacroId::kPlayModeFirst);
  m.play_type = kMacroPlayTypes[play];
  // The count is read only with the third radio; otherwise the stored count stays.
  if (play == 2) {
    // An empty box counts as one play; the mouse keeps the count in one byte.
    const std::u16string text = play_count_->GetTitle();
    // A typed 0 or 999 passes through ClampPlayTimes, and the clamped number is written back to
    // the field.
    m.play_times = text.empty() ? 1 : ClampPlayTimes(ParseDecimal(text));
    play_count_->SetTitle(ToU16(m.play_times));
  }
  // The checked delay radio's index is stored directly as the delay type.
  m.delay_type = CheckedRadio(MacroId::kDelayModeFirst);
  if (m.delay_type == 2) {
    const std::u16string text = fixed_delay_->GetTitle();
    // An empty field stores kDefaultFixedDelay.
    m.delay_time = text.empty() ? kDefaultFixedDelay : ClampEditedDelay(ParseDecimal(text));
    fixed_delay_->SetTitle(m.delay_time > 0 ? ToU16(m.delay_time) : u"");
  }
  MacroRecord before;
  // These are the stored values before the update, used to decide whether to resend.
  host_.Db().GetMacro(shown_macro_, before);
  if (!host_.Db().UpdateMacro(shown_macro_, m)) {
    host_.StoreFailed(host_.Db().path());
    return;
  }
  // Only a change of play mode or count resends; delay settings do not reach the buttons here.
  if (before.play_type != m.play_type || before.play_times != m.play_times) SendToButtons();
}

void MacroPage::AddMacro() {
  std::vector<MacroRecord> list;
  host_.Db().ListMacros(list);
  // The new name is picked against the existing macros.
  const std::u16string name = NewMacroName(list);
  const int id = host_.Db().CreateMacro(name);
  // An id of 0 or less means the create failed, and nothing is added to the list.
  if (id <= 0) {
    host_.StoreFailed(host_.Db().path());
    return;
  }
  // The new macro is appended and shown without a full refresh.
  macros_->AddString(MacroDisplayName(name), id);
  macros_->SelectData(id);
  ShowMacro(id);
  MacrosChanged();
}

void MacroPage::DeleteMacro() {
  const int id = SelectedMacro();
  if (id <= 0) return;
  // A button that plays the macro would keep a function naming nothing.
  std::vector<ProfileRecord> profiles;
  host_.Db().ListProfiles(profiles);
  for (const ProfileRecord& p : profiles) {
    std::vector<KeyAssignment> keys;
    host_.Db().ListKeyAssignments(p.profile, keys);
    for (const KeyAssignment& k : keys) {
      // Any profile and any fn layer count; the delete is refused with a notice before the
      // question is asked.
      if (k.macro_type == kKeyMacro && k.macro_value == id) {
        host_.MessageBox(LanText(text::kMacroInUse), LanText(text::kDeleteMacro), kMessageBoxOk);
        return;
      }
    }
  }
  if (host_.MessageBox(LanText(text::kDeleteMacroAsk), LanText(text::kDeleteMacro), kMessageBoxYesNo) != Answer::kYes) {
    return;
  }
  if (!host_.Db().DeleteMacro(id)) {
    host_.StoreFailed(host_.Db().path());
    return;
  }
  const int index = macros_->GetCurSel();
  macros_->DeleteItem(index);
  // The line now at the same position is selected: deleting the last of three (index 2) selects
  // index 1, and an empty list selects nothing.
  if (macros_->GetCount() > 0) macros_->SetCurSel(std::min(index, macros_->GetCount() - 1));
  ShowMacro(SelectedMacro());
  MacrosChanged();
}

void MacroPage::RenameMacro(int macro_id, const std::u16string& name) {
  if (macro_id <= 0) return;
  // A name with a problem is refused without a message, and the list line is reset to the stored
  // name.
  if (!MacroNameProblem(name).empty()) {
    // The list shows the name the macro keeps.
    MacroRecord m;
    const int index = macros_->FindData(macro_id);
    if (index >= 0 && host_.Db().GetMacro(macro_id, m)) macros_->SetItemText(index, MacroDisplayName(m.name));
    return;
  }
  if (!host_.Db().RenameMacro(macro_id, name)) {
    host_.StoreFailed(host_.Db().path());
    return;
  }
  const int index = macros_->FindData(macro_id);
  if (index >= 0) macros_->SetItemText(index, MacroDisplayName(name));
  // Macros belong to every profile: the buttons that play this one show its
  // new name in each of them.
  std::vector<ProfileRecord> profiles;
  host_.Db().ListProfiles(profiles);
  for (const ProfileRecord& p : profiles) {
    std::vector<KeyAssignment> keys;
    host_.Db().ListKeyAssignments(p.profile, keys);
    for (const KeyAssignment& k : keys) {
      if (k.macro_type == kKeyMacro && k.macro_value == macro_id) {
        // Only the description changes; the function still plays the macro by id.
        host_.Db().SetKeyDescription(p.profile, k.key_code, name);
      }
    }
  }
  MacrosChanged();
}

void MacroPage::MacrosChanged() {
  // Nothing happens when no callback is set.
  if (on_macros_changed) on_macros_changed();
}

// --- Exchange files -------------------------------------------------------------------

void MacroPage::OpenMacroMenu(Point screen_point) {
  MenuWnd menu(&host_.Window());
  // If the menu cannot be created, nothing is shown.
  if (!menu.Create(&host_.Window(), screen_point, kMsgMacroMenu, 0)) return;
  const bool selected = SelectedMacro() > 0;
  menu.AddMenu(LanText(text::kImport), kCmdImportMacro);
  // Exporting one macro needs a selected macro, and exporting all needs at least one macro in the
  // list.
  menu.AddMenu(LanText(text::kExport), kCmdExportMacro, selected);
  menu.AddMenu(LanText(text::kImportMacros), kCmdImportMacros);
  menu.AddMenu(LanText(text::kExportAllMacros), kCmdExportAllMacros, macros_->GetCount() > 0);
  menu.Show();
}

void MacroPage::RunMacroCommand(int command) {
  const FileFilter filter{u"Macro (*.xml)", u"*.xml"};
  FileDialogs& files = CurrentFileDialogs();
  SettingsDb& db = host_.Db();
  switch (command) {
    case kCmdImportMacro:
    case kCmdImportMacros: {
      const TextId title = command == kCmdImportMacro ? text::kImport : text::kImportMacros;
      const std::u16string path = files.OpenFile(&host_.Window(), LanText(title), filter);
      // An empty path ends the command.
      if (path.empty()) return;
      // Either layout is read, whichever command chose the file.
      const MacroExchangeResult r = ImportMacroFile(db, std::filesystem::path(ToUtf8(path)));
      // Which values were skipped, for whoever looks into the log.
      for (const std::string& note : r.notes) LogWarn("macro import of " + ToUtf8(path) + ": skipped " + note);
      // A refused import shows the file's title and the reason, and the list is left as it was.
      if (!r) {
        host_.MessageBox(LanText(text::kMacroImportFailed) + u"\n" + FileTitleOf(path) + u": " + FromUtf8(r.refused),
                         LanText(title), kMessageBoxOk);
        return;
      }
      // Imported macros are appended; an id without a stored macro is skipped.
      for (int id : r.macro_ids) {
        MacroRecord m;
        if (db.GetMacro(id, m)) macros_->AddString(MacroDisplayName(m.name), id);
      }
      // The first imported macro is selected and shown.
      if (!r.macro_ids.empty() && macros_->SelectData(r.macro_ids.front())) ShowMacro(r.macro_ids.front());
      MacrosChanged();
      if (r.skipped() > 0) {
        // How many, here; which ones, in the log.
        std::u16string said = LanText(text::kMacroValuesSkipped);
        // The first {0} in the text becomes the skipped count; a text without it is shown as it
        // is.
        if (const size_t at = said.find(u"{0}"); at != std::u16string::npos) said.replace(at, 3, ToU16(r.skipped()));
        host_.MessageBox(said, LanText(title), kMessageBoxOk);
      }
      return;
    }
    case kCmdExportMacro:
    case kCmdExportAllMacros: {
      const int id = SelectedMacro();
      if (command == kCmdExportMacro && id <= 0) return;
      if (command == kCmdExportAllMacros && macros_->GetCount() == 0) return;
      MacroRecord m;
      std::u16string suggested = u"macros.xml";
      if (command == kCmdExportMacro && db.GetMacro(id, m)) {
        // For example, a macro named a/b is suggested as a_b.xml, and an empty name gives
        // macro.xml.
        suggested = m.name.empty() ? u"macro" : m.name;
        std::replace(suggested.begin(), suggested.end(), u'/', u'_');  // a name, not a path
        suggested += u".xml";
      }
      const TextId title = command == kCmdExportMacro ? text::kExport : text::kExportAllMacros;
      const std::u16string path = files.SaveFile(&host_.Window(), LanText(title), filter, suggested);
      if (path.empty()) return;
      const std::filesystem::path file(ToUtf8(path));
      const MacroExchangeResult r = command == kCmdExportMacro ? ExportMacro(db, id, file) : ExportAllMacros(db, file);
      if (!r) {
        host_.MessageBox(LanText(text::kMacroExportFailed) + u"\n" + FileText(file) + u": " + FromUtf8(r.refused),
                         LanText(title), kMessageBoxOk);
      }
      return;
    }
    default:
      return;
  }
}

// For both menus, the chosen command arrives in l.
int MacroPage::OnMacroMessage(unsigned message, WParam, LParam l) {
  switch (message) {
    case kMsgMacroMenu:
      RunMacroCommand(static_cast<int>(l));
      return 1;
    case kMsgInsertMenu:
      InsertEvents(static_cast<int>(l));
      return 1;
    default:
      return 0;
  }
}

// --- Event operations -----------------------------------------------------------------

int MacroPage::PartnerOf(int index) const {
  RecordItem item;
  if (!events_->GetItem(index, &item) || !IsPairType(item.type)) return -1;
  // The partner type is one more for a down line and one less for an up line.
  const int partner_type = IsDown(item.type) ? item.type + 1 : item.type - 1;
  const int count = events_->GetItemCount();
  // The nearest line with the same stamp and the other half's type: after a
  // down event, before an up event.
  const int step = IsDown(item.type) ? 1 : -1;
  for (int i = index + step; i >= 0 && i < count; i += step) {
    RecordItem other;
    if (events_->GetItem(i, &other) && other.stamp == item.stamp && other.type == partner_type) return i;
  }
  // Recorded lines each have their own stamp: then the nearest other half of
  // the same key or button is the partner, unless that key goes the same way
  // again first (auto-repeat).
  for (int i = index + step; i >= 0 && i < count; i += step) {
    RecordItem other;
    if (!events_->GetItem(i, &other) || other.value != item.value) continue;
    if (other.type == partner_type) return i;
    if (other.type == item.type) break;
  }
  return -1;
}

int64_t MacroPage::FreeStamp(int64_t wanted, int span) const {
  // Works on 32-bit wrapped tick values and returns the first t whose block t..t+span is wholly
  // unused.
  int64_t t = static_cast<uint32_t>(wanted);
  // Each try moves past the whole checked block: for span 2 and wanted 1000 with 1001 in use, the
  // next try starts at 1003; after 1000 tries the last t is returned as it is.
  for (int tries = 0; tries < 1000; ++tries, t = static_cast<uint32_t>(t + span + 1)) {
    bool used = false;
    for (int i = 0; i <= span && !used; ++i) used = !events_->FindStamp(static_cast<uint32_t>(t + i)).empty();
    if (!used) break;
  }
  return t;
}

void MacroPage::MoveEvent(MacroId how) {
  const int s = events_->GetSelectEvent();
  const int count = events_->GetItemCount();
  // Nothing moves without a shown macro and a selected line.
  if (shown_macro_ <= 0 || s < 0) return;
  switch (how) {
    case MacroId::kMoveUp:
      if (s > 0) events_->SwapItem(s, s - 1);
      break;
    case MacroId::kMoveDown:
      if (s + 1 < count) events_->SwapItem(s, s + 1);
      break;
    case MacroId::kMoveTop:
      events_->MoveTop(s);
      break;
    // kMoveBottom, and any other id, moves the line to the bottom.
    default:
      events_->MoveBottom(s);
      break;
  }
  // The list is saved even when nothing moved; SaveMacroEvents then finds no change and sends
  // nothing.
  SaveMacroEvents();
}

void MacroPage::DeleteEvent() {
  const int s = events_->GetSelectEvent();
  if (shown_macro_ <= 0 || s < 0) return;
  // A key or button goes with its other half: a down event left alone would
  // keep the key held when the mouse plays the macro.
  const int partner = PartnerOf(s);
  // The higher index goes first so the lower one still names the same line: s 3 with partner 5
  // deletes 5, then 3; with partner 1 it deletes 3, then 1.
  if (partner > s) events_->DeleteItem(partner);
  events_->DeleteItem(s);
  if (partner >= 0 && partner < s) events_->DeleteItem(partner);
  SaveMacroEvents();
  ShowEditor();
}

void MacroPage::EndListEdit(int index) {
  // Whether a list-key capture was running is read before the capture state is cleared.
  const bool key = capture_ == Capture::kListKey;
  capture_ = Capture::kNone;
  translator_.reset();
  RecordItem item;
  if (shown_macro_ <= 0 || !events_->GetItem(index, &item)) return;
  events_->SetSelectItem(index);
  if (item.type == kTypeDelay) {
    const std::u16string typed = events_->GetEditText();
    // An empty edit keeps the stored delay.
    if (typed.empty()) return;
    // The typed delay goes through the editor field and ApplyEditor, the same path as an edit in
    // that field.
    value_->SetTitle(ToU16(ClampEditedDelay(ParseDecimal(typed))));
    ApplyEditor(kKindDelay);
  } else if (key && captured_key_ != 0) {
    ApplyEditor(kKindKey);
  }
  ShowEditor();
}

void MacroPage::ShowEditor() {
  if (!kind_) return;
  RecordItem item;
  const int s = events_->GetSelectEvent();
  const bool have = shown_macro_ > 0 && s >= 0 && events_->GetItem(s, &item);
  // Without a selected line, the combo's current kind stays.
  int kind = static_cast<int>(kind_->GetCurData());
  if (have) {
    // The line type picks the kind (delay, key or mouse); any other type keeps the combo's kind.
    kind = item.type == kTypeDelay ? kKindDelay : (item.type == kTypeKeyDown || item.type == kTypeKeyUp) ? kKindKey
           : (item.type == kTypeButtonDown || item.type == kTypeButtonUp)                            ? kKindMouse
                                                                                                     : kind;
    kind_->SelectData(kind);
  }
  SetEditorKind(kind);
  if (have) {
    if (item.type == kTypeDelay) value_->SetTitle(ToU16(item.value));
    if (item.type == kTypeKeyDown || item.type == kTypeKeyUp) value_->SetTitle(KeyName(item.value));
    // For a mouse line, the button item whose data equals the event value is selected.
    if (item.type == kTypeButtonDown || item.type == kTypeButtonUp) button_->SelectData(item.value);
  } else {
    value_->SetTitle(u"");
  }
}

void MacroPage::SetEditorKind(int kind) {
  const bool mouse = kind == kKindMouse;
  value_->SetVisible(!mouse);
  button_->SetVisible(mouse);
  // The key field shows the captured key; typing does not change it.
  value_->SetReadOnly(kind == kKindKey);
  // Delays take digits only, up to five; other kinds get a limit of 0.
  value_->SetNumberOnly(kind == kKindDelay);
  value_->SetLimitText(kind == kKindDelay ? 5 : 0);
  if (kind == kKindKey) value_->SetHint(LanText(text::kPressAKey));
  else value_->SetHint(u"");
}

void MacroPage::ApplyEditor(int kind) {
  const int s = events_->GetSelectEvent();
  RecordItem item;
  // A shown macro and a selected, readable line are required.
  if (shown_macro_ <= 0 || s < 0 || !events_->GetItem(s, &item)) return;
  if (kind == kKindDelay) {
    // A delay is applied only to a delay line; the typed value is clamped and written back.
    if (item.type != kTypeDelay) return;
    const int ms = ClampEditedDelay(ParseDecimal(value_->GetTitle()));
    value_->SetTitle(ToU16(ms));
    // The line keeps its stamp, so pairing by stamp elsewhere is unchanged.
    events_->SetItem(s, RecordItem{DelayEventText(ms), kTypeDelay, ms, item.stamp});
    SaveMacroEvents();
    return;
  }
  // Key and mouse values apply only to a down or up line.
  if (!IsPairType(item.type)) return;
  // A key or mouse button replaces both halves of the selected pair.
  std::u16string name;
  int value = 0;
  int down_type = 0;
  if (kind == kKindKey) {
    // With no captured key, nothing is applied.
    if (captured_key_ == 0) return;
    name = captured_name_;
    value = captured_key_;
    down_type = kTypeKeyDown;
  } else if (kind == kKindMouse) {
    const int64_t bits = button_->GetCurData();
    if (bits <= 0) return;
    name = MacroButtonName(static_cast<int>(bits));
    value = static_cast<int>(bits);
    down_type = kTypeButtonDown;
  } else {
    return;
  }
  const int partner = PartnerOf(s);
  // Both halves are rewritten, each keeping its stamp and its down or up role, while the type
  // follows the chosen kind, so a key pair can become a button pair. For example, a key down and
  // up with button bits 1 become a button down (4) and up (5) with value 1. A missing partner (-1)
  // is skipped.
  for (int i : {s, partner}) {
    RecordItem line;
    if (i < 0 || !events_->GetItem(i, &line)) continue;
    const bool down = IsDown(line.type);
    events_->SetItem(i, RecordItem{down ? DownEventText(name) : UpEventText(name), down ? down_type : down_type + 1,
                                   value, line.stamp});
  }
  SaveMacroEvents();
}

// --- Inserting ------------------------------------------------------------------------

bool MacroPage::OpenInsertMenu() {
  if (shown_macro_ <= 0) return false;
  // A count of kInsertLimit or more refuses the menu with a notice.
  if (events_->GetItemCount() > kInsertLimit - 1) {
    host_.MessageBox(LanText(text::kMacroTooLong), LanText(text::kMacroTooLongTitle), kMessageBoxOk);
    return false;
  }
  MControl* insert = Control(MacroId::kInsert);
  if (!insert) return false;
  MDialog& window = host_.Window();
  const Rect r = window.ClientToScreen(insert->GetClientRect());
  MenuWnd menu(&window);
  // The menu opens 140 above the insert button's top-left corner.
  if (!menu.Create(&window, Point{r.left, r.top - 140}, kMsgInsertMenu, 170)) return false;
  const std::pair<TextId, int> items[] = {
      {text::kInsertLeftClick, kCmdInsertLeftClick},
      {TextAt(text::kInsertLeftClick, 1), kCmdInsertMiddleClick},
      {TextAt(text::kInsertLeftClick, 2), kCmdInsertRightClick},
      {text::kInsertKeyPress, kCmdInsertKey},
      {text::kInsertDelay, kCmdInsertDelay},
  };
  for (auto [t, id] : items) menu.AddMenu(LanText(t), id);
  return menu.Show();
}

void MacroPage::InsertEvents(int command) {
  if (shown_macro_ <= 0 || recording_) return;
  // The menu may have been chosen after the list filled up some other way.
  if (events_->GetItemCount() >= kInsertLimit) return;
  const int s = events_->GetSelectEvent();
  std::u16string name;
  int value = 0;
  int down = 0;
  switch (command) {
    case kCmdInsertLeftClick:
    case kCmdInsertMiddleClick:
    case kCmdInsertRightClick:
      // A left click stores button bits 1, a middle click 4 and a right click 2.
      value = command == kCmdInsertLeftClick ? 1 : command == kCmdInsertMiddleClick ? 4 : 2;
      name = MacroButtonName(value);
      down = kTypeButtonDown;
      break;
    case kCmdInsertKey:
      // The key dialog returns the key and fills in name; a key of 0 inserts nothing below.
      value = RecordEditDlg::CaptureKey(&host_.Window(), &name);
      down = kTypeKeyDown;
      break;
    case kCmdInsertDelay: {
      // A delay on its own needs only one free stamp.
      const int64_t t = FreeStamp(static_cast<uint32_t>(TickMs()), 0);
      events_->InsertString(s, DelayEventText(kDefaultFixedDelay), kTypeDelay, kDefaultFixedDelay, t);
      break;
    }
    default:
      break;
  }
  if (down != 0 && value != 0) {
    // The pair shares one stamp, so that the editor changes both halves together.
    const int64_t t = FreeStamp(static_cast<uint32_t>(TickMs()), 2);
    // Four lines go in: down, delay, up, delay. Down and up share t, and the delays take t+1 and
    // t+2, which FreeStamp with span 2 kept free; for example, t 5000 gives stamps 5000, 5001,
    // 5000 and 5002.
    const RecordItem group[] = {
        {DownEventText(name), down, value, t},
        {DelayEventText(kDefaultFixedDelay), kTypeDelay, kDefaultFixedDelay, t + 1},
        {UpEventText(name), down + 1, value, t},
        {DelayEventText(kDefaultFixedDelay), kTypeDelay, kDefaultFixedDelay, t + 2},
    };
    for (int i = 0; i < 4; ++i) {
      const RecordItem& e = group[i];
      // With a line selected, the four go right after it at s+1..s+4.
      events_->InsertString(s < 0 ? -1 : s + 1 + i, e.text, e.type, e.value, e.stamp);
    }
  }
  // The list is saved after every command, even when nothing was inserted.
  SaveMacroEvents();
}

// --- Recording --------------------------------------------------------------------------

void MacroPage::StopRecording() {
  // The stop is posted to the UI thread; a recording that has already stopped by then is left
  // alone.
  host_.RunOnUiThread([this] {
    if (recording_) ToggleRecording();
  });
}

void MacroPage::ToggleRecording() {
  // Starting a recording needs a shown macro.
  if (!recording_ && shown_macro_ <= 0) {
    host_.MessageBox(LanText(text::kSelectMacroFirst), LanText(text::kRecord), kMessageBoxOk);
    return;
  }
  if (recording_) {
    capture_ = Capture::kNone;
    translator_.reset();
    recording_ = false;
    // The pause after the last event, unless the recording is full.
    if (events_->GetItemCount() < kRecordLimit) {
      int trailing = 0;
      // For recorded delays, this is the time since the last key, bounded by kMaxRecordedDelay,
      // and none when no key came; for fixed delays it is the set delay, once any line exists.
      if (delay_mode_ == 1 && last_tick_ != 0) {
        trailing = static_cast<int>(std::clamp<int64_t>(TickMs() - last_tick_, 0, kMaxRecordedDelay));
      } else if (delay_mode_ == 2 && events_->GetItemCount() > 0) {
        trailing = fixed_delay_ms_;
      }
      // The stamp continues from the last recorded line.
      if (trailing > 0) events_->AddString(DelayEventText(trailing), kTypeDelay, trailing, ++stamp_);
    }
    SaveMacroEvents();
    record_->SetTitle(LanText(text::kRecord));
    record_->SetIcon(u"icon\\icon_rec.png");
    UpdateModeFields();
    // A refresh asked for during the recording runs now.
    if (refresh_pending_) {
      refresh_pending_ = false;
      DoRefresh();
    }
    return;
  }
  if (events_->GetItemCount() >= kRecordLimit) {
    host_.MessageBox(LanText(text::kRecordLimitReached), LanText(text::kMacroTooLongTitle), kMessageBoxOk);
    return;
  }
  capture_ = Capture::kNone;
  translator_.reset();
  // Stamps count up from the current tick, one per recorded line.
  stamp_ = static_cast<uint32_t>(TickMs());
  // The delay mode is taken once at the start; the radios are locked while recording.
  delay_mode_ = CheckedRadio(MacroId::kDelayModeFirst);
  // A value of 0 marks that no key has been recorded yet.
  last_tick_ = 0;
  fixed_delay_ms_ = 0;
  if (delay_mode_ == 2) {
    // An empty fixed delay is filled with the default, then clamped and written back before use.
    if (fixed_delay_->GetTitle().empty()) fixed_delay_->SetTitle(ToU16(kDefaultFixedDelay));
    fixed_delay_ms_ = ClampEditedDelay(ParseDecimal(fixed_delay_->GetTitle()));
    fixed_delay_->SetTitle(ToU16(fixed_delay_ms_));
  }
  // The chosen modes are stored before the first key arrives.
  SaveMacroSettings();
  capture_ = Capture::kRecording;
  translator_.emplace();
  if (!RegisterRawKeyboard(&host_.Window())) RegisterRawKeyboard(&host_.Window());
  recording_ = true;
  record_->SetTitle(LanText(text::kStopRecord));
  record_->SetIcon(u"icon\\icon_stop_rec.png");
  UpdateModeFields();
}

bool MacroPage::OnRawInput(LParam handle) {
  // When not capturing, the message is left to others.
  if (capture_ == Capture::kNone || !translator_) return false;
  RawKeyEvent raw;
  KeyEvent e;
  // While capturing, every raw key message is taken, even one that yields no event or no key name.
  if (!GetRawKeyEvent(handle, &raw) || !translator_->FromRawKey(raw, &e) || e.name.empty()) return true;
  if (capture_ == Capture::kRecording) {
    AddRecordedEvent(e);
  } else if (capture_ == Capture::kEditorKey) {
    captured_key_ = e.key;
    captured_name_ = e.name;
    value_->SetTitle(e.name);
  } else if (capture_ == Capture::kListKey) {
    captured_key_ = e.key;
    captured_name_ = e.name;
    // The captured key shows in the line's in-place edit; EndListEdit applies it.
    events_->SetEditText(e.name);
  }
  return true;
}

bool MacroPage::AddRecordedItem(const std::u16string& text, int type, int value) {
  // Each recorded line gets the next stamp, so recorded lines never share one.
  events_->AddString(text, type, value, ++stamp_);
  // Returns true while more lines fit; the line that reaches kRecordLimit is still added.
  return events_->GetEventCount() < kRecordLimit;
}

void MacroPage::StopForLimit() {
  // The recording stops and saves before the notice is shown.
  ToggleRecording();
  host_.MessageBox(LanText(text::kRecordLimitReached), LanText(text::kMacroTooLongTitle), kMessageBoxOk);
}

void MacroPage::AddRecordedEvent(const KeyEvent& e) {
  if (!recording_) return;
  const int type = e.released ? kTypeKeyUp : kTypeKeyDown;
  const int64_t now = TickMs();
  int delay = 0;
  if (delay_mode_ == 1) {
    // Example: with the last key at 1000 ms and this one at 1250, a 250 ms delay line goes in
    // before the key line.
    if (last_tick_ != 0) delay = static_cast<int>(std::clamp<int64_t>(now - last_tick_, 0, kMaxRecordedDelay));
    // Since 0 means no key yet, a tick of exactly 0 is stored as 1.
    last_tick_ = now != 0 ? now : 1;
  } else if (delay_mode_ == 2 && events_->GetItemCount() > 0) {
    delay = fixed_delay_ms_;
  }
  // A delay that fills the list stops the recording before the key line is added.
  if (delay > 0 && !AddRecordedItem(DelayEventText(delay), kTypeDelay, delay)) {
    StopForLimit();  // the key event would be one too many
    return;
  }
  const std::u16string text = type == kTypeKeyDown ? DownEventText(e.name) : UpEventText(e.name);
  if (!AddRecordedItem(text, type, e.key)) StopForLimit();
}

}  // namespace rodent
