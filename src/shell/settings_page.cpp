/*
 * Builds the settings page's controls from fixed ids and text ids and sets their starting states
 * from the autostart entry and the settings file. Their events become writes of those settings or
 * calls on the host. The autostart entry, not the settings file, decides the state of box 281,
 * both at build time and after each change. Box 282 is enabled only while that entry exists.
 */
#include "shell/settings_page.h"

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
  Add(u"CImageButton", 273, Rect{20, 16, 56, 52})->SetImage(u"img_return.png", 4);
  AddArea(u"MPicture", 272, Rect{80, 70, 1220, 640})->SetImage(u"img_area.png", 1);
  AddArea(u"MText", 274, Rect{120, 100, 520, 136});
  if (auto* status = dynamic_cast<MControlFont*>(AddArea(u"MText", 275, Rect{540, 100, 900, 136}, 580))) {
    status->SetTextColor(0xFF00C800);
  }
  Add(u"MButton", 276, Rect{920, 100, 1160, 136}, 612)->SetImage(u"img_button.png", 4);
  Add(u"MButton", 277, Rect{920, 160, 1160, 196}, 611)->SetImage(u"img_button.png", 4);
  AddArea(u"MText", 278, Rect{120, 230, 320, 266}, 600);
  Add(u"MComboBox", 279, Rect{320, 230, 620, 266});
  auto* autorun = dynamic_cast<CCheckButton*>(Add(u"CCheckButton", 281, Rect{120, 300, 620, 336}, 604));
  auto* minimized = dynamic_cast<CCheckButton*>(Add(u"CCheckButton", 282, Rect{160, 346, 620, 382}, 605));
  // What the session will do at the next log-in, read from the autostart entry.
  const bool autostart = AutostartEnabled(RODENT_APP_ID);
  if (autorun) autorun->SetCheck(autostart);
  if (minimized) {
    minimized->SetEnabled(autostart);
    // Ticked only when autostart is on and "autorun_minimize" reads 1; any other value leaves it
    // unticked.
    minimized->SetCheck(autostart && host_.Settings().ReadInt("autorun_minimize") == 1);
  }
  const bool hide_on_close = host_.Settings().ReadInt("exit_mode") == 1;
  for (auto [id, text, top] : {std::tuple{286, 608, 420}, std::tuple{287, 609, 466}}) {
    if (auto* r = dynamic_cast<CRadioButton*>(Add(u"CRadioButton", id, Rect{120, top, 620, top + 36}, text))) {
      r->SetGroup(u"IDC_SET_STC_EXITMODE");
      // Radio 286 is ticked when "exit_mode" is 1, and radio 287 for any other value.
      r->SetCheck((id == 286) == hide_on_close);
    }
  }
  for (auto [id, text, x] : {std::tuple{289, 3, 120}, std::tuple{290, 615, 420}, std::tuple{291, 616, 720}}) {
    Add(u"CTextButton", id, Rect{x, 580, x + 280, 616}, text);
  }
}

void SettingsPage::FillLanguages(const std::set<int>& offered, int current) {
  auto* list = FindAs<MComboBox>(279);
  if (!list) return;
  list->DeleteAllItems();
  for (const LanguageName& l : kLanguageNames) {
    // The order comes from kLanguageNames, not from `offered`; an offered id missing from that
    // table is not listed.
    if (offered.count(l.lcid)) list->AddItem(l.name, l.lcid);
  }
  list->SelectData(current);
}

void SettingsPage::SetVersion(const std::u16string& version) {
  version_ = version;
  // The label is rebuilt from version_ each time, so ApplyTexts can redo it in a new language:
  // "1.2.0" gives text 17 followed by ": v1.2.0".
  if (auto* label = FindAs<MControlFont>(274)) label->SetTitle(LanText(17) + u": v" + version_);
}

void SettingsPage::ApplyTexts() {
  Page::ApplyTexts();
  SetVersion(version_);
}

int SettingsPage::OnControl(int id, int, WParam, LParam) {
  switch (id) {
    case 276:
      host_.Device().QueueTask(TaskId::kUpdateCheck);
      break;
    case 279:
      // Nothing is reported while no row is selected or no callback is set.
      if (auto* list = FindAs<MComboBox>(279); list && list->GetCurSel() >= 0 && on_language) {
        on_language(static_cast<int>(list->GetCurData()));
      }
      break;
    case 281:
      OnAutostartChanged();
      break;
    case 282:
      if (auto* box = FindAs<CCheckButton>(282)) host_.Settings().Write("autorun_minimize", box->GetCheck() ? u"1" : u"0");
      break;
    case 286:
    case 287:
      // Both radios store the same thing, the state of 286. A click on either writes "1" when 286
      // is ticked and "0" when 287 is.
      if (auto* hide = FindAs<CRadioButton>(286)) host_.Settings().Write("exit_mode", hide->GetCheck() ? u"1" : u"0");
      break;
    default:
      break;
  }
  // Every id, handled here or not, is reported as handled.
  return 1;
}

void SettingsPage::OnAutostartChanged() {
  auto* autorun = FindAs<CCheckButton>(281);
  if (!autorun) return;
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
  auto* minimized = FindAs<CCheckButton>(282);
  if (minimized) minimized->SetEnabled(on);
  if (!on) {
    if (minimized) minimized->SetCheck(false);
    host_.Settings().Write("autorun_minimize", u"0");
  }
}

void SettingsPage::Refresh() {}

}  // namespace rodent
