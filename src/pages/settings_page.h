#pragma once
// The settings page (56, not a tab): back button (273), application version
// (274), update status (275) and button (276), factory settings (277), the
// language list (279), start with the system (281, 282), what the close button
// does (286, 287; without a tray 284 instead), quitting (285), three links
// (289..291), and Rodent's GNOME Shell extension (292, 293).
#include <functional>
#include <set>
#include <string>

#include "pages/page.h"
#include "platform/bus_front_window.h"

namespace rodent {

enum class SettingsId : int {
  kArea = 272,
  kReturn = 273,
  kVersion = 274,
  kUpdateStatus = 275,
  kUpdate = 276,
  kFactoryReset = 277,
  kLanguageLabel = 278,
  kLanguage = 279,
  kAutorun = 281,
  kAutorunMinimized = 282,
  kTrayNote = 283,
  kKeepFollowing = 284,
  kQuit = 285,
  kHideOnClose = 286,
  kExitOnClose = 287,
  kWebsite = 289,
  kFeedback = 290,
  kQuestions = 291,
  kExtensionState = 292,
  kEnableExtension = 293,
  kProfileNotice = 295,
};
template <>
inline constexpr bool kControlIdEnum<SettingsId> = true;

class SettingsPage final : public Page {
 public:
  static constexpr int kPageId = 56;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  void ApplyTexts() override;
  // After a read of the mouse.
  void Refresh() override;

  // The language list: the offered languages in the fixed order, the current
  // one selected.
  void FillLanguages(const std::set<int>& offered, int current);
  // Called with the chosen language id when the user picks another one.
  std::function<void(int lcid)> on_language;
  // Called instead of queueing the update check when the user asks for it.
  std::function<void()> on_update_check;
  // Called when the user leaves the page with its return button.
  std::function<void()> on_return;
  // The application version text shown as "%s: v%s" with text 17.
  void SetVersion(const std::u16string& version);
  // Whether the desktop shows the tray icon. Without one, hiding on close is
  // off and the choice of following programs in the background (284) takes
  // the place of the close button's choices; "start minimised" then starts in
  // the background, so it is on only while that choice is; a note says what
  // the close button does.
  void SetTrayAvailable(bool available);
  // Called when the user asks to quit Rodent.
  std::function<void()> on_quit;
  // Where the session is GNOME Shell's, the page says whether Rodent's
  // extension is installed and enabled and offers to enable it. Null (the
  // default) shows nothing. Not owned.
  void SetGnomeExtension(GnomeExtension* extension) { extension_ = extension; }
  // Asks the extension's state again and shows it (the page is opened).
  void ShowExtensionState();
  // Called after GNOME Shell enabled the extension.
  std::function<void()> on_extension_enabled;
  // The update check's state: the status line (275; empty hides it) and
  // whether the update button (276) may be pressed; a problem (the check
  // failed) is drawn in amber instead of green.
  void ShowUpdateState(const std::u16string& status, bool button_enabled, bool problem = false);

 private:
  int OnControl(int id, int kind, WParam w, LParam l) override;
  // Box 281 changed: writes or removes the autostart entry; unticked, it also
  // unticks, disables and resets "start minimised" (282).
  void OnAutostartChanged();
  void OnEnableExtension();
  // "Start minimised" is on while autostart is, and there is a tray to start
  // in or programs are followed in the background.
  void ShowMinimizedChoice();
  // The texts that follow a state: the tray note and the extension's line.
  void ShowStateTexts();
  bool KeepFollowing();

  std::u16string version_;
  MText* version_label_ = nullptr;
  MText* update_status_ = nullptr;
  MButton* update_button_ = nullptr;
  MComboBox* languages_ = nullptr;
  CCheckButton* autorun_ = nullptr;
  CCheckButton* minimized_ = nullptr;
  CCheckButton* profile_notice_ = nullptr;
  CRadioButton* hide_on_close_ = nullptr;
  CRadioButton* exit_on_close_ = nullptr;
  MText* tray_note_ = nullptr;
  CCheckButton* keep_following_ = nullptr;
  MText* extension_state_ = nullptr;
  MButton* enable_extension_ = nullptr;
  GnomeExtension* extension_ = nullptr;
  GnomeExtensionState extension_said_ = GnomeExtensionState::kNotUsed;  // as last asked
  bool tray_available_ = true;
};

}  // namespace rodent
