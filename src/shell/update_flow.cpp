/*
 * Runs the window's side of the application and firmware updates: worker-thread jobs check,
 * download and write, and UI-thread methods show the results on the settings and device pages, in
 * notices and in modal progress windows. A check stores its finding in `app_` or `firmware_` under
 * `mutex_`, then posts a page refresh and, for a newer version, a notice; the notice asks the user
 * and queues the download or upgrade job. `app_busy_` and `firmware_busy_` mark a job queued or
 * running, and `firmware_busy_` is also taken by a handed-over upgrade, so only one firmware
 * upgrade runs at a time. A job's end comes back to the UI thread, which closes or updates the
 * modal window it left open.
 */
#include "shell/update_flow.h"

#include <utility>

#include "common/log.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/device_manager.h"
#include "emulator/emulator.h"
#include "files/device_description.h"
#include "files/xml_document.h"
#include "pages/device_page.h"
#include "pages/settings_page.h"
#include "shell/main_window.h"
#include "shell/progress_dlgs.h"
#include "shell/url_opener.h"
#include "ui/message_box.h"
#include "update/package_signature.h"
#include "update/update_service.h"

namespace rodent {

namespace {

// Window style shared by both progress windows, the application download's and the firmware
// upgrade's.
constexpr uint32_t kProgressStyle = 0x96000000u;

// The firmware address of a model that is not the selected one, from its
// description file ("" when it names none).
std::string DescriptionFirmwareUrl(const AppConfig& config, int type, const std::string& program_folder) {
  // Each step below returns "" on failure: an unknown type, no description file, a file that does
  // not load, or no `mouse` element with a `firmware` child.
  const DeviceModelEntry* model = config.FindModel(type);
  if (!model) return {};
  const std::filesystem::path file = DescriptionFile(program_folder, model->device_attr);
  if (file.empty()) return {};
  XmlDocument doc;
  if (!doc.LoadFile(file.string())) return {};
  // The search enters `mouse` before looking for `firmware`, so only a `firmware` element inside
  // it counts.
  if (!doc.FindNext(u"mouse") || !doc.EnterElement()) return {};
  if (!doc.FindNext(u"firmware")) return {};
  return ToUtf8(doc.Attribute(u"url"));
}

// "file://" and the folder, each byte outside the plain path characters
// percent-encoded (a space in "Rodent Files", a '#' in a user's name).
std::u16string FolderUrl(const std::string& folder) {
  // Each non-plain byte becomes '%' and two upper-case hex digits: a space (0x20) gives "%20" and
  // '#' (0x23) gives "%23". A multi-byte UTF-8 character has each of its bytes encoded separately.
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : folder) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 0xF];
    }
  }
  return FromUtf8(url);
}

std::u16string FirmwareShown(const std::string& version) { return FromUtf8(FirmwareVersionShown(version)); }

// The reason of a failed upgrade, in the user's language.
std::u16string FailureReason(FirmwareResult result) {
  // Download and package problems each get their own text. Every failure in talking to the mouse
  // falls through to the refusal text below, and so would `kDone`.
  switch (result) {
    case FirmwareResult::kCancelled: return LanText(text::kDownloadCancelled);
    case FirmwareResult::kDownloadFailed: return LanText(text::kDownloadFailed);
    case FirmwareResult::kPackageUnusable:
    case FirmwareResult::kImageUnreadable:
    case FirmwareResult::kImageEmpty:
    case FirmwareResult::kImageTooLarge: return LanText(text::kPackageUnusable);
    case FirmwareResult::kNotSigned: return LanText(text::kFirmwareNotSigned);
    case FirmwareResult::kNoInterface:
    case FirmwareResult::kStartFailed:
    case FirmwareResult::kTransferStopped:
    case FirmwareResult::kChunkRefused:
    case FirmwareResult::kEndFailed:
    case FirmwareResult::kDone: break;
  }
  // Reached for every case that breaks out of the switch above.
  return LanText(text::kMouseRefused);
}

}  // namespace

// Firmware progress from the worker, shown in the firmware window on the UI thread.
class UpdateFlow::TipProgress final : public FirmwareProgress {
 public:
  // Holds a reference to the flow, so it lives only for the length of the upgrade job that creates
  // it.
  explicit TipProgress(UpdateFlow& flow) : flow_(flow) {}
  void OnFirmwareProgress(int percent, TextId text_id) override {
    // Runs on the worker, so the window is touched only in work posted to the UI thread. The
    // posted work checks again that the window is open, since it may have closed in between.
    flow_.window_.RunOnUi([f = &flow_, percent, text_id] {
      if (!f->tip_open_ || !f->tip_) return;
      // Cancel is offered only while the package downloads; once writing starts the window cannot
      // be cancelled.
      f->tip_->SetCancelable(text_id == kTextFirmwareDownloading);
      f->tip_->SetFirmwareProgress(percent, LanText(text_id));
    });
  }
  void OnDownloadProgress(int percent) override {
    flow_.window_.RunOnUi([f = &flow_, percent] {
      if (f->tip_open_ && f->tip_) f->tip_->SetStatus(ProgressLabel(LanText(text::kDownloading), percent));
    });
  }

 private:
  UpdateFlow& flow_;
};

namespace {
// Application download progress: message 1694 to the window.
class PostedProgress final : public DownloadProgress {
 public:
  explicit PostedProgress(MWindow& window) : window_(window) {}
  // Posted rather than run, so the worker never waits on the UI thread; the percent travels as the
  // lParam.
  void OnDownloadProgress(int percent) override { window_.PostWindowMessage(kMsgDownloadProgress, 0, percent); }

 private:
  MWindow& window_;
};
}  // namespace

UpdateFlow::UpdateFlow(MainWindow& window) : window_(window) {}

// Cancels first, so a job still downloading stops before the windows it reports to are destroyed.
UpdateFlow::~UpdateFlow() {
  http_.Cancel();
  if (process_) process_->DestroyWindow();
  if (tip_) tip_->DestroyWindow();
}

void UpdateFlow::SetBootLoaderControl(BootLoaderControl control) { boot_loader_ = std::move(control); }

// --- Addresses and the mouse ---------------------------------------------------------

UpdateServiceConfig UpdateFlow::Service() const { return UpdateServiceConfig::Load(window_.ctx_.config_folder); }

std::string UpdateFlow::ApplicationBase() const {
  // A folder set in the context takes precedence over the service configuration.
  if (!window_.ctx_.application_update_base.empty()) return window_.ctx_.application_update_base;
  return Service().ApplicationBase(ToUtf8(window_.config_.upgrade_url));
}

std::string UpdateFlow::FirmwareBase(int type) const {
  if (!window_.ctx_.firmware_update_base.empty()) return window_.ctx_.firmware_update_base;
  // The selected model's address comes from the description already loaded; any other model's
  // comes from its description file on disk.
  const std::string shipped = type == window_.current_type()
                                  ? ToUtf8(window_.Description().firmware_url)
                                  : DescriptionFirmwareUrl(window_.config_, type, window_.ctx_.program_folder);
  const DeviceModelEntry* model = window_.config_.FindModel(type);
  // An unknown model passes an empty attribute; the service configuration decides from it and the
  // shipped address.
  return Service().FirmwareBase(model ? ToUtf8(model->device_attr) : std::string(), shipped);
}

// Each job calls this before a transfer, so an edited list of plain-http hosts applies to the next
// one.
void UpdateFlow::PrepareHttp() { http_.SetPlainHttpHosts(Service().plain_http_hosts); }

bool UpdateFlow::SelectedTarget(Target& target) const {
  const int type = window_.current_type();
  // Without a selected model (type 0 or below) there is no target.
  if (type <= 0) return false;
  bool found = false;
  int mode = kModeCable;
  for (const DeviceEntryInfo& e : window_.ctx_.devices.Entries()) {
    if (e.device_type != type) continue;
    // A cable connection before the receiver, as the commands go.
    if (found && !(mode != kModeCable && e.mode == kModeCable)) continue;
    target = Target{e.vid, e.pid, type, e.path};
    mode = e.mode;
    found = true;
  }
  return found;
}

std::string UpdateFlow::CurrentFirmwareVersion() const {
  // On its cable the mouse tells its firmware as the USB release number; behind
  // its receiver the read asks it.
  Target target;
  if (SelectedTarget(target)) {
    for (const DeviceEntryInfo& e : window_.ctx_.devices.Entries()) {
      if (e.path == target.path && e.mode == kModeCable) {
        // Release 0x0105 gives high byte 1 and low byte 5 to `FirmwareVersionText`.
        return FirmwareVersionText(static_cast<uint8_t>((e.release >> 8) & 0xFF), static_cast<uint8_t>(e.release & 0xFF));
      }
    }
  }
  // Falls back to the version the worker's last read found; it is empty if no read has told it.
  return ToUtf8(window_.worker().firmware_version());
}

// --- State -------------------------------------------------------------------------------

int UpdateFlow::application_state() const {
  std::lock_guard lock(mutex_);
  return app_.state;
}
std::string UpdateFlow::application_offered() const {
  std::lock_guard lock(mutex_);
  return app_.offered;
}
int UpdateFlow::firmware_state() const {
  std::lock_guard lock(mutex_);
  return firmware_.state;
}
std::string UpdateFlow::firmware_offered() const {
  std::lock_guard lock(mutex_);
  return firmware_.offered;
}
FirmwareResult UpdateFlow::last_firmware_result() const {
  std::lock_guard lock(mutex_);
  return last_result_;
}

// --- The pages ---------------------------------------------------------------------------

void UpdateFlow::Start() {
  ShowApplicationState();
  ShowFirmwareState();
}

void UpdateFlow::ApplyTexts() {
  ShowApplicationState();
  ShowFirmwareState();
}

void UpdateFlow::ShowApplicationState() {
  CheckState s;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock so the texts are built without holding it; `ApplicationBase` reads a
    // file.
    s = app_;
  }
  const bool configured = !ApplicationBase().empty();
  std::u16string status;
  if (!configured) {
    status = LanText(text::kNoUpdateService);
  } else if (s.failed) {
    status = LanText(text::kCheckFailed);
  } else if (s.state == kCheckNewer) {
    status = LanText(text::kNewVersion) + u": v" + FromUtf8(s.offered);
  } else if (s.state == kCheckNotNewer) {
    status = LanText(text::kNoNewVersion);
  }
  // The button stays off after a "not newer" result and while a download is queued or running; a
  // failed check leaves it on so the user can retry.
  const bool enabled = window_.ctx_.update_service && configured && s.state != kCheckNotNewer && !app_busy_.load();
  if (window_.settings_page_) window_.settings_page_->ShowUpdateState(status, enabled, s.failed);
}

void UpdateFlow::ShowFirmwareState() {
  CheckState s;
  {
    std::lock_guard lock(mutex_);
    s = firmware_;
  }
  const bool configured = !FirmwareBase(window_.current_type()).empty();
  std::u16string status;
  // A handed-over upgrade hides whatever the check found; the page shows only that one runs.
  if (external_upgrade_.load()) {
    if (window_.device_page_) window_.device_page_->ShowFirmwareCheck(LanText(text::kUpgradeFromCtl), false, true);
    return;
  }
  if (s.failed) {
    status = LanText(text::kCheckFailed);
  } else if (s.state == kCheckNewer) {
    status = LanText(text::kNewVersion) + u": V" + FirmwareShown(s.offered);
  } else if (s.state == kCheckNotNewer) {
    status = LanText(text::kNoNewVersion);
  } else if (const std::string current = CurrentFirmwareVersion(); !current.empty()) {
    status = LanText(text::kFirmware) + u": " + FirmwareShown(current);  // what the mouse runs
    if (!configured && window_.current_type() > 0) status += u" \u00b7 " + LanText(text::kNoUpdateService);
  } else if (!configured && window_.current_type() > 0) {
    // Beside the version the mouse runs, once its read tells it.
    if (window_.device_page_) window_.device_page_->ShowFirmwareCheck(LanText(text::kNoUpdateService), false, true);
    return;
  }
  // A model without a firmware address has nothing to check.
  const bool enabled = window_.ctx_.update_service && s.state != kCheckNotNewer && configured;
  if (window_.device_page_) window_.device_page_->ShowFirmwareCheck(status, enabled);
}

void UpdateFlow::OnModelChanged() { ShowFirmwareState(); }

void UpdateFlow::OnModelLoaded(int type) {
  std::lock_guard lock(mutex_);
  // A check for a different model no longer holds and is dropped; `firmware_type_` goes back to 0
  // until the next check sets it.
  if (type != firmware_type_) {
    firmware_ = CheckState{};
    firmware_type_ = 0;
  }
}

void UpdateFlow::CancelTransfers() { http_.Cancel(); }

void UpdateFlow::RequestApplicationCheck() {
  // Set before queuing, so the job sees the request and reports a failure instead of staying
  // silent.
  app_check_requested_ = true;
  window_.QueueTask(TaskId::kUpdateCheck);
}

void UpdateFlow::RequestFirmwareCheck() {
  // Checked on the UI thread so the user learns at once instead of the job returning quietly.
  if (FirmwareBase(window_.current_type()).empty()) {
    ShowMessageBox(&window_, LanText(text::kNoUpdateService), LanText(text::kFirmware), kMessageBoxOk);
    return;
  }
  firmware_check_requested_ = true;
  window_.QueueTask(TaskId::kFirmwareUpdateCheck);
}

// --- The checks (worker) -----------------------------------------------------------------

void UpdateFlow::CheckApplicationJob() {
  const std::string base = ApplicationBase();
  if (base.empty()) return;  // no address: the button stays off
  // A cancel meant for a download that is still queued must not be lost.
  if (!app_busy_.load() && !firmware_busy_.load()) http_.Reset();
  PrepareHttp();
  // Consumed by this check, so a later check that runs by itself is silent again.
  const bool requested = app_check_requested_.exchange(false);
  const VersionCheck c = CheckApplication(http_, base, ToUtf8(window_.config_.version));
  if (c.state == kCheckNotDone) {
    Log(requested ? LogLevel::kWarn : LogLevel::kInfo, "update check: " + c.error);
    // On a silent failure nothing changes: neither the stored state nor the pages.
    if (!requested) return;  // silent: the page keeps what it shows
  }
  {
    std::lock_guard lock(mutex_);
    if (c.state == kCheckNotDone) {
      // Only `failed` is set; the previous state and offered version stay, so a "newer" finding is
      // not forgotten.
      app_.failed = true;
    } else {
      app_ = CheckState{c.state, false, c.offered};
    }
  }
  window_.RunOnUi([this] { ShowApplicationState(); });
  // The notice is posted even when a refresh is still pending; `OnNotice` reads the offered
  // version afresh.
  if (c.state == kCheckNewer) window_.PostWindowMessage(kMsgUpdateNotice, 1, kNoticeNewer);
}

void UpdateFlow::CheckFirmwareJob() {
  bool retry = false;
  Target target;
  {
    std::lock_guard lock(mutex_);
    // Taking and clearing the flag together under the lock means each boot-loader retry is run
    // once.
    retry = retry_pending_;
    retry_pending_ = false;
    target = retry_;
  }
  // A retry leaves the user's request flag alone, so the next ordinary check still reports its
  // failure.
  const bool requested = !retry && firmware_check_requested_.exchange(false);
  const int type = retry ? target.type : window_.current_type();
  const std::string base = FirmwareBase(type);
  // No address: nothing is checked and nothing changes.
  if (base.empty()) return;
  if (!app_busy_.load() && !firmware_busy_.load()) http_.Reset();
  PrepareHttp();
  // A mouse in its boot loader runs no firmware: whatever is offered is what it needs.
  const std::string current = retry ? std::string() : CurrentFirmwareVersion();
  const VersionCheck c = CheckFirmware(http_, base, current);
  if (retry) {
    // Only `offered` matters here; the check's state is not stored for a retry.
    if (c.offered.empty()) {
      LogWarn("a mouse waits in its boot loader, but no firmware is offered for it: " + c.error);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      retry_version_ = c.offered;
    }
    window_.PostWindowMessage(kMsgUpdateNotice, 2, kNoticeBootLoader);
    return;
  }
  if (c.state == kCheckNotDone) {
    Log(requested ? LogLevel::kWarn : LogLevel::kInfo, "firmware check: " + c.error);
    if (!requested) return;
  }
  {
    std::lock_guard lock(mutex_);
    // Recorded with the result so `OnModelLoaded` can drop it if another model loads.
    firmware_type_ = type;
    if (c.state == kCheckNotDone) {
      firmware_.failed = true;
    } else {
      firmware_ = CheckState{c.state, false, c.offered};
    }
  }
  window_.RunOnUi([this] { ShowFirmwareState(); });
  if (c.state == kCheckNewer) window_.PostWindowMessage(kMsgUpdateNotice, 2, kNoticeNewer);
}

void UpdateFlow::LookForBootLoader() {
  // Runs at most once however often it is called; the first caller sets the flag.
  if (looked_for_boot_loader_.exchange(true)) return;
  for (const HidDeviceInfo& info : UpgradeInterfaces(window_.ctx_.devices.backend())) {
    for (const ConfigSupportRow& row : window_.config_.support_rows) {
      // The first upgrade interface whose vendor and product IDs match a supported row is taken,
      // and the search ends there.
      if (row.vid != info.vendor_id || row.pid != info.product_id) continue;
      {
        std::lock_guard lock(mutex_);
        retry_ = Target{info.vendor_id, info.product_id, row.device_type, info.path};
        retry_pending_ = true;
      }
      LogInfo("a mouse waits in its boot loader (" + info.path + ")");
      // Queued on the worker directly; `CheckFirmwareJob` sees `retry_pending_` and treats this
      // check as the retry.
      window_.worker().QueueTask(TaskId::kFirmwareUpdateCheck);
      return;
    }
  }
}

// --- The notices (UI thread) -------------------------------------------------------------

void UpdateFlow::OnNotice(long which, long kind) {
  if (which == 1 && kind == kNoticeNewer) {
    const std::string version = application_offered();
    // Nothing is asked when no version is offered or a download is already queued or running.
    if (version.empty() || app_busy_.load()) return;
    const std::u16string body =
        LanText(text::kNewVersion) + u":V" + FromUtf8(version) + u", " + LanText(text::kDownloadNow);
    if (ShowMessageBox(&window_, body, LanText(text::kSoftwareUpdate), kMessageBoxYesNo) != Answer::kYes) return;
    // Clears a cancel left by an earlier download before this one is queued.
    http_.Reset();
    app_busy_ = true;
    ShowApplicationState();
    window_.QueueTask(TaskId::kDownloadAppUpdate);
    if (process_) process_->DestroyWindow();
    // The old window is destroyed before a new one is made, so only one exists at a time.
    process_ = std::make_unique<UpdateProcessDlg>();
    if (!process_->Create(&window_, u"UpdateProcessDlg", kProgressStyle, ws::kExToolWindow,
                          Rect{0, 0, UpdateProcessDlg::kWidth, UpdateProcessDlg::kHeight})) {
      process_.reset();
      return;  // the result is shown when it comes
    }
    process_->CenterWindow();
    app_dialog_open_ = true;
    // Blocks until the download's end posts `EndModal` or the user closes the window.
    process_->ShowModal();
    app_dialog_open_ = false;
    // Still busy means the user closed the window first; the cancelled result then shows nothing.
    if (app_busy_.load()) {
      http_.Cancel();  // closed before the download ended; a cancelled one is not reported
      return;
    }
    ApplicationDownload result;
    {
      std::lock_guard lock(mutex_);
      result = app_result_;
    }
    ShowApplicationResult(result);
    return;
  }
  if (which != 2) return;
  // One upgrade at a time: a notice arriving while one runs is dropped, with a message only when
  // the running one was handed over.
  if (firmware_busy_.load()) {
    if (external_upgrade_.load()) RefuseWhileCtlUpgrades();
    return;
  }
  const bool retry = kind == kNoticeBootLoader;
  if (!retry && kind != kNoticeNewer) return;
  std::string version;
  {
    std::lock_guard lock(mutex_);
    // A retry writes the version found for the boot-loader mouse; otherwise it writes the offered
    // one.
    version = retry ? retry_version_ : firmware_.offered;
  }
  if (version.empty()) return;
  const std::u16string body = retry ? LanText(text::kBootLoaderRetry)
                                    : LanText(text::kNewVersion) + u":V" + FirmwareShown(version) + u", " +
                                          LanText(text::kInstallNow);
  if (ShowMessageBox(&window_, body, LanText(text::kFirmware), kMessageBoxYesNo) != Answer::kYes) return;
  {
    std::lock_guard lock(mutex_);
    // Stored before the job is queued so `UpgradeFirmwareJob` knows which target and version to
    // use.
    retry_offered_ = retry;
    job_version_ = version;
  }
  // rodentctl may have begun one while the question was open.
  if (bool idle = false; !firmware_busy_.compare_exchange_strong(idle, true)) {
    RefuseWhileCtlUpgrades();
    return;
  }
  http_.Reset();
  window_.QueueTask(TaskId::kFirmwareUpgrade);
  // Opened after queuing; the job's progress reaches the window through `TipProgress`.
  RunTip();
}

void UpdateFlow::RefuseWhileCtlUpgrades() {
  ShowMessageBox(&window_, LanText(text::kUpgradeFromCtlRefused), LanText(text::kFirmware), kMessageBoxOk);
}

bool UpdateFlow::ClaimUpgrade() {
  // Fails when the window's own upgrade holds the flag or another handed-over one does; on success
  // the flag is held until `UpgradeEnded`.
  if (bool idle = false; !firmware_busy_.compare_exchange_strong(idle, true)) return false;
  external_upgrade_ = true;
  window_.RunOnUi([this] { ShowFirmwareState(); });
  return true;
}

void UpdateFlow::UpgradeEnded(bool written) {
  if (written) {
    // The mouse runs its new firmware: its version is read again.
    std::lock_guard lock(mutex_);
    // Cleared so the page shows the version the mouse runs again rather than an old offer.
    firmware_ = CheckState{};
    retry_offered_ = false;
  }
  external_upgrade_ = false;
  // Given back last, after `external_upgrade_` is cleared, so a new claim never sees the old
  // owner.
  firmware_busy_ = false;
  window_.RunOnUi([this] { ShowFirmwareState(); });
}

void UpdateFlow::RunTip() {
  // Only one upgrade window exists at a time; the previous one is destroyed first.
  if (tip_) tip_->DestroyWindow();
  tip_ = std::make_unique<UpdateTipDlg>();
  if (!tip_->Create(&window_, u"UpdateTipDlg", kProgressStyle, ws::kExToolWindow,
                    Rect{0, 0, UpdateTipDlg::kWidth, UpdateTipDlg::kHeight})) {
    tip_.reset();
    return;  // a failure is shown in a message box when it comes
  }
  tip_->CenterWindow();
  tip_open_ = true;
  tip_->ShowModal();
  tip_open_ = false;
  // Set by `OnFirmwareFinished` before it closed the window, so the refusal's message box opens
  // after the modal loop ends, not on top of it.
  if (refusal_pending_) {
    refusal_pending_ = false;
    ShowMessageBox(&window_, LanText(text::kFirmwareNotSigned), LanText(text::kFirmware), kMessageBoxOk);
    return;
  }
  // Closed while the package was still downloading: that download ends.
  if (firmware_busy_.load() && tip_->cancelable() && !tip_->failed()) http_.Cancel();
}

bool UpdateFlow::OnDownloadProgress(int percent) {
  // Without the open download window the progress is not shown, and false tells the caller so.
  if (!process_ || !app_dialog_open_) return false;
  process_->SetDownloadProgress(percent);
  return true;
}

void UpdateFlow::OnUpgradeTaskEnded() {
  // The upgrade went through: its window closes by itself; a failure stays.
  if (tip_ && tip_open_ && !tip_->failed() && last_firmware_result() == FirmwareResult::kDone) tip_->DoOK();
}

// --- Downloads and the upgrade (worker) -----------------------------------------------

void UpdateFlow::DownloadApplicationJob() {
  // The version is read when the job runs, so a check between the confirmation and now can change
  // it.
  const std::string version = application_offered();
  PostedProgress progress(window_);
  PrepareHttp();
  const ApplicationDownload d =
      DownloadApplication(http_, ApplicationBase(), version, window_.ctx_.data_folder + "temp/", &progress,
                          TrustedKeys::Load(window_.ctx_.program_folder, window_.ctx_.config_folder));
  // A cancelled download is not logged as a failure.
  if (!d.ok && d.http != kHttpCancelled) LogWarn("application download: " + d.error);
  // `d` is copied into the posted work, so the result stays valid after this job returns.
  window_.RunOnUi([this, d] {
    {
      std::lock_guard lock(mutex_);
      app_result_ = d;
    }
    // Cleared before `EndModal`, so `OnNotice` sees the download as ended and shows the stored
    // result.
    app_busy_ = false;
    ShowApplicationState();
    if (app_dialog_open_ && process_) {
      process_->EndModal(kIdOk);  // the notice that runs the window shows the result
    } else {
      ShowApplicationResult(d);
    }
  });
}

void UpdateFlow::ShowApplicationResult(const ApplicationDownload& d) {
  if (d.ok) {
    window_.ctx_.urls.Open(FolderUrl(d.folder));
    ShowMessageBox(&window_, LanText(text::kDownloadedTo) + u"\n" + FromUtf8(d.folder), LanText(text::kSoftwareUpdate),
                   kMessageBoxOk);
  } else if (d.not_signed) {
    ShowMessageBox(&window_, LanText(text::kUpdateNotSigned), LanText(text::kSoftwareUpdate), kMessageBoxOk);
  } else if (d.http != kHttpCancelled) {
    ShowMessageBox(&window_, LanText(text::kDownloadFailed) + u": " + FromUtf8(d.error),
                   LanText(text::kSoftwareUpdate), kMessageBoxOk);
  }
}

void UpdateFlow::UpgradeFirmwareJob() {
  Target target;
  bool retry = false;
  std::string version;
  {
    std::lock_guard lock(mutex_);
    // Read together under one lock so the target and version belong to the same confirmation.
    retry = retry_offered_;
    target = retry_;
    version = job_version_;
  }
  FirmwareOutcome outcome;
  // A retry uses the stored boot-loader mouse; otherwise the selected mouse must still be found
  // now.
  if (!retry && !SelectedTarget(target)) {
    outcome.result = FirmwareResult::kNoInterface;
    outcome.detail = "no mouse is selected";
  } else {
    FirmwareJob job;
    job.base = FirmwareBase(target.type);
    job.version = version;
    job.work_folder = window_.ctx_.data_folder + "temp/firmware/";
    job.vid = target.vid;
    job.pid = target.pid;
    job.keys = TrustedKeys::Load(window_.ctx_.program_folder, window_.ctx_.config_folder);
    // Only a verified image brings the mouse into its boot loader.
    if (boot_loader_.enter && !target.path.empty()) {
      // Captures the path by value; `RunFirmwareUpdate` calls this only once the image is
      // verified.
      job.before_write = [this, path = target.path] { boot_loader_.enter(path); };
    }
    PrepareHttp();
    TipProgress progress(*this);
    outcome = RunFirmwareUpdate(http_, window_.ctx_.devices.backend(), window_.ctx_.clock, job, &progress);
    // The mouse is told to leave its boot loader only after a finished write.
    if (outcome.result == FirmwareResult::kDone && boot_loader_.leave && !target.path.empty()) {
      boot_loader_.leave(target.path);
    }
  }
  {
    std::lock_guard lock(mutex_);
    // Stored before the UI is told, so `last_firmware_result` and `OnUpgradeTaskEnded` see this
    // result.
    last_result_ = outcome.result;
  }
  if (outcome.result != FirmwareResult::kDone) {
    LogWarn(std::string("firmware upgrade: ") + FirmwareResultText(outcome.result) +
            (outcome.detail.empty() ? "" : " (" + outcome.detail + ")"));
  }
  window_.RunOnUi([this, r = outcome.result] { OnFirmwareFinished(r); });
}

void UpdateFlow::OnFirmwareFinished(FirmwareResult result) {
  // Freed first, so a notice that arrives after this can start a new upgrade.
  firmware_busy_ = false;
  if (result == FirmwareResult::kDone) {
    // The mouse restarts with the new firmware: its version is read again.
    {
      std::lock_guard lock(mutex_);
      firmware_ = CheckState{};
      retry_offered_ = false;
    }
    ShowFirmwareState();
    return;
  }
  if (result == FirmwareResult::kNotSigned) {
    // Its own message box: the progress window closes, nothing was written.
    if (tip_ && tip_open_) {
      // The flag is set before `DoOK`, so `RunTip` shows the message once the window's modal loop
      // returns.
      refusal_pending_ = true;
      tip_->DoOK();
    } else {
      ShowMessageBox(&window_, LanText(text::kFirmwareNotSigned), LanText(text::kFirmware), kMessageBoxOk);
    }
    return;
  }
  const std::u16string reason = FailureReason(result);
  const std::u16string advice = MayBeInBootLoader(result) ? LanText(text::kMayBeInBootLoader) : std::u16string();
  if (tip_ && tip_open_) {
    // The window stays open with the reason until the user closes it.
    tip_->ShowFailure(reason, advice);
  } else if (result != FirmwareResult::kCancelled) {
    // The window is gone (it could not be made): the failure still shows.
    ShowMessageBox(&window_, LanText(text::kUpgradeFailed) + u": " + reason + (advice.empty() ? u"" : u"\n" + advice),
                   LanText(text::kFirmware), kMessageBoxOk);
  }
}

namespace {
// Calls `fn` with the mouse and connection one of whose interfaces has `path`.
template <class F>
void OnEmulatedMouse(Emulator& emulator, const std::string& path, F fn) {
  // Checks each mouse's cable link, then its receiver link, and stops at the first whose vendor
  // path or boot-loader path equals `path`. No match: `fn` is not called.
  for (int m = 0; m < emulator.MouseCount(); ++m) {
    for (Link link : {Link::kCable, Link::kReceiver}) {
      const std::string vendor = emulator.Path(m, link);
      // A link without a vendor path is not connected and is skipped.
      if (vendor.empty()) continue;
      if (vendor == path || emulator.Path(m, link, kBootLoaderInterface) == path) {
        fn(m, link);
        return;
      }
    }
  }
}
}  // namespace

UpdateFlow::BootLoaderControl EmulatedBootLoaderControl(Emulator& emulator) {
  UpdateFlow::BootLoaderControl c;
  // Captures the emulator by reference, so it must outlive the control and any job that calls it.
  c.enter = [&emulator](const std::string& path) {
    OnEmulatedMouse(emulator, path, [&](int m, Link link) { emulator.EnterUpgradeMode(m, link); });
  };
  c.leave = [&emulator](const std::string& path) {
    // Leaving takes only the mouse; the link it entered on is not needed.
    OnEmulatedMouse(emulator, path, [&](int m, Link) { emulator.LeaveUpgradeMode(m); });
  };
  return c;
}

}  // namespace rodent
