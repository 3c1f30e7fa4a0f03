/*
 * Builds and drives the settings page. Build creates every control and seeds its state from the
 * autostart entry and AppSettings, and OnControl writes each change straight back to AppSettings
 * or the autostart entry. Navigation, quitting, language and update requests go out through the
 * on_* callbacks. SetTrayAvailable swaps the close-button radios for the keep-following box, then
 * recomputes the minimised choice and the state texts. ShowStateTexts renders the tray note and
 * the GNOME extension line from extension_said_, which ShowExtensionState refreshes.
 * SetTrayAvailable and ShowStateTexts change no control before Build has created them.
 */
#include "pages/settings_page.h"

#include "build_info.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/device_worker.h"
#include "platform/app_settings.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "shell/language_choice.h"
#include "ui/message_box.h"

namespace rodent {

void SettingsPage::Build(MTabLayout& layout) {
  // This must come before any Add, since Page::Container aborts while layout_ is still null.
  layout_ = &layout;
  auto& back = Add<CImageButton>(SettingsId::kReturn, Rect{20, 16, 56, 52});
  back.SetImage(u"img_return.png", 4);
  Tooltip(back, text::kBack);
  AddArea<MPicture>(SettingsId::kArea, Rect{80, 70, 1220, 640}).SetImage(u"img_area.png", 1);
  version_label_ = &AddArea<MText>(SettingsId::kVersion, Rect{120, 100, 520, 136});
  // Until the window's update check says otherwise, no status is claimed and
  // the button is off (ShowUpdateState).
  update_status_ = &AddArea<MText>(SettingsId::kUpdateStatus, Rect{540, 100, 900, 136});
  update_status_->SetTextColor(0xFF00C800);
  update_status_->SetVisible(false);
  update_button_ = &Add<MButton>(SettingsId::kUpdate, Rect{920, 100, 1160, 136}, text::kCheckUpdate);
  update_button_->SetImage(u"img_button.png", 4);
  update_button_->SetEnabled(false);
  Add<MButton>(SettingsId::kFactoryReset, Rect{920, 160, 1160, 196}, text::kRestoreFactory).SetImage(u"img_button.png", 4);
  Add<MButton>(SettingsId::kQuit, Rect{920, 230, 1160, 266}, text::kQuitRodent).SetImage(u"img_button.png", 4);
  // Rodent's GNOME Shell extension: what it is, and the offer to enable it
  // (ShowExtensionState).
  extension_state_ = &AddArea<MText>(SettingsId::kExtensionState, Rect{660, 290, 1160, 350});
  extension_state_->SetVisible(false);
  enable_extension_ = &Add<MButton>(SettingsId::kEnableExtension, Rect{920, 356, 1160, 392}, text::kEnableExtension);
  enable_extension_->SetImage(u"img_button.png", 4);
  enable_extension_->SetVisible(false);
  AddArea<MText>(SettingsId::kLanguageLabel, Rect{120, 230, 320, 266}, text::kLanguage);
  languages_ = &Add<MComboBox>(SettingsId::kLanguage, Rect{320, 230, 620, 266});
  autorun_ = &Add<CCheckButton>(SettingsId::kAutorun, Rect{120, 300, 620, 336}, text::kAutorun);
  minimized_ = &Add<CCheckButton>(SettingsId::kAutorunMinimized, Rect{160, 346, 620, 382}, text::kAutorunMinimized);
  // What the session will do at the next log-in, read from the autostart entry.
  const bool autostart = AutostartEnabled(RODENT_APP_ID);
  // "Start minimised" is disabled and unticked while autostart is off. A stored autorun_minimize
  // of 1 ticks it only when autostart is on.
  autorun_->SetCheck(autostart);
  minimized_->SetEnabled(autostart);
  minimized_->SetCheck(autostart && host_.Settings().ReadInt("autorun_minimize") == 1);
  // An exit_mode of 1 selects hiding on close. Any other value read selects exiting.
  const bool hide_on_close = host_.Settings().ReadInt("exit_mode") == 1;
  for (auto [id, text, top] : {std::tuple{SettingsId::kHideOnClose, text::kHideOnClose, 420},
                               std::tuple{SettingsId::kExitOnClose, text::kExitOnClose, 466}}) {
    auto& r = Add<CRadioButton>(id, Rect{120, top, 620, top + 36}, text);
    r.SetGroup(u"IDC_SET_STC_EXITMODE");
    // Exactly one radio is ticked. For example, with hide_on_close false only kExitOnClose is
    // checked.
    r.SetCheck((id == SettingsId::kHideOnClose) == hide_on_close);
    (id == SettingsId::kHideOnClose ? hide_on_close_ : exit_on_close_) = &r;
  }
  // Without a tray, in the exit choices' place (SetTrayAvailable).
  keep_following_ = &Add<CCheckButton>(SettingsId::kKeepFollowing, Rect{120, 420, 620, 456}, text::kKeepFollowing);
  // Hidden until SetTrayAvailable(false) shows it.
  keep_following_->SetCheck(KeepFollowing());
  keep_following_->SetVisible(false);
  // Beside the exit choices: what the close button does without a tray (wraps).
  tray_note_ = &AddArea<MText>(SettingsId::kTrayNote, Rect{660, 412, 1160, 502});
  tray_note_->SetTextColor(0xFFE0A040);
  tray_note_->SetVisible(false);
  // A profile switched by a program rule is told by a desktop notification.
  profile_notice_ = &Add<CCheckButton>(SettingsId::kProfileNotice, Rect{120, 520, 760, 556}, text::kProfileNotice);
  // A missing setting counts as on, and only the stored text "0" unticks the box.
  profile_notice_->SetCheck(host_.Settings().Read(kProfileNoticeSetting).value_or(u"1") != u"0");
  for (auto [id, text, x] : {std::tuple{SettingsId::kWebsite, text::kWebsite, 120},
                             std::tuple{SettingsId::kFeedback, text::kFeedback, 420},
                             std::tuple{SettingsId::kQuestions, text::kQuestions, 720}}) {
    // Three link buttons 280 wide at x 120, 420 and 720.
    Add<CTextButton>(id, Rect{x, 580, x + 280, 616}, text);
  }
}

bool SettingsPage::KeepFollowing() {
  // Missing, or any value but "0", means programs are followed in the background.
  return host_.Settings().Read(kFollowInBackgroundSetting).value_or(u"1") != u"0";
}

void SettingsPage::SetTrayAvailable(bool available) {
  // The flag is stored even before Build. ShowMinimizedChoice and the keep-following handler read
  // it later.
  tray_available_ = available;
  // Build leaves the with-tray layout, so a false passed before Build takes effect only after
  // another call.
  if (!autorun_) return;
  // Hiding on close needs the tray to come back from.
  hide_on_close_->SetEnabled(available);
  // The boxes show what the program will do; the stored choices stay for a
  // desktop with a tray.
  if (!available) {
    // Only the shown tick changes. exit_mode is not written, so a stored hide choice returns when
    // a tray appears.
    exit_on_close_->SetCheck(true);
  } else {
    (host_.Settings().ReadInt("exit_mode") == 1 ? hide_on_close_ : exit_on_close_)->SetCheck(true);
  }
  hide_on_close_->SetVisible(available);
  exit_on_close_->SetVisible(available);
  keep_following_->SetVisible(!available);
  // The tray state changes whether "start minimised" may be on.
  ShowMinimizedChoice();
  tray_note_->SetVisible(!available);
  ShowStateTexts();
}

void SettingsPage::ShowMinimizedChoice() {
  // Example: autorun ticked, no tray and keep-following stored as "0" gives false, which disables
  // and unticks the box.
  const bool on = autorun_->GetCheck() && (tray_available_ || KeepFollowing());
  minimized_->SetEnabled(on);
  minimized_->SetCheck(on && host_.Settings().ReadInt("autorun_minimize") == 1);
}

void SettingsPage::ShowExtensionState() {
  // With no extension set, the state is kNotUsed, which hides both extension controls below.
  extension_said_ = extension_ ? extension_->State() : GnomeExtensionState::kNotUsed;
  ShowStateTexts();
  if (extension_state_) {
    // The enable button is shown only for a disabled extension.
    extension_state_->SetVisible(extension_said_ != GnomeExtensionState::kNotUsed);
    enable_extension_->SetVisible(extension_said_ == GnomeExtensionState::kDisabled);
  }
}

void SettingsPage::ShowStateTexts() {
  if (!tray_note_) return;
  // With background following on, the note gives the background text, otherwise the no-tray text.
  tray_note_->SetTitle(LanText(KeepFollowing() ? text::kBackgroundNote : text::kNoTrayNote));
  const GnomeExtensionState state = extension_said_;
  TextId said = TextId::kNone;
  switch (state) {
    case GnomeExtensionState::kNotUsed: break;
    case GnomeExtensionState::kNotInstalled: said = text::kExtensionMissing; break;
    case GnomeExtensionState::kDisabled: said = text::kExtensionDisabled; break;
    case GnomeExtensionState::kEnabled: said = text::kExtensionEnabled; break;
    case GnomeExtensionState::kFailed: said = text::kExtensionFailed; break;
  }
  // For kNotUsed, the extension line keeps its previous text and stays hidden by
  // ShowExtensionState.
  if (said == TextId::kNone) return;
  // Two sentences; Chinese and Japanese set none of a space after their full stop.
  std::u16string line = LanText(said);
  // A space is added only when the first sentence ends in a character below U+3000, such as an
  // ASCII full stop.
  if (!line.empty() && line.back() < u'\u3000') line += u' ';
  extension_state_->SetTitle(line + LanText(text::kExtensionAbout));
  // Anything short of enabled in amber, as the tray note.
  extension_state_->SetTextColor(state == GnomeExtensionState::kEnabled ? 0xFF00C800 : 0xFFE0A040);
}

void SettingsPage::OnEnableExtension() {
  if (!extension_) return;
  std::string why;
  // A failed enable shows the reason Enable wrote into why, under the enable button's text.
  if (!extension_->Enable(why)) {
    host_.MessageBox(LanText(text::kExtensionNotEnabled) + u"\n" + FromUtf8(why), LanText(text::kEnableExtension),
                     kMessageBoxOk);
  }
  // The state is asked again after success or failure.
  ShowExtensionState();
  // The callback runs only when the fresh state is enabled.
  if (extension_said_ == GnomeExtensionState::kEnabled && on_extension_enabled) on_extension_enabled();
}

void SettingsPage::FillLanguages(const std::set<int>& offered, int current) {
  MComboBox* list = languages_;
  if (!list) return;
  list->DeleteAllItems();
  for (const LanguageName& l : kLanguageNames) {
    // Items follow kLanguageNames' order. An offered id missing from that table gets no item, and
    // each item's data is its language id.
    if (offered.count(l.lcid)) list->AddItem(l.name, l.lcid);
  }
  list->SelectData(current);
}

void SettingsPage::SetVersion(const std::u16string& version) {
  version_ = version;
  // For version "1.2.3" the label reads the version text, then ": v1.2.3".
  if (version_label_) version_label_->SetTitle(LanText(text::kVersion) + u": v" + version_);
}

void SettingsPage::ShowUpdateState(const std::u16string& status, bool button_enabled, bool problem) {
  if (update_status_) {
    update_status_->SetTextColor(problem ? 0xFFE0A000 : 0xFF00C800);
    update_status_->SetTitle(status);
    // An empty status hides the line, as Build does at start.
    update_status_->SetVisible(!status.empty());
  }
  if (update_button_) update_button_->SetEnabled(button_enabled);
}

void SettingsPage::ApplyTexts() {
  Page::ApplyTexts();
  // The version line and the state texts are composed, not registered titles, so the base
  // ApplyTexts does not reach them.
  SetVersion(version_);
  ShowStateTexts();
}

// Every id answers 1 except factory reset, which passes on the host's answer.
int SettingsPage::OnControl(int id, int, WParam, LParam) {
  switch (static_cast<SettingsId>(id)) {
    case SettingsId::kReturn:
      if (on_return) on_return();
      break;
    case SettingsId::kUpdate:
      if (on_update_check) {
        on_update_check();
      } else {
        // With no callback set, the check is queued on the device worker.
        host_.Device().QueueTask(TaskId::kUpdateCheck);
      }
      break;
    case SettingsId::kFactoryReset:
      return host_.RequestFactoryReset();
    case SettingsId::kLanguage:
      // A selection below 0 means nothing is picked. The item data is the language id stored by
      // FillLanguages.
      if (languages_->GetCurSel() >= 0 && on_language) on_language(static_cast<int>(languages_->GetCurData()));
      break;
    case SettingsId::kAutorun:
      OnAutostartChanged();
      break;
    case SettingsId::kAutorunMinimized:
      host_.Settings().Write("autorun_minimize", minimized_->GetCheck() ? u"1" : u"0");
      break;
    case SettingsId::kHideOnClose:
    case SettingsId::kExitOnClose:
      // Either radio writes from hide_on_close_'s tick, so a click on either stores 1 for hide or
      // 0 for exit.
      host_.Settings().Write("exit_mode", hide_on_close_->GetCheck() ? u"1" : u"0");
      break;
    case SettingsId::kKeepFollowing:
      host_.Settings().Write(kFollowInBackgroundSetting, keep_following_->GetCheck() ? u"1" : u"0");
      // Re-running it with the same flag refreshes the tray note and the minimised choice for the
      // new setting.
      SetTrayAvailable(tray_available_);
      break;
    case SettingsId::kQuit:
      if (on_quit) on_quit();
      break;
    case SettingsId::kEnableExtension:
      OnEnableExtension();
      break;
    case SettingsId::kProfileNotice:
      host_.Settings().Write(kProfileNoticeSetting, profile_notice_->GetCheck() ? u"1" : u"0");
      break;
    case SettingsId::kWebsite:
      // OpenUrl does nothing for an empty address.
      host_.OpenUrl(host_.Config().website_url);
      break;
    case SettingsId::kFeedback:
      host_.OpenUrl(host_.Config().feedback_url);
      break;
    case SettingsId::kQuestions:
      host_.OpenUrl(host_.Config().qa_url);
      break;
    default:
      break;
  }
  return 1;
}

void SettingsPage::OnAutostartChanged() {
  CCheckButton* autorun = autorun_;
  // The device name is passed to both the enable and the disable call with the same app id.
  const std::string name = ToUtf8(Manager::GetDeviceName());
  if (autorun->GetCheck()) {
    EnableAutostart(RODENT_APP_ID, name, ExecutablePath());
  } else {
    DisableAutostart(RODENT_APP_ID, name);
  }
  // The box shows what the session will do, also when the entry could not be
  // written or removed.
  const bool on = AutostartEnabled(RODENT_APP_ID);
  autorun->SetCheck(on);
  // When autostart ended up off, the stored minimise choice is reset to "0" as well.
  if (!on) host_.Settings().Write("autorun_minimize", u"0");
  ShowMinimizedChoice();
}

void SettingsPage::Refresh() {}

}  // namespace rodent
