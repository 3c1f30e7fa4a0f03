#pragma once
// The macro page: the macro list (156) with its buttons (157 new, 158 delete),
// the record list (166) of the selected macro's events with the event buttons
// (167 up, 168 down, 159 to top, 160 to bottom, 191 delete, 169 clear, 161
// insert), the record button (172), the play mode radios (174..176) with the
// count (178), the delay mode radios (181..183) with the fixed delay (184), and
// the event editor (186 kind, 187 key or delay field, 188 mouse button, 190
// apply).
//
// The record list holds the open macro's events; every operation that changes
// it stores the whole list at once, so the database always matches the list.
// Recording and the key captures take the key events of our windows (see
// ui/key_input.h) and run on the UI thread; a stop asked for from another
// thread is handed to the UI thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "pages/page.h"
#include "protocol/key_codes.h"

namespace rodent {

enum class MacroId : int {
  kMacros = 156,
  kAddMacro = 157,
  kDeleteMacro = 158,
  kMoveTop = 159,
  kMoveBottom = 160,
  kInsert = 161,
  kEvents = 166,
  kMoveUp = 167,
  kMoveDown = 168,
  kClearEvents = 169,
  kRecord = 172,
  kPlayLabel = 173,
  kPlayModeFirst = 174,  // 174..176
  kPlayCount = 178,
  kDelayLabel = 179,
  kDelayModeFirst = 181,  // 181..183
  kFixedDelay = 184,
  kEditorLabel = 185,
  kEventKind = 186,
  kEventValue = 187,
  kEventButton = 188,
  kEventApply = 190,
  kEventDelete = 191,
};
template <>
inline constexpr bool kControlIdEnum<MacroId> = true;

// Window messages of the macro page's popup menus.
inline constexpr unsigned kMsgMacroMenu = 1709;   // the macro list's context menu
inline constexpr unsigned kMsgInsertMenu = 1710;  // the insert menu

// Commands of the macro list's context menu.
inline constexpr int kCmdImportMacro = 101;
inline constexpr int kCmdExportMacro = 102;
inline constexpr int kCmdImportMacros = 105;
inline constexpr int kCmdExportAllMacros = 106;
// Commands of the insert menu.
inline constexpr int kCmdInsertLeftClick = 105;
inline constexpr int kCmdInsertMiddleClick = 106;
inline constexpr int kCmdInsertRightClick = 107;
inline constexpr int kCmdInsertKey = 101;
inline constexpr int kCmdInsertDelay = 103;

class MacroPage final : public Page {
 public:
  explicit MacroPage(PageHost& host);

  static constexpr int kPageId = 53;

  void Build(MTabLayout& layout) override;
  void ApplyTexts() override;
  // The macro list refresh: reloads the macros, keeps the selected one when it
  // still exists (else selects the first) and shows it. Any thread.
  void Refresh() override;
  // Stops a running recording (transient windows closed, mouse dropped); any
  // thread, the stop itself runs on the UI thread.
  void StopRecording();
  bool Recording() const { return recording_; }
  // Window messages 1709..1711 of the macro windows (UI thread).
  int OnMacroMessage(unsigned message, WParam w, LParam l);
  // A key event of our windows (wm::kInput); true when the page took it.
  bool OnRawInput(LParam handle);

  // The clock of the recorder's delays and the event stamps (tests give a fake one).
  void SetClock(Clock& clock) { clock_ = &clock; }

  // Told after macros were created, deleted, renamed or imported (UI thread),
  // so that the key page refills its macro list and button descriptions.
  std::function<void()> on_macros_changed;

  // --- The operations behind the controls (UI thread) ----------------------
  void ToggleRecording();
  void RenameMacro(int macro_id, const std::u16string& name);
  void InsertEvents(int command);
  bool OpenInsertMenu();
  // The selected macro's id, 0 for none.
  int SelectedMacro() const;

 private:
  enum class Capture { kNone = 0, kRecording = 1, kEditorKey = 12, kListKey = 15 };

  int OnControl(int id, int kind, WParam w, LParam l) override;
  void DoRefresh();
  void ShowMacro(int macro_id);
  void SaveMacroEvents();
  void SaveMacroSettings();
  // Sends the shown macro again to the buttons of the current profile that play it.
  void SendToButtons();
  void ShowEditor();
  void EndListEdit(int index);
  void SetEditorKind(int kind);
  void ApplyEditor(int kind);
  void MoveEvent(MacroId how);
  void DeleteEvent();
  void AddMacro();
  void DeleteMacro();
  void OpenMacroMenu(Point screen_point);
  void RunMacroCommand(int command);
  void AddRecordedEvent(const KeyEvent& e);
  bool AddRecordedItem(const std::u16string& text, int type, int value);
  void StopForLimit();
  void UpdateModeFields();
  void MacrosChanged();
  int64_t TickMs();
  // The index of the other half of the down/up pair at `index`, -1 for none.
  int PartnerOf(int index) const;
  // A stamp no line of the list uses yet, with `span` free after it.
  int64_t FreeStamp(int64_t wanted, int span) const;
  MControl* Control(MacroId id) const;
  // The three radio buttons of a group: kPlayModeFirst or kDelayModeFirst.
  const std::array<CRadioButton*, 3>& Radios(MacroId first) const;
  int CheckedRadio(MacroId first) const;

  Clock* clock_;
  MacroList* macros_ = nullptr;
  EventList* events_ = nullptr;
  CIconButton* record_ = nullptr;
  MEdit* play_count_ = nullptr;
  MEdit* fixed_delay_ = nullptr;
  MComboBox* kind_ = nullptr;
  MEdit* value_ = nullptr;
  MComboBox* button_ = nullptr;
  std::array<CRadioButton*, 3> play_modes_{};
  std::array<CRadioButton*, 3> delay_modes_{};
  std::vector<MControl*> lockable_;  // disabled while recording

  int shown_macro_ = 0;  // the macro whose events the record list holds
  bool recording_ = false;
  bool refresh_pending_ = false;  // a refresh asked for during a recording
  Capture capture_ = Capture::kNone;
  std::optional<KeyEventTranslator> translator_;  // present while a capture runs
  int delay_mode_ = 0;
  int64_t last_tick_ = 0;   // delay mode 1: time of the last recorded event (0 = none yet)
  int fixed_delay_ms_ = 0;  // delay mode 2
  int64_t stamp_ = 0;       // the last stamp given by the recorder
  int captured_key_ = 0;    // the event editor's key capture
  std::u16string captured_name_;
};

}  // namespace rodent
