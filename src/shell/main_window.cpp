#include "shell/main_window.h"

#include <algorithm>
#include <filesystem>

#include "common/log.h"
#include "common/startup_trace.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/device_manager.h"
#include "files/profile_exchange.h"
#include "pages/dpi_page.h"
#include "pages/key_page.h"
#include "pages/light_page.h"
#include "pages/macro_page.h"
#include "platform/app_settings.h"
#include "shell/about_dlg.h"
#include "shell/app_follow.h"
#include "pages/device_page.h"
#include "pages/home_page.h"
#include "shell/language_table.h"
#include "shell/profile_dlg.h"
#include "shell/progress_dlgs.h"
#include "pages/settings_page.h"
#include "shell/sub_windows.h"
#include "shell/update_flow.h"
#include "ui/message_box.h"
#include "update/update_check.h"
#include "shell/url_opener.h"
#include "store/settings_db.h"
#include "ui/ui_backend.h"
#include "ui/ui_loop.h"

namespace rodent {
namespace {
constexpr int kTrayId = 109;
}  // namespace

MainWindow::MainWindow(ShellContext context)
    : ctx_(std::move(context)), catalog_({}, ctx_.program_folder, ctx_.data_folder) {
  worker_ = std::make_unique<DeviceWorker>(ctx_.devices, ctx_.db, catalog_, events_, ctx_.clock);
  home_ = std::make_unique<HomePage>(static_cast<PageHost&>(*this));
  keys_ = std::make_unique<KeyPage>(static_cast<PageHost&>(*this));
  dpi_ = std::make_unique<DpiPage>(static_cast<PageHost&>(*this));
  macro_ = std::make_unique<MacroPage>(static_cast<PageHost&>(*this));
  light_ = std::make_unique<LightPage>(static_cast<PageHost&>(*this));
  device_page_ = std::make_unique<DevicePage>(static_cast<PageHost&>(*this));
  settings_page_ = std::make_unique<SettingsPage>(static_cast<PageHost&>(*this));
  settings_page_->on_language = [this](int lcid) { ChangeLanguage(lcid); };
  settings_page_->on_return = [this] { ReturnFromSettings(); };
  settings_page_->on_quit = [this] { EndProgram(); };
  settings_page_->SetGnomeExtension(ctx_.gnome_extension);
  // A better source of the window in front is there now.
  settings_page_->on_extension_enabled = [this] {
    if (follow_) follow_->RetryFrontWindow();
  };
  home_->on_device_chosen = [this] { SelectDeviceFromList(); };
  macro_->SetClock(ctx_.clock);
  // Macro names and the macro list of the buttons page follow the macro page.
  macro_->on_macros_changed = [this] { keys_->OnMacrosChanged(); };
  updates_ = std::make_unique<UpdateFlow>(*this);
  UpdateJobs jobs;
  jobs.check = [this] { updates_->CheckApplicationJob(); };
  jobs.firmware_check = [this] { updates_->CheckFirmwareJob(); };
  jobs.app_download = [this] { updates_->DownloadApplicationJob(); };
  jobs.firmware_upgrade = [this] { updates_->UpgradeFirmwareJob(); };
  if (ctx_.update_service) worker_->SetUpdateJobs(std::move(jobs));
  settings_page_->on_update_check = [this] { updates_->RequestApplicationCheck(); };
  device_page_->on_firmware_check = [this] { updates_->RequestFirmwareCheck(); };
}

MainWindow::~MainWindow() {
  // The worker reports to the window: it must be gone first.
  updates_->CancelTransfers();
  worker_->Stop(1000);
  worker_->Join();
}

// --- Set-up ---------------------------------------------------------------------

int MainWindow::OnInitDialog() {
  MDialog::OnInitDialog();  // builds the controls
  const std::u16string icon = MRender::LoadIconFromFile(u"DeviceDriver.ico");
  if (!icon.empty()) SetIcon(icon);
  // A hidden start needs the tray now: without one the window shows after all.
  const bool shown_at_start = IsVisible();
  if (!shown_at_start) ShowTray();
  ctx_.settings.Write(kDeviceTypeSetting, u"101");

  // The models, the addresses and the version.
  const std::u16string pictures = Manager::SkinFolder() + u"device/";
  config_.ReadDeviceConfig(AppConfig::ConfigPath(ctx_.program_folder), pictures);
  home_->FillModels(config_.models);
  home_->SetEmulated(ctx_.emulated);
  frame_.SetEmulated(ctx_.emulated);
  home_->ShowSearching();  // until the start-up scan has found what there is
  settings_page_->SetVersion(config_.version);
  settings_page_->FillLanguages(ctx_.offered_languages, ctx_.language.language());
  frame_.ApplyTexts(config_.version);
  updates_->Start();
  catalog_.SetModels(config_.models);
  worker_->SetSupportRows(config_.support_rows);
  std::vector<UsbPair> pairs;
  for (const ConfigSupportRow& r : config_.support_rows) pairs.push_back({r.vid, r.pid});
  usb_changes_ =
      std::make_unique<UsbChangeHandler>(worker_->sink(), std::move(pairs), [this] { return has_devices(); });

  QueueTask(TaskId::kStartupScan);
  QueueTask(TaskId::kUpdateCheck);
  SetMTimer(10);
  // The first frame needs neither the tray (a D-Bus round) nor the worker,
  // whose scan, mice and settings files would take the CPU from drawing it:
  // both follow the frame, in the order they always had.
  auto after_first_frame = [this, shown_at_start] {
    if (shown_at_start) ShowTray();
    if (!worker_->IsRunning()) worker_->Start();
  };
  if (UiBackend* backend = CurrentUiBackend(); backend && shown_at_start) {
    backend->AfterFirstFrame(*this, std::move(after_first_frame));
  } else {
    after_first_frame();
  }
  return 1;
}

void MainWindow::InitUI(Rect client) {
  frame_.Build(*this);
  home_->Build(*frame_.PageOfTab(MainFrame::kTabHome));
  keys_->Build(*frame_.PageOfTab(MainFrame::kTabKeys));
  dpi_->Build(*frame_.PageOfTab(MainFrame::kTabDpi));
  light_->Build(*frame_.PageOfTab(MainFrame::kTabLight));
  macro_->Build(*frame_.PageOfTab(MainFrame::kTabMacro));
  device_page_->Build(*frame_.PageOfTab(MainFrame::kTabDevice));
  settings_page_->Build(*frame_.SettingsLayout());
  UISize(client);
  StartupMark("pages");
}

void MainWindow::UISize(Rect client) {
  layout_scale_.store(static_cast<float>(client.Height()) / 788.0f);
  frame_.Layout(client, IsZoomed());
  const float scale = layout_scale_.load();
  for (Page* p : Pages()) {
    if (p->layout()) p->Layout(p->layout()->GetRect(), scale);
  }
}

void MainWindow::ShowTray() {
  UiBackend* backend = CurrentUiBackend();
  if (!backend) return;
  tray_ = backend->CreateTrayIcon();
  const bool shown = tray_ && tray_->Show(this, kTrayId, kMsgTrayCallback,
                                          MRender::LoadIconFromFile(u"DeviceDriver.ico"),
                                          Manager::GetDeviceName().substr(0, 127));
  tray_available_ = shown;
  settings_page_->SetTrayAvailable(shown);
  // Without a notification area a hidden window comes back only by a second
  // start: a start with -hide (or at log-in, minimised) stays in the
  // background only to follow programs, and shows the window otherwise.
  if (shown || IsVisible()) return;
  if (FollowsInBackground()) {
    TellBackgroundOnce();
  } else {
    ShowWindow(sw::kShow);
  }
}

bool MainWindow::FollowsInBackground() {
  if (tray_available_.load()) return false;
  if (ctx_.settings.Read(kFollowInBackgroundSetting).value_or(u"1") == u"0") return false;
  return (follow_ && follow_->follower().HasRules()) || SettingsDb::AnyProfileNamesAProgram(ctx_.data_folder);
}

void MainWindow::TellBackgroundOnce() {
  if (ctx_.settings.Read(kBackgroundNoticeSetting).value_or(u"") == u"1") return;
  if (UiBackend* backend = CurrentUiBackend()) backend->Notify(Manager::GetDeviceName(), LanText(text::kBackgroundNotice));
  ctx_.settings.Write(kBackgroundNoticeSetting, u"1");
}

// --- Texts ----------------------------------------------------------------------

void MainWindow::ApplyAllTexts() {
  frame_.ApplyTexts(config_.version);
  ShowProfileName();
  if (auto* status = frame_.status_line()) status->SetTitle(LanText(title_text_.load()));
  for (Page* p : Pages()) {
    p->ApplyTexts();
  }
  updates_->ApplyTexts();
  if (tray_) tray_->SetTip(Manager::GetDeviceName().substr(0, 127));
}

void MainWindow::ChangeLanguage(int lcid) {
  if (lcid == ctx_.language.language()) return;
  ctx_.language.set_language(lcid);
  ctx_.settings.WriteInt("LCID", lcid);
  Manager::SetFontName(u"Open Sans Semibold");
  ApplyAllTexts();
  // Lists built from data follow their own refreshes.
  keys_->Refresh();
  macro_->Refresh();
}

// --- Control events ---------------------------------------------------------------

std::array<Page*, 7> MainWindow::Pages() const {
  return {home_.get(), keys_.get(), dpi_.get(), macro_.get(), light_.get(), device_page_.get(), settings_page_.get()};
}

Page* MainWindow::PageOf(int id) const {
  for (Page* p : Pages()) {
    if (p->Owns(id)) return p;
  }
  return nullptr;
}

namespace {
// The frame's controls: the tab column takes every kind, the rest clicks.
bool IsFrameControl(int id) {
  switch (static_cast<FrameId>(id)) {
    case FrameId::kLink:
    case FrameId::kClose:
    case FrameId::kMinimize:
    case FrameId::kSettings:
    case FrameId::kMaximize:
    case FrameId::kProfiles:
    case FrameId::kFactoryReset:
    case FrameId::kTabs:
      return true;
    case FrameId::kBackground:
    case FrameId::kContentArea:
    case FrameId::kCaptionArea:
    case FrameId::kBottomEdge:
    case FrameId::kLogo:
    case FrameId::kCaption:
    case FrameId::kVersion:
    case FrameId::kBattery:
    case FrameId::kStatus:
    case FrameId::kTabBackground:
    case FrameId::kSaving:
    case FrameId::kSavingBar:
      return false;  // pictures and texts: nothing to handle
  }
  return false;
}
}  // namespace

int MainWindow::OnMessage(int id, int kind, WParam w, LParam l) {
  if (IsFrameControl(id)) {
    if (kind != msg::kClick && static_cast<FrameId>(id) != FrameId::kTabs) return 0;
    return HandleFrameControl(static_cast<FrameId>(id), kind, w);
  }
  Page* page = PageOf(id);
  return page ? page->Dispatch(id, kind, w, l) : 0;
}

std::string_view MainWindow::RouteOf(int id, int kind) const {
  if (IsFrameControl(id)) return kind == msg::kClick || static_cast<FrameId>(id) == FrameId::kTabs ? "frame" : "";
  const Page* page = PageOf(id);
  if (!page) return "";
  const Route route = page->RouteOf(id);
  if (route == Route::kUnrouted) return "";
  if (route != Route::kEveryKind && kind != msg::kClick) return "";
  if (route == Route::kNoAction) return "no action";
  const std::pair<const Page*, std::string_view> names[] = {
      {home_.get(), "home"},   {keys_.get(), "keys"},          {dpi_.get(), "dpi"},
      {macro_.get(), "macro"}, {light_.get(), "light"},        {device_page_.get(), "device"},
      {settings_page_.get(), "settings"},
  };
  for (auto [p, name] : names) {
    if (p == page) return name;
  }
  return "";
}

int MainWindow::HandleFrameControl(FrameId id, int kind, WParam w) {
  switch (id) {
    case FrameId::kTabs:
      if (kind == msg::kClick) OnTabSelected(static_cast<int>(w));
      return kind == msg::kClick ? 1 : 0;
    case FrameId::kLink:
      if (!config_.website_url.empty()) OpenUrl(config_.website_url);
      return 1;
    case FrameId::kClose:
      CloseButton();
      return 1;
    case FrameId::kMinimize:
      OnMinimize();
      return 1;
    case FrameId::kSettings:
      ShowSettingsPage();
      return 1;
    case FrameId::kMaximize:
      OnMaximize();
      return 1;
    case FrameId::kProfiles:
      OpenProfileDialog();
      return 1;
    case FrameId::kFactoryReset:
      return RequestFactoryReset();
    default:
      return 0;  // IsFrameControl lets no other frame control through
  }
}

// --- Pages ------------------------------------------------------------------------

void MainWindow::OnTabSelected(int index) {
  MTabCtrl* tabs = frame_.tabs();
  if (!tabs) return;
  if (frame_.SettingsShown()) frame_.ShowSettings(false);
  const int item = tabs->GetItemID(index);
  if (item < 0) return;
  // Keys typed on another page are not part of a macro.
  if (item != MainFrame::kTabMacro) macro_->StopRecording();
  frame_.ShowTab(item);
  current_tab_.store(item);
  if (item != MainFrame::kTabHome) remembered_tab_index_.store(index);
}

void MainWindow::ShowSettingsPage() {
  settings_page_->ShowExtensionState();
  frame_.ShowSettings(true);
}

void MainWindow::ReturnFromSettings() {
  frame_.ShowSettings(false);
  MTabCtrl* tabs = frame_.tabs();
  if (!tabs) return;
  const bool device_chosen = home_->list() && home_->list()->GetSelectDevice() > 0 && attached();
  if (device_chosen && current_tab_.load() != MainFrame::kTabHome) {
    tabs->SetSelectItem(remembered_tab_index_.load());
  } else {
    tabs->SetSelectItem(0);
  }
}

void MainWindow::ShowDevicePages() {
  // The device pages become reachable; while the home page shows, it stays.
  if (current_tab_.load() != MainFrame::kTabHome && !frame_.SettingsShown()) frame_.ShowDeviceFrame(true);
  home_->ShowList(true);
}

void MainWindow::HideDevicePages() {
  if (frame_.tabs() && current_tab_.load() != MainFrame::kTabHome) frame_.tabs()->SetSelectItem(0);
}


// --- Device list --------------------------------------------------------------------

void MainWindow::SelectDeviceFromList() {
  DeviceCardList* list = home_->list();
  if (!list) return;
  const int type = list->GetSelectDevice();
  if (!ctx_.devices.IsTypePresent(type)) {
    ShowMessageBox(this, LanText(text::kDeviceMissing), LanText(text::kDeviceMissingTitle), kMessageBoxOk);
    return;
  }
  // The switch to the model's settings file (and its read when it sits behind
  // the receiver) runs on the worker, between two tasks.
  DeviceTask task = MakeTask(TaskId::kReadWithoutScan);
  task.device_type = type;
  Queue(task);
  // The title at once: a cable connection of the model wins over its receiver.
  bool cable = false;
  for (const DeviceEntryInfo& e : ctx_.devices.Entries()) cable |= e.device_type == type && e.mode == kModeCable;
  const bool receiver = !cable;
  SetDeviceTitle(receiver ? kTextReceiver : kTextCable);
  ShowDevicePages();
  if (MTabCtrl* tabs = frame_.tabs()) tabs->SetSelectItem(1);  // the keys page
}

void MainWindow::CloseSubWindows() {
  CloseTransientWindows();
  macro_->StopRecording();
  if (dpi_->StagesHaveFocus()) KillFocus();
}

// --- What the worker tells (posted to the UI thread) ---------------------------------

void MainWindow::Events::OnScan(const ScanEvent& e) {
  window_.RunOnUi([w = &window_, e] { w->ApplyScan(e); });
}
void MainWindow::Events::OnConnection(const ConnectionEvent& e) {
  window_.RunOnUi([w = &window_, e] { w->ApplyConnection(e); });
}
void MainWindow::Events::OnModelLoaded(const ModelEvent& e) {
  // The description is kept at once: the pages read it when they refresh.
  {
    std::lock_guard lock(window_.description_mutex_);
    window_.description_ = e.description;
  }
  // The new model's firmware has not been checked (before any check that follows).
  window_.updates_->OnModelLoaded(e.type);
  window_.RunOnUi([w = &window_, e] { w->ApplyModel(e); });
}
void MainWindow::Events::OnSettingsRead(const PagesEvent& e) {
  window_.RunOnUi([w = &window_, e] { w->ApplyPages(e); });
}
void MainWindow::Events::OnSensor(const SensorEvent& e) {
  window_.RunOnUi([w = &window_, e] { w->ApplySensor(e); });
}
void MainWindow::Events::OnBattery(const BatteryEvent& e) {
  window_.RunOnUi([w = &window_, e] { w->ApplyBattery(e); });
}
void MainWindow::Events::OnStage(const StageEvent& e) {
  window_.RunOnUi([w = &window_, e] { w->ApplyStage(e); });
}
void MainWindow::Events::OnVersions(const VersionsEvent& e) {
  // The answer of the model being read, as hexadecimal digits ("105").
  const int type = window_.worker_->current_type();
  int firmware = 0;
  for (char16_t c : e.firmware) {
    const int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (digit < 0 || firmware > 0xFFF) {
      firmware = 0;
      break;
    }
    firmware = firmware * 16 + digit;
  }
  // The receiver's field shows its own version (its USB release number), not
  // a claim about updates that nothing has checked. Its label is the page's,
  // in the language of the moment.
  std::u16string receiver;
  for (const DeviceEntryInfo& entry : window_.ctx_.devices.Entries()) {
    if (entry.device_type != type || entry.mode != kModeReceiver) continue;
    receiver = FromUtf8(FirmwareVersionShown(FirmwareVersionText(static_cast<uint8_t>((entry.release >> 8) & 0xFF),
                                                                 static_cast<uint8_t>(entry.release & 0xFF))));
    break;
  }
  window_.RunOnUi([w = &window_, type, firmware, shown = e.shown, receiver] {
    if (firmware > 0) w->mouse_firmware_[type] = firmware;
    w->device_page_->ShowFirmwareVersion(shown, receiver);
    w->ShowVersions(type, true);
  });
}
void MainWindow::Events::OnUnsent(const UnsentEvent& e) {
  window_.RunOnUi([w = &window_, e] { w->ApplyUnsent(e); });
}
void MainWindow::Events::OnWriteProblem(const WriteProblem& e) {
  window_.RunOnUi([w = &window_, e] { w->ApplyWriteProblem(e); });
}
void MainWindow::Events::OnStoreProblem(const StoreProblem& e) {
  window_.RunOnUi([w = &window_, e] { w->ApplyStoreProblem(e); });
}
void MainWindow::Events::OnUpgradeFinished() {
  // Taken, so that a dialog is never confirmed twice or after it is gone.
  if (MDialog* dialog = window_.confirm_dialog_.exchange(nullptr)) {
    window_.RunOnUi([dialog] { dialog->DoOK(); });
  }
  window_.RunOnUi([w = &window_] { w->updates_->OnUpgradeTaskEnded(); });
}
void MainWindow::Events::OnTaskDone(const DeviceTask& task, bool) {
  if (task.id == TaskId::kStartupScan) window_.updates_->LookForBootLoader();
}

void MainWindow::ApplyScan(const ScanEvent& e) {
  DeviceCardList* list = home_->list();
  if (list) {
    list->SetAllDeviceState(0);
    for (const DeviceListRow& row : e.rows) list->SetDeviceState(row.type, row.mode, row.link_state);
    if (e.selected_type > 0) list->SetSelectDevice(e.selected_type);
  }
  std::set<int> types;
  for (const DeviceListRow& row : e.rows) types.insert(row.type);
  for (int type : types) ShowVersions(type, type == e.selected_type);
  if (e.rows.empty()) device_page_->ShowReceiverRow(false);
  frame_.SetBatteryAllowed(e.selected_type > 0 && !CableOnly(e.selected_type));
  if (e.any_entry && e.attachment != -1) {
    SetDeviceTitle(e.attachment == 0 ? kTextCable : kTextReceiver);
    ShowDevicePages();
  } else {
    SetDeviceTitle(kTextNoDevice);
    home_->ShowList(false);
  }
  CloseSubWindows();
  UpdateFollowBlock(IsActive());
}

void MainWindow::ApplyConnection(const ConnectionEvent& e) {
  DeviceCardList* list = home_->list();
  if (!e.selected) {
    // Another mouse behind its receiver: its card only.
    if (list) list->SetDeviceState(e.type, e.mode, e.change == ConnectionChange::kDropped ? 0 : 1);
    if (e.change != ConnectionChange::kDropped) ShowVersions(e.type, false);
    home_->ShowList(e.online_count >= 1 || attached());
    return;
  }
  CloseSubWindows();
  switch (e.change) {
    case ConnectionChange::kLinked:
      ShowDevicePages();
      SetDeviceTitle(e.title_text);
      if (list) list->SetDeviceState(e.type, e.mode, 1);
      if (MTabCtrl* tabs = frame_.tabs()) tabs->SetSelectItem(1);
      break;
    case ConnectionChange::kDropped:
      SetDeviceTitle(kTextNoDevice);
      if (MTabCtrl* tabs = frame_.tabs()) tabs->SetSelectItem(0);
      HideDevicePages();
      if (list) list->SetDeviceState(e.type, e.mode, 0);
      macro_->StopRecording();
      if (profile_dialog_) profile_dialog_->Dismiss();
      home_->ShowList(e.online_count >= 1);
      break;
    case ConnectionChange::kAnswering:
      ShowDevicePages();
      SetDeviceTitle(e.title_text);
      if (list) list->SetDeviceState(e.type, e.mode, 1);
      break;
  }
  UpdateFollowBlock(IsActive());
}

void MainWindow::ApplyModel(const ModelEvent& e) {
  // The buttons page shows the model's picture and buttons; the pages' values
  // follow with the refresh the worker asks for next.
  keys_->ShowModel(e.description);
  ShowLightingTab(e.description.has_lighting);
  ShowProfileName();
  updates_->OnModelChanged();
  ShowVersions(e.type, true);
  frame_.SetBatteryAllowed(!CableOnly(e.type));
  if (follow_) {
    follow_->Load(ctx_.db, e.profile);
    UpdateFollowBlock(IsActive());
  }
}

void MainWindow::ShowLightingTab(bool shown) {
  MTabCtrl* tabs = frame_.tabs();
  if (!tabs) return;
  const int index = tabs->FindItemID(MainFrame::kTabLight);
  if (index < 0) return;
  tabs->SetItemVisible(index, shown);
  // A model without lighting never leaves its lighting page showing.
  if (!shown && current_tab_.load() == MainFrame::kTabLight) tabs->SetSelectItem(tabs->FindItemID(MainFrame::kTabKeys));
  UISize(GetClientRect());
}

// --- Profiles that follow the application ---------------------------------------

void MainWindow::FollowApplications(AppSources& sources) {
  UiLoop* loop = CurrentUiLoop();
  if (loop == nullptr) return;
  follow_ = std::make_unique<AppFollow>(sources, *loop, [this](int profile) { SwitchProfileByRule(profile); });
  UpdateFollowBlock(IsActive());
  // A model already loaded: follow its rules now, not only from the next one.
  if (current_profile() > 0) follow_->Load(ctx_.db, current_profile());
}

void MainWindow::UpdateFollowBlock(bool window_active) {
  if (follow_) follow_->SetBlocked(window_active || macro_->Recording() || !attached());
}

int MainWindow::OnNcActivate(bool active) {
  UpdateFollowBlock(active);  // IsActive() may not tell the new state yet
  return 0;
}

void MainWindow::SwitchProfileByRule(int profile) {
  std::u16string name;
  if (!ctx_.db.GetProfileName(profile, name)) return;
  SelectProfile(profile);
  if (ctx_.settings.Read(kProfileNoticeSetting).value_or(u"1") != u"0") {
    std::u16string body = ShownProfileName(name);
    const std::string& program = follow_->follower().cause().program;
    if (!program.empty()) body += u" (" + FromUtf8(program) + u")";
    if (UiBackend* backend = CurrentUiBackend()) backend->Notify(LanText(text::kProfileSwitched), body);
  }
}

void MainWindow::OnResume() {
  CloseSubWindows();
  QueueTask(TaskId::kScanAfterArrival);
}

void MainWindow::ApplyPages(const PagesEvent& e) {
  if (e.pages) {
    keys_->Refresh();
    macro_->Refresh();
    dpi_->Refresh();
  }
  // Also after a model without lighting was read: the page empties itself.
  if (e.lighting || e.pages) light_->Refresh();
  if (e.settings_page) settings_page_->Refresh();
  // A factory reset makes profile 1 current.
  ShowProfileName();
}

void MainWindow::ApplySensor(const SensorEvent& e) {
  dpi_->ShowSensorRange(e.slider_min, e.slider_max, e.max_text, e.step_text);
}

void MainWindow::ApplyBattery(const BatteryEvent& e) {
  if (CableOnly(e.type)) return;  // nothing to show for a mouse without a battery
  if (auto* b = frame_.battery()) b->SetBatteryInfo(e.level, e.status);
  if (auto* list = home_->list()) list->SetDeviceBattery(e.type, e.status, e.level);
}

void MainWindow::ApplyStage(const StageEvent& e) {
  if (e.count_changed) dpi_->ShowStageCount(e.count);
  if (e.index_changed) {
    dpi_->ShowStage(e.index, e.slider_pos);
    dpi_->ShowDpiNotice(e.dpi);
  }
}

void MainWindow::ApplyWriteProblem(const WriteProblem& e) {
  switch (e.kind) {
    case WriteProblemKind::kMacroTooLong:
      ShowMessageBox(this, LanText(text::kMacroTooLong), LanText(text::kMacroTooLongTitle), kMessageBoxOk);
      break;
    case WriteProblemKind::kStoreFailed:
      ApplyStoreProblem({StoreProblemKind::kUnavailable, e.file, {}});
      break;
    case WriteProblemKind::kDeviceFailed:
    case WriteProblemKind::kWrongModel:
      break;  // logged by the worker; the failure step shows the mouse's state
  }
}

void MainWindow::ApplyStoreProblem(const StoreProblem& e) {
  if (!store_problems_shown_.insert(e.file).second) return;  // told once per file
  std::u16string body;
  if (e.kind == StoreProblemKind::kRecovered) {
    body = u"The settings file " + FromUtf8(e.file) + u" was damaged and has been replaced by a new one. "
           u"The damaged file was kept as " + FromUtf8(e.kept_file) + u".";
  } else {
    body = u"The settings file " + FromUtf8(e.file) +
           u" cannot be read or written. Changes are not kept and are not sent to the mouse.";
  }
  ShowMessageBox(this, body, Manager::GetDeviceName(), kMessageBoxOk);
}

bool MainWindow::CableOnly(int type) const { return config_.CableOnly(type); }

void MainWindow::ShowVersions(int type, bool selected) {
  int cable_release = 0;
  bool receiver = false;
  for (const DeviceEntryInfo& e : ctx_.devices.Entries()) {
    if (e.device_type != type) continue;
    if (e.mode == kModeCable) {
      cable_release = e.release;
    } else {
      receiver = true;
    }
  }
  // On its cable the mouse's own interface tells its firmware; behind the
  // receiver the interface is the receiver's, and only the mouse's answer counts.
  int mouse = cable_release;
  if (mouse == 0) {
    auto it = mouse_firmware_.find(type);
    if (it != mouse_firmware_.end()) mouse = it->second;
  }
  if (DeviceCardList* list = home_->list()) list->SetDeviceVersion(type, mouse);
  if (selected) device_page_->ShowReceiverRow(receiver);
}

void MainWindow::ApplyUnsent(const UnsentEvent& e) {
  const bool had = unsent_.count(e.type) != 0;
  if (e.count > 0) {
    unsent_[e.type] = e.count;
  } else {
    unsent_.erase(e.type);
  }
  // Told once when changes start to wait; the title says so until they are sent.
  if (e.kept_now && !had) {
    if (UiBackend* backend = CurrentUiBackend()) backend->Notify(Manager::GetDeviceName(), LanText(text::kChangesKept));
  }
  SetDeviceTitle(title_text_.load());
}

bool MainWindow::HasUnsentChanges() const {
  auto it = unsent_.find(current_type());
  return it != unsent_.end() && it->second > 0;
}

void MainWindow::SetDeviceTitle(TextId text_id) {
  title_text_.store(text_id);
  if (auto* status = frame_.status_line()) {
    std::u16string title = LanText(text_id);
    if (HasUnsentChanges()) title += u" \u00B7 " + LanText(text::kChangesNotSent);
    status->SetTitle(title);
    status->SetState(text_id == kTextNoDevice ? 0 : 1);  // the dot: answering or not
  }
}

// --- Services for the pages -----------------------------------------------------

DeviceDescription MainWindow::Description() {
  std::lock_guard lock(description_mutex_);
  return description_;
}

AppSettings& MainWindow::Settings() { return ctx_.settings; }

Answer MainWindow::MessageBox(const std::u16string& body, const std::u16string& title, int style) {
  return ShowMessageBox(this, body, title, style);
}

void MainWindow::OpenUrl(const std::u16string& url) {
  if (!url.empty()) ctx_.urls.Open(url);
}

void MainWindow::ShowSaveWait() {
  if (!Description().show_savetips) return;
  frame_.ShowSaving(true);
  SetTimer(kSavingTimer, kSavingShownMs);  // restarting it moves the end to 2 s from now
}

void MainWindow::OnTimer(int id) {
  if (id != kSavingTimer) return;
  KillTimer(kSavingTimer);
  frame_.ShowSaving(false);
}

int MainWindow::RequestFactoryReset() {
  if (ShowMessageBox(this, LanText(text::kFactoryResetAsk), LanText(text::kFactoryResetTitle), kMessageBoxYesNo) ==
      Answer::kNo) {
    return 0;
  }
  worker_->ClearReadOnce();
  QueueTask(TaskId::kFactoryReset);
  ShowSaveWait();
  return 1;
}

// --- Profiles -------------------------------------------------------------------------

void MainWindow::OpenProfileDialog() {
  if (profile_dialog_) {
    profile_dialog_->Dismiss();
    return;
  }
  if (!attached()) return;
  MControl* button = FindControl(FrameId::kProfiles);
  if (!button) return;
  ProfileDlg dialog(*this, ctx_.db, current_profile(), kMsgProfileRequest);
  UiBackend* backend = CurrentUiBackend();
  const Rect work_area = backend ? backend->WorkArea() : Rect{0, 0, 1920, 1080};
  const Rect where = ProfileDlg::PlaceNear(ClientToScreen(button->GetRect()), work_area);
  if (!dialog.Create(this, u"ProfileDlg", ws::kPopup | ws::kVisible, ws::kExToolWindow, where)) return;
  profile_dialog_ = &dialog;
  dialog.ShowModal(1);
  profile_dialog_ = nullptr;
}

void MainWindow::ProfileAction(int action, int profile) {
  switch (static_cast<ProfileRequest>(action)) {
    case ProfileRequest::kSelect:
      if (follow_) follow_->UserChose(profile);  // the user's own choice holds until the application changes
      SelectProfile(profile);
      break;
    case ProfileRequest::kImport:
      ImportProfileFile();
      break;
    case ProfileRequest::kExport:
      ExportProfileFile(profile);
      break;
  }
}

void MainWindow::ShowProfileName() {
  auto* button = frame_.profile_button();
  if (!button) return;
  std::u16string name;
  const int profile = current_profile();
  if (profile > 0 && ctx_.db.GetProfileName(profile, name)) {
    button->SetTitle(ShownProfileName(name));
  } else {
    button->SetTitle(LanText(text::kProfile));
  }
}

void MainWindow::SelectProfile(int profile) {
  std::u16string name;
  if (profile <= 0 || !ctx_.db.GetProfileName(profile, name)) return;  // gone, or no settings file
  worker_->set_current_profile(profile);
  if (!ctx_.db.SetActiveProfile(profile)) ApplyStoreProblem({StoreProblemKind::kUnavailable, ctx_.db.path(), {}});
  ShowAndWriteProfile(profile);
}

void MainWindow::ShowAndWriteProfile(int profile) {
  ShowProfileName();
  PagesEvent pages;
  pages.profile = profile;
  pages.lighting = worker_->supports_lighting();
  ApplyPages(pages);
  DeviceTask task = MakeTask(TaskId::kWriteAllSettings);
  task.profile = profile;
  Queue(task);
  ShowSaveWait();
}

void MainWindow::ImportProfileFile() {
  const int profile = current_profile();
  const std::u16string chosen =
      CurrentFileDialogs().OpenFile(this, LanText(text::kImport), FileFilter{u"MouseKey (*.xml)", u"*.xml"});
  if (chosen.empty()) return;
  // The mouse's own limits when its identity was read; else what any mouse takes.
  ValueContext context;
  if (worker_->identity_type() == current_type()) {
    context.sensor_code = worker_->sensor_code();
    context.rate_class = worker_->rate_class();
  }
  for (const DeviceButton& b : Description().buttons) context.button_codes.push_back(b.key_code);
  const ProfileExchangeResult r =
      ImportProfile(ctx_.db, profile, std::filesystem::path(ToUtf8(chosen)), worker_->supports_lighting(), context);
  if (!r) {
    LogWarn("profile import of " + ToUtf8(chosen) + " refused: " + r.refused);
    ShowMessageBox(this, LanText(text::kProfileImportRefused) + u"\n" + FromUtf8(r.refused), LanText(text::kImport),
                   kMessageBoxOk);
    return;
  }
  ShowAndWriteProfile(profile);
  if (r.skipped > 0) {
    // Which ones, for whoever looks into the log.
    for (const std::string& note : r.notes) LogWarn("profile import of " + ToUtf8(chosen) + ": skipped " + note);
    ShowMessageBox(this, LanText(text::kProfileValuesSkipped) + u" " + ToU16(r.skipped), LanText(text::kImport),
                   kMessageBoxOk);
  }
}

void MainWindow::ExportProfileFile(int profile) {
  std::u16string name;
  if (profile <= 0 || !ctx_.db.GetProfileName(profile, name)) return;
  // The suggested file name: the shown name, without folder separators.
  std::u16string suggested = ShownProfileName(name);
  std::replace(suggested.begin(), suggested.end(), u'/', u'-');
  const std::u16string chosen = CurrentFileDialogs().SaveFile(this, LanText(text::kExport),
                                                              FileFilter{u"Profile (*.xml)", u"*.xml"}, suggested + u".xml");
  if (chosen.empty()) return;
  const ProfileExchangeResult r =
      ExportProfile(ctx_.db, profile, worker_->supports_lighting(), std::filesystem::path(ToUtf8(chosen)));
  if (!r) {
    ShowMessageBox(this, LanText(text::kProfileExportFailed) + u"\n" + FromUtf8(r.refused), LanText(text::kExport),
                   kMessageBoxOk);
  }
}

void MainWindow::OnUsbChange(const UsbChangeEvent& event) {
  if (usb_changes_) usb_changes_->OnChange(event);
}

// --- Window messages ----------------------------------------------------------------

LResult MainWindow::OnWindowMessage(unsigned message, WParam w, LParam l) {
  switch (message) {
    case wm::kCommand:
      // The tray menu posts the chosen item's id as l (w is the menu's value,
      // 0); another sender may name the command in w.
      if (l == kCommandTrayExit || w == kCommandTrayExit) {
        EndProgram();
        return 0;
      }
      if (w == kCommandAbout) {
        int release = 0;
        ctx_.devices.ReleaseOfMode(kModeCable, release);
        ShowAboutDialog(this, release);
      }
      break;
    case kMsgTrayCallback:
      OnTrayCallback(l);
      return 0;
    case kMsgExitRequest:
      if (l == kExitRequestCode) {
        EndProgram();
        return 0;
      }
      break;
    case kMsgActivate:
      BringToFront();
      return 0;
    case wm::kClose:
      // The desktop closes the window (its close button, Alt+F4): as our own close button.
      CloseButton();
      return 0;
    case kMsgProfileRequest:
      ProfileAction(static_cast<int>(w), static_cast<int>(l));
      return 0;
    case kMsgUpdateNotice:
      updates_->OnNotice(static_cast<long>(w), static_cast<long>(l));
      return 0;
    case kMsgDownloadProgress:
      if (updates_->OnDownloadProgress(static_cast<int>(l))) return 1;
      break;
    case 1709:
    case 1710:
    case 1711:
      return macro_->OnMacroMessage(message, w, l);
    case wm::kInput:
      if (macro_->OnRawInput(l)) return 0;
      // Key capture of the buttons page.
      if (keys_->OnRawKey(l)) return 0;
      break;
    case kMsgReapplyTexts:
      ApplyAllTexts();
      break;
    case kMsgProfileRulesChanged:
      if (follow_) follow_->Reload(ctx_.db);
      return 1;
    default:
      break;
  }
  return MDialog::OnWindowMessage(message, w, l);
}

void MainWindow::OnTrayCallback(LParam mouse_message) {
  if (mouse_message == wm::kLButtonDown || mouse_message == wm::kLButtonDblClk) {
    BringToFront();
  } else if (mouse_message == wm::kRButtonUp) {
    MenuWnd menu(this);
    if (UiBackend* backend = CurrentUiBackend(); backend && menu.Create(this, backend->CursorPos(), wm::kCommand, 0)) {
      menu.AddMenu(LanText(text::kExit), kCommandTrayExit);
      menu.Show();
    }
  }
}

// --- Closing --------------------------------------------------------------------------

void MainWindow::CloseButton() {
  // Hiding needs the tray to come back from, or programs to follow in the
  // background (a second start shows the window again); else close ends the
  // program.
  const bool hide = tray_available_.load() ? ctx_.settings.ReadInt("exit_mode") == 1 : FollowsInBackground();
  if (!hide) {
    EndProgram();
    return;
  }
  ShowWindow(sw::kHide);
  UpdateFollowBlock(false);  // nobody works in a hidden window
  if (!tray_available_.load()) TellBackgroundOnce();
}

void MainWindow::EndProgram() {
  // The process ends after the close operation: the worker is stopped first, so
  // that no write to the mouse is cut off halfway by the exit.
  Close();
}

void MainWindow::Close() {
  if (closed_.exchange(true)) return;
  if (profile_dialog_) profile_dialog_->EndModal(kIdCancel);
  updates_->CancelTransfers();  // a stalled server must not hold the worker's stop
  if (worker_->IsRunning()) worker_->Stop(1000);
  if (tray_) {
    tray_->Remove();
    tray_.reset();
  }
  DestroyWindow();
}

}  // namespace rodent
