#pragma once
// UpdateFlow: the window's side of the updates. The checks, the application
// download and the firmware upgrade run as device tasks 23, 24, 26 and 27 on
// the worker thread (the jobs below); what they find reaches the UI thread as
// posted work: the settings page's update line and button, the device page's
// firmware field and button, the notices (message 1692) and the progress
// windows.
//
// What the user sees:
//  - a check the user asked for that fails says so ("Could not check for
//    updates"); one that runs by itself (start-up, after a read) fails
//    silently and leaves the pages as they were;
//  - a newer application is announced; on confirmation its package is
//    downloaded and unpacked into the data folder's temp/ and the folder is
//    opened with the desktop. Nothing downloaded is ever run: on Linux the
//    package manager installs programs;
//  - without an update service configured, no check is made and both pages
//    say so;
//  - a package that is not signed by a trusted key is refused before it is
//    unpacked: the mouse is never asked into its boot loader for it, and a
//    message box says so;
//  - a firmware upgrade that fails says so in its window, with the reason,
//    and the window stays until the user closes it; when the mouse may be
//    left in its boot loader the window says that the upgrade can be run
//    again;
//  - a mouse found in its boot loader at start-up (an upgrade interface of a
//    supported pair) is offered the upgrade again.
// Closing a progress window while a package downloads cancels the download.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "update/firmware_upgrade.h"
#include "update/http_client.h"
#include "update/update_check.h"
#include "update/update_service.h"

namespace rodent {

class Emulator;
class MainWindow;
class UpdateProcessDlg;
class UpdateTipDlg;

// Message 1692: wParam 1 application, 2 firmware; lParam 1 a newer version,
// lParam 2 (firmware) the retry of a mouse waiting in its boot loader.
inline constexpr long kNoticeNewer = 1;
inline constexpr long kNoticeBootLoader = 2;

class UpdateFlow {
 public:
  explicit UpdateFlow(MainWindow& window);
  ~UpdateFlow();
  UpdateFlow(const UpdateFlow&) = delete;
  UpdateFlow& operator=(const UpdateFlow&) = delete;

  // How a mouse is brought into its boot loader before an upgrade and out of
  // it after a finished one, by the path of one of its interfaces. A real
  // mouse shows its upgrade interface itself (both empty); the emulated mice
  // need to be told.
  struct BootLoaderControl {
    std::function<void(const std::string& path)> enter;
    std::function<void(const std::string& path)> leave;
  };
  void SetBootLoaderControl(BootLoaderControl control);

  // --- UI thread ---------------------------------------------------------
  // After the configuration was read: the pages' first state.
  void Start();
  // The user asked for a check (the update and firmware buttons): its
  // failure is shown. A check that runs by itself fails silently.
  void RequestApplicationCheck();
  void RequestFirmwareCheck();
  // Message 1692.
  void OnNotice(long which, long kind);
  // The texts of both pages again from the stored states (language change).
  void ApplyTexts();
  // The pages show the firmware state of the model that became the selected one.
  void OnModelChanged();
  // Ends every transfer (the window closes).
  void CancelTransfers();

  // Message 1694: the application download's progress; false without its window.
  bool OnDownloadProgress(int percent);
  // Task 27 has ended: a successful upgrade's window closes.
  void OnUpgradeTaskEnded();

  // --- Worker thread (device tasks 23, 24, 26, 27) -------------------------
  // The worker loaded model `type`: another model's firmware check no longer
  // holds. Told in the worker's order, so a check that follows the load keeps
  // its result however late the pages learn of the load.
  void OnModelLoaded(int type);
  void CheckApplicationJob();
  void CheckFirmwareJob();
  void DownloadApplicationJob();
  void UpgradeFirmwareJob();
  // After the start-up scan: a mouse waiting in its boot loader is offered the
  // upgrade again (its firmware check is queued).
  void LookForBootLoader();

  // --- State (any thread; tests) -------------------------------------------
  int application_state() const;
  std::string application_offered() const;
  int firmware_state() const;
  std::string firmware_offered() const;
  UpdateTipDlg* tip() const { return tip_.get(); }
  // The last firmware upgrade's result (kDownloadFailed before any).
  FirmwareResult last_firmware_result() const;

  // --- An upgrade rodentctl handed over (any thread) -----------------------
  // Takes the one upgrade the window runs at a time: false while the window's
  // own runs or another command's. While it is held the device page says so
  // and the window's own upgrade is refused with a message.
  bool ClaimUpgrade();
  // Gives it back; `written`: the mouse got new firmware (its version is read again).
  void UpgradeEnded(bool written);

  // Per check: what the pages show.
  struct CheckState {
    int state = kCheckNotDone;
    bool failed = false;   // the last check could not decide
    std::string offered;
  };

 private:
  struct Target {
    int vid = 0;
    int pid = 0;
    int type = 0;
    std::string path;  // an interface of the mouse (vendor or upgrade interface)
  };
  class TipProgress;

  // The user's update configuration, read afresh (a changed file counts at once).
  UpdateServiceConfig Service() const;
  // The downloader takes the configuration's plain-http hosts (worker).
  void PrepareHttp();
  std::string ApplicationBase() const;
  std::string FirmwareBase(int type) const;
  bool SelectedTarget(Target& target) const;
  // The selected mouse's firmware version text ("105"); empty when unknown.
  std::string CurrentFirmwareVersion() const;
  void ShowApplicationState();
  void ShowFirmwareState();
  void ShowApplicationResult(const ApplicationDownload& d);
  void OnFirmwareFinished(FirmwareResult result);
  void RunTip();
  // The window's own upgrade cannot start: rodentctl's runs (a message box says so).
  void RefuseWhileCtlUpgrades();

  MainWindow& window_;
  Downloader http_;
  BootLoaderControl boot_loader_;

  mutable std::mutex mutex_;  // guards the members below
  CheckState app_;
  CheckState firmware_;
  int firmware_type_ = 0;          // the model the firmware check was for
  bool retry_pending_ = false;     // the next firmware check is a boot-loader retry
  Target retry_;                   // the mouse waiting in its boot loader
  bool retry_offered_ = false;     // the confirmed upgrade is that retry
  std::string retry_version_;
  std::string job_version_;        // the firmware version task 27 writes
  FirmwareResult last_result_ = FirmwareResult::kDownloadFailed;
  ApplicationDownload app_result_;

  std::atomic<bool> app_busy_{false};       // task 26 queued or running
  std::atomic<bool> firmware_busy_{false};  // task 27 queued or running, or a handed-over upgrade
  std::atomic<bool> external_upgrade_{false};  // the busy upgrade is rodentctl's
  std::atomic<bool> looked_for_boot_loader_{false};
  std::atomic<bool> app_check_requested_{false};
  std::atomic<bool> firmware_check_requested_{false};

  // UI thread only.
  bool app_dialog_open_ = false;
  bool tip_open_ = false;
  bool refusal_pending_ = false;  // an unsigned package closed the window: its message box follows
  std::unique_ptr<UpdateProcessDlg> process_;
  std::unique_ptr<UpdateTipDlg> tip_;
};

// The boot loader control of the emulated mice: the mouse whose interface has
// the path shows its upgrade interface on that connection (and loses it after
// a finished upgrade).
UpdateFlow::BootLoaderControl EmulatedBootLoaderControl(Emulator& emulator);

}  // namespace rodent
