#include "shell/main_window.h"

#include "common/text.h"
#include "common/texts.h"
#include "device/device_manager.h"
#include "pages/dpi_page.h"
#include "pages/key_page.h"
#include "pages/light_page.h"
#include "pages/macro_page.h"
#include "platform/app_settings.h"
#include "shell/about_dlg.h"
#include "pages/device_page.h"
#include "pages/home_page.h"
#include "shell/language_table.h"
#include "shell/message_box.h"
#include "shell/progress_dlgs.h"
#include "shell/save_wait_dlg.h"
#include "pages/settings_page.h"
#include "shell/sub_windows.h"
#include "shell/url_opener.h"
#include "store/settings_db.h"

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
  home_->on_device_chosen = [this] { SelectDeviceFromList(); };
}

MainWindow::~MainWindow() {
  // The worker reports to the window: it must be gone first.
  worker_->Stop(1000);
  worker_->Join();
  if (save_wait_) save_wait_->DestroyWindow();
  if (update_process_) update_process_->DestroyWindow();
}

// --- Set-up ---------------------------------------------------------------------

int MainWindow::OnInitDialog() {
  MDialog::OnInitDialog();  // builds the controls
  const std::u16string icon = MRender::LoadIconFromFile(u"DeviceDriver.ico");
  if (!icon.empty()) SetIcon(icon);
  ShowTray();
  ctx_.settings.Write(kDeviceTypeSetting, u"101");

  // The models, the addresses and the version.
  const std::u16string pictures = Manager::SkinFolder() + u"device/";
  config_.ReadDeviceConfig(AppConfig::ConfigPath(ctx_.program_folder), pictures);
  home_->FillModels(config_.models);
  settings_page_->SetVersion(config_.version);
  settings_page_->FillLanguages(ctx_.offered_languages, ctx_.language.language());
  frame_.ApplyTexts(config_.version);
  catalog_.SetModels(config_.models);
  worker_->SetSupportRows(config_.support_rows);
  std::vector<UsbPair> pairs;
  for (const ConfigSupportRow& r : config_.support_rows) pairs.push_back({r.vid, r.pid});
  usb_changes_ =
      std::make_unique<UsbChangeHandler>(worker_->sink(), std::move(pairs), [this] { return has_devices(); });

  QueueTask(TaskId::kStartupScan);
  QueueTask(TaskId::kUpdateCheck);
  if (!worker_->IsRunning()) worker_->Start();
  SetMTimer(10);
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
  // Without a notification area a hidden window could never come back: a
  // start with -hide shows it.
  if (!shown && !IsVisible()) ShowWindow(sw::kShow);
}

// --- Texts ----------------------------------------------------------------------

void MainWindow::ApplyAllTexts() {
  frame_.ApplyTexts(config_.version);
  if (auto* status = frame_.status_line()) status->SetTitle(LanText(title_text_.load()));
  for (Page* p : Pages()) {
    p->ApplyTexts();
  }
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
      return 1;  // the profile window comes with the profile exchange
    case FrameId::kFactoryReset:
      return RequestFactoryReset();
  }
  return 0;
}

// --- Pages ------------------------------------------------------------------------

void MainWindow::OnTabSelected(int index) {
  MTabCtrl* tabs = frame_.tabs();
  if (!tabs) return;
  if (frame_.SettingsShown()) frame_.ShowSettings(false);
  const int item = tabs->GetItemID(index);
  if (item < 0) return;
  frame_.ShowTab(item);
  current_tab_.store(item);
  if (item != MainFrame::kTabHome) remembered_tab_index_.store(index);
}

void MainWindow::ShowSettingsPage() { frame_.ShowSettings(true); }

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
  window_.RunOnUi([w = &window_, e] { w->device_page_->ShowFirmwareVersion(e.shown, e.second); });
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
}

void MainWindow::ApplyScan(const ScanEvent& e) {
  DeviceCardList* list = home_->list();
  if (list) {
    list->SetAllDeviceState(0);
    for (const DeviceListRow& row : e.rows) {
      list->SetDeviceState(row.type, row.mode, row.link_state);
      list->SetDeviceVersion(row.type, row.release);
    }
    if (e.selected_type > 0) list->SetSelectDevice(e.selected_type);
  }
  if (e.any_entry && e.attachment != -1) {
    SetDeviceTitle(e.attachment == 0 ? kTextCable : kTextReceiver);
    ShowDevicePages();
  } else {
    SetDeviceTitle(kTextNoDevice);
    home_->ShowList(false);
  }
  CloseSubWindows();
}

void MainWindow::ApplyConnection(const ConnectionEvent& e) {
  DeviceCardList* list = home_->list();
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
      home_->ShowList(e.online_count >= 1);
      break;
    case ConnectionChange::kStillAttached:
      if (list) list->SetDeviceState(e.type, e.mode, 1);
      if (e.title_text != TextId::kNone) SetDeviceTitle(e.title_text);
      if (e.mark_generic && list) list->SetDeviceState(kTypeGeneric, e.generic_mode, 1);
      break;
  }
}

void MainWindow::ApplyModel(const ModelEvent&) {
  // The pages follow with the refresh the worker asks for next.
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
}

void MainWindow::ApplySensor(const SensorEvent& e) {
  dpi_->ShowSensorRange(e.slider_min, e.slider_max, e.max_text, e.step_text);
}

void MainWindow::ApplyBattery(const BatteryEvent& e) {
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

void MainWindow::SetDeviceTitle(TextId text_id) {
  title_text_.store(text_id);
  if (auto* status = frame_.status_line()) {
    status->SetTitle(LanText(text_id));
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
  if (!save_wait_) {
    save_wait_ = std::make_unique<SaveWaitDlg>();
    if (!save_wait_->Create(this, u"SaveWaitDlg", 0x96000000u, ws::kExToolWindow, Rect{0, 0, 500, 200})) {
      save_wait_.reset();
      return;
    }
    save_wait_->CenterWindow();
  }
  save_wait_->Restart();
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
      ShowWindow(sw::kShowNormal);
      return 0;
    case kMsgDownloadProgress:
      if (update_process_) {
        update_process_->SetDownloadProgress(static_cast<int>(l));
        return 1;
      }
      break;
    case 1709:
    case 1710:
    case 1711:
      return macro_->OnMacroMessage(message, w, l);
    case kMsgReapplyTexts:
      ApplyAllTexts();
      break;
    default:
      break;
  }
  return MDialog::OnWindowMessage(message, w, l);
}

void MainWindow::OnTrayCallback(LParam mouse_message) {
  if (mouse_message == wm::kLButtonDown || mouse_message == wm::kLButtonDblClk) {
    ShowWindow(sw::kShowNormal);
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
  // Hiding needs the tray to come back from; without one, close ends the program.
  if (ctx_.settings.ReadInt("exit_mode") == 1 && tray_available_.load()) {
    ShowWindow(sw::kHide);
    return;
  }
  EndProgram();
}

void MainWindow::EndProgram() {
  // The process ends after the close operation: the worker is stopped first, so
  // that no write to the mouse is cut off halfway by the exit.
  Close();
}

void MainWindow::Close() {
  if (closed_.exchange(true)) return;
  if (worker_->IsRunning()) worker_->Stop(1000);
  if (tray_) {
    tray_->Remove();
    tray_.reset();
  }
  if (save_wait_) save_wait_->Close();
  if (update_process_) update_process_->Close();
  DestroyWindow();
}

}  // namespace rodent
