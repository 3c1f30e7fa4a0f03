#include "pages/settings_page.h"

#include "build_info.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/device_worker.h"
#include "platform/app_settings.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "shell/language_choice.h"

namespace rodent {

void SettingsPage::Build(MTabLayout& layout) {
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
  AddArea<MText>(SettingsId::kLanguageLabel, Rect{120, 230, 320, 266}, text::kLanguage);
  languages_ = &Add<MComboBox>(SettingsId::kLanguage, Rect{320, 230, 620, 266});
  autorun_ = &Add<CCheckButton>(SettingsId::kAutorun, Rect{120, 300, 620, 336}, text::kAutorun);
  minimized_ = &Add<CCheckButton>(SettingsId::kAutorunMinimized, Rect{160, 346, 620, 382}, text::kAutorunMinimized);
  // What the session will do at the next log-in, read from the autostart entry.
  const bool autostart = AutostartEnabled(RODENT_APP_ID);
  autorun_->SetCheck(autostart);
  minimized_->SetEnabled(autostart);
  minimized_->SetCheck(autostart && host_.Settings().ReadInt("autorun_minimize") == 1);
  const bool hide_on_close = host_.Settings().ReadInt("exit_mode") == 1;
  for (auto [id, text, top] : {std::tuple{SettingsId::kHideOnClose, text::kHideOnClose, 420},
                               std::tuple{SettingsId::kExitOnClose, text::kExitOnClose, 466}}) {
    auto& r = Add<CRadioButton>(id, Rect{120, top, 620, top + 36}, text);
    r.SetGroup(u"IDC_SET_STC_EXITMODE");
    r.SetCheck((id == SettingsId::kHideOnClose) == hide_on_close);
    (id == SettingsId::kHideOnClose ? hide_on_close_ : exit_on_close_) = &r;
  }
  // Beside the exit choices: why the tray options are off (wraps to two lines).
  tray_note_ = &AddArea<MText>(SettingsId::kTrayNote, Rect{660, 412, 1160, 502}, text::kNoTrayNote);
  tray_note_->SetTextColor(0xFFE0A040);
  tray_note_->SetVisible(false);
  // A profile switched by a program rule is told by a desktop notification.
  profile_notice_ = &Add<CCheckButton>(SettingsId::kProfileNotice, Rect{120, 520, 760, 556}, text::kProfileNotice);
  profile_notice_->SetCheck(host_.Settings().Read(kProfileNoticeSetting).value_or(u"1") != u"0");
  for (auto [id, text, x] : {std::tuple{SettingsId::kWebsite, text::kWebsite, 120},
                             std::tuple{SettingsId::kFeedback, text::kFeedback, 420},
                             std::tuple{SettingsId::kQuestions, text::kQuestions, 720}}) {
    Add<CTextButton>(id, Rect{x, 580, x + 280, 616}, text);
  }
}

void SettingsPage::SetTrayAvailable(bool available) {
  tray_available_ = available;
  if (!autorun_) return;
  // "Start minimised" needs the tray to come back from, as does hiding on close.
  minimized_->SetEnabled(available && autorun_->GetCheck());
  hide_on_close_->SetEnabled(available);
  // The boxes show what the program will do; the stored choices stay for a
  // desktop with a tray.
  if (!available) {
    minimized_->SetCheck(false);
    exit_on_close_->SetCheck(true);
  } else {
    minimized_->SetCheck(autorun_->GetCheck() && host_.Settings().ReadInt("autorun_minimize") == 1);
    (host_.Settings().ReadInt("exit_mode") == 1 ? hide_on_close_ : exit_on_close_)->SetCheck(true);
  }
  tray_note_->SetVisible(!available);
}

void SettingsPage::FillLanguages(const std::set<int>& offered, int current) {
  MComboBox* list = languages_;
  if (!list) return;
  list->DeleteAllItems();
  for (const LanguageName& l : kLanguageNames) {
    if (offered.count(l.lcid)) list->AddItem(l.name, l.lcid);
  }
  list->SelectData(current);
}

void SettingsPage::SetVersion(const std::u16string& version) {
  version_ = version;
  if (version_label_) version_label_->SetTitle(LanText(text::kVersion) + u": v" + version_);
}

void SettingsPage::ShowUpdateState(const std::u16string& status, bool button_enabled, bool problem) {
  if (update_status_) {
    update_status_->SetTextColor(problem ? 0xFFE0A000 : 0xFF00C800);
    update_status_->SetTitle(status);
    update_status_->SetVisible(!status.empty());
  }
  if (update_button_) update_button_->SetEnabled(button_enabled);
}

void SettingsPage::ApplyTexts() {
  Page::ApplyTexts();
  SetVersion(version_);
}

int SettingsPage::OnControl(int id, int, WParam, LParam) {
  switch (static_cast<SettingsId>(id)) {
    case SettingsId::kReturn:
      if (on_return) on_return();
      break;
    case SettingsId::kUpdate:
      if (on_update_check) {
        on_update_check();
      } else {
        host_.Device().QueueTask(TaskId::kUpdateCheck);
      }
      break;
    case SettingsId::kFactoryReset:
      return host_.RequestFactoryReset();
    case SettingsId::kLanguage:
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
      host_.Settings().Write("exit_mode", hide_on_close_->GetCheck() ? u"1" : u"0");
      break;
    case SettingsId::kProfileNotice:
      host_.Settings().Write(kProfileNoticeSetting, profile_notice_->GetCheck() ? u"1" : u"0");
      break;
    case SettingsId::kWebsite:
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
  CCheckButton* minimized = minimized_;
  minimized->SetEnabled(on && tray_available_);
  if (!on) {
    minimized->SetCheck(false);
    host_.Settings().Write("autorun_minimize", u"0");
  }
}

void SettingsPage::Refresh() {}

}  // namespace rodent
