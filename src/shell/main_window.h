#pragma once
// MainWindow: the one main window. It owns the frame, the pages, the small
// windows it keeps (save-wait; the update windows through UpdateFlow), the tray icon and the device
// worker. Control events go to the frame or to the page that made the control
// to the frame or a page. What the worker reports arrives as DeviceEvents on
// the worker thread and is applied here on the UI thread, so page refreshes
// and control updates never run on the worker.
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "device/device_events.h"
#include "device/device_worker.h"
#include "device/usb_change.h"
#include "pages/page.h"
#include "files/app_config.h"
#include "files/device_description.h"
#include "shell/main_frame.h"
#include "ui/ui.h"

namespace rodent {

class AppFollow;
class AppSettings;
class AppSources;
class DeviceManager;
class DevicePage;
class DpiPage;
class GnomeExtension;
class HomePage;
class KeyPage;
class LanguageTable;
class LightPage;
class MacroPage;
class ProfileDlg;
class SettingsDb;
class SettingsPage;
class UpdateFlow;
class UrlOpener;

// Private window messages.
inline constexpr unsigned kMsgTrayCallback = 1690;
inline constexpr unsigned kMsgExitRequest = 1691;
inline constexpr LParam kExitRequestCode = 610;
inline constexpr unsigned kMsgUpdateNotice = 1692;
inline constexpr unsigned kMsgDownloadProgress = 1694;
inline constexpr unsigned kMsgActivate = 1700;        // a second start wants the window up
inline constexpr unsigned kMsgProfileRequest = 1705;
inline constexpr unsigned kMsgProfileRulesChanged = 1712;  // rodentctl changed the programs of a profile
inline constexpr unsigned kMsgReapplyTexts = 2022;
inline constexpr int kCommandTrayExit = 100;
inline constexpr int kCommandAbout = 102;

// What the window needs from the program around it.
struct ShellContext {
  DeviceManager& devices;
  SettingsDb& db;
  Clock& clock;
  AppSettings& settings;
  LanguageTable& language;
  UrlOpener& urls;
  std::string program_folder;  // with trailing '/'
  std::string data_folder;     // with trailing '/'
  std::set<int> offered_languages;
  // Replace the configured update addresses when not empty (a mirror, tests).
  std::string application_update_base;
  std::string firmware_update_base;
  bool update_service = true;  // false: the update tasks do nothing
  // Holds the user's update service configuration and trusted keys (with trailing '/').
  std::string config_folder;
  bool emulated = false;        // the mice are the built-in emulated ones: the window says so
  // Rodent's GNOME Shell extension, for the settings page; null: not asked. Not owned.
  GnomeExtension* gnome_extension = nullptr;
};

class MainWindow final : public MDialog, private PageHost {
  friend class UpdateFlow;

 public:
  static constexpr int kWidth = 1300;
  static constexpr int kHeight = 788;

  explicit MainWindow(ShellContext context);
  ~MainWindow() override;

  // --- MDialog -----------------------------------------------------------
  int OnInitDialog() override;
  void InitUI(Rect client) override;
  void UISize(Rect client) override;
  int OnMessage(int id, int kind, WParam w, LParam l) override;
  int OnNcActivate(bool active) override;
  void OnTimer(int id) override;
  LResult OnWindowMessage(unsigned message, WParam w, LParam l) override;
  void Close() override;

  // --- Operations ----------------------------------------------------------
  // The user picked a device in the device list (UI thread).
  void SelectDeviceFromList();
  // Sets every text of every page from the current language (UI thread).
  void ApplyAllTexts();
  // The settings page's language choice: store, switch, re-apply.
  void ChangeLanguage(int lcid);
  // A hidraw node arrived or left (UI thread).
  void OnUsbChange(const UsbChangeEvent& event);
  // Shows the saving indicator when the description asks for it; it goes
  // kSavingShownMs after the last save. It never covers the pages.
  void ShowSaveWait() override;
  static constexpr int kSavingTimer = 200;
  static constexpr int kSavingShownMs = 2000;
  // Factory reset request: ask, then queue task 20. 0 when declined.
  int RequestFactoryReset() override;
  // The profile button: opens the profile list window above it (modal) while a
  // mouse is attached; a second click while it is open closes it.
  void OpenProfileDialog();
  // kMsgProfileRequest: 0 select `profile` (it becomes current and active, its
  // name shows, the pages follow and the whole profile is sent), 1 import a
  // file into the current profile, 2 export `profile` to a file.
  void ProfileAction(int action, int profile);
  // The current profile's shown name as the profile button's title.
  void ShowProfileName();
  // Profiles follow the application in front, learnt from `sources` (not
  // owned; it outlives the window). Without a call nothing is followed.
  void FollowApplications(AppSources& sources);
  AppFollow* app_follow() const { return follow_.get(); }
  // The machine woke up: rescan and re-read the mice as after a device change.
  void OnResume();

  // --- The device worker -------------------------------------------------
  DeviceWorker& worker() { return *worker_; }
  bool QueueTask(TaskId id) { return worker_->QueueTask(id); }
  bool Queue(DeviceTask task) { return worker_->Queue(std::move(task)); }
  DeviceTaskQueue& tasks() { return worker_->tasks(); }
  WorkerCounters& counters() { return worker_->counters(); }
  int current_type() const { return worker_->current_type(); }
  // UI thread: the selected model has changes its mouse did not take yet (the
  // device title says so).
  bool HasUnsentChanges() const;
  int current_profile() const { return worker_->current_profile(); }
  bool attached() const { return worker_->attached(); }
  bool mouse_link() const { return worker_->mouse_link(); }
  bool has_devices() const { return worker_->has_devices(); }
  bool WasRead(int type) const { return worker_->WasRead(type); }
  int device_stage_count() const { return worker_->device_stage_count(); }
  int device_stage_index() const { return worker_->device_stage_index(); }
  // The dialog confirmed (DoOK) after the firmware upgrade task; null for none.
  void SetDialogToConfirm(MDialog* dialog) { confirm_dialog_.store(dialog); }
  // The update checks, downloads and the firmware upgrade.
  UpdateFlow& updates() { return *updates_; }

  // --- State (tests, the program) ----------------------------------------
  int current_tab() const { return current_tab_.load(); }
  float layout_scale() const { return layout_scale_.load(); }
  const AppConfig& config() const { return config_; }
  MainFrame& frame() { return frame_; }
  HomePage& home_page() { return *home_; }
  MacroPage& macro_page() { return *macro_; }
  KeyPage& key_page() { return *keys_; }
  // Who answers control event (id, kind): "frame", the owning page ("home",
  // "keys", "dpi", "macro", "light", "device", "settings"), "no action" (answered
  // 1 with nothing done) or "" (answered 0).
  std::string_view RouteOf(int id, int kind) const;
  bool saving_shown() const { return frame_.SavingShown(); }
  // The profile list window while it is open (UI thread), else null.
  ProfileDlg* profile_dialog() const { return profile_dialog_; }
  // True once the close operation ran (the program then ends).
  bool closed() const { return closed_.load(); }

 private:
  // What the worker tells, handed to the UI thread.
  class Events final : public DeviceEvents {
   public:
    explicit Events(MainWindow& window) : window_(window) {}
    void OnScan(const ScanEvent& e) override;
    void OnConnection(const ConnectionEvent& e) override;
    void OnModelLoaded(const ModelEvent& e) override;
    void OnSettingsRead(const PagesEvent& e) override;
    void OnSensor(const SensorEvent& e) override;
    void OnBattery(const BatteryEvent& e) override;
    void OnStage(const StageEvent& e) override;
    void OnVersions(const VersionsEvent& e) override;
    void OnWriteProblem(const WriteProblem& e) override;
    void OnUnsent(const UnsentEvent& e) override;
    void OnStoreProblem(const StoreProblem& e) override;
    void OnUpgradeFinished() override;
    void OnTaskDone(const DeviceTask& task, bool ok) override;

   private:
    MainWindow& window_;
  };

  // The events, on the UI thread.
  void ApplyScan(const ScanEvent& e);
  void ApplyConnection(const ConnectionEvent& e);
  void ApplyModel(const ModelEvent& e);
  // Shows or hides the lighting tab (tab 4) for the selected model.
  void ShowLightingTab(bool shown);
  void ApplyPages(const PagesEvent& e);
  void ApplySensor(const SensorEvent& e);
  void ApplyBattery(const BatteryEvent& e);
  void ApplyStage(const StageEvent& e);
  void ApplyWriteProblem(const WriteProblem& e);
  void ApplyUnsent(const UnsentEvent& e);
  void ApplyStoreProblem(const StoreProblem& e);

  void SetDeviceTitle(TextId text_id);
  // The versions of model `type` on its card and, with `selected`, on the
  // device page: the mouse's firmware (its cable interface's
  // release, or what the mouse answered through its receiver) and the
  // receiver's release when it sits behind one.
  void ShowVersions(int type, bool selected);
  // True when the configuration offers model `type` on a cable only (no
  // battery to show).
  bool CableOnly(int type) const;
  // An application rule chose `profile`: make it current, show it, send it.
  void SwitchProfileByRule(int profile);
  // Rule switches wait while the user works in the window, a macro is being
  // recorded, or no mouse is attached.
  void UpdateFollowBlock(bool window_active);
  void CloseSubWindows();
  void ShowDevicePages();
  void HideDevicePages();

  // PageHost
  MDialog& Window() override { return *this; }
  SettingsDb& Db() override { return ctx_.db; }
  DeviceWorker& Device() override { return *worker_; }
  DeviceDescription Description() override;
  const AppConfig& Config() override { return config_; }
  AppSettings& Settings() override;
  Answer MessageBox(const std::u16string& body, const std::u16string& title, int style) override;
  void StoreFailed(const std::string& file) override {
    ApplyStoreProblem({StoreProblemKind::kUnavailable, file, {}});
  }
  void OpenUrl(const std::u16string& url) override;
  float LayoutScale() override { return layout_scale_.load(); }
  void RunOnUiThread(std::function<void()> fn) override { RunOnUi(std::move(fn)); }
  std::string ProgramFolder() override { return ctx_.program_folder; }

  int HandleFrameControl(FrameId id, int kind, WParam w);
  // The page that made control `id`, or null.
  Page* PageOf(int id) const;
  std::array<Page*, 7> Pages() const;

  void SelectProfile(int profile);
  void ImportProfileFile();
  void ExportProfileFile(int profile);
  // Shows `profile` (its name, every page) and sends the whole of it to the
  // mouse (task 5).
  void ShowAndWriteProfile(int profile);

  void OnTabSelected(int index);
  void ShowSettingsPage();
  void ReturnFromSettings();
  void CloseButton();
  void EndProgram();
  void ShowTray();
  // Without a tray: the user keeps following programs after the window is
  // closed (the default) and some profile names a program.
  bool FollowsInBackground();
  // The first time the window goes without a tray, a notification says that
  // Rodent keeps running (once ever: the settings file remembers it).
  void TellBackgroundOnce();
  void OnTrayCallback(LParam mouse_message);

  ShellContext ctx_;
  AppConfig config_;
  MainFrame frame_;
  std::unique_ptr<HomePage> home_;
  std::unique_ptr<KeyPage> keys_;
  std::unique_ptr<DpiPage> dpi_;
  std::unique_ptr<MacroPage> macro_;
  std::unique_ptr<LightPage> light_;
  std::unique_ptr<DevicePage> device_page_;
  std::unique_ptr<SettingsPage> settings_page_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<UsbChangeHandler> usb_changes_;
  ProfileDlg* profile_dialog_ = nullptr;  // UI thread; lives on the stack of its modal run
  std::unique_ptr<AppFollow> follow_;

  mutable std::mutex description_mutex_;
  DeviceDescription description_;
  std::set<std::string> store_problems_shown_;  // UI thread: each file's problem is told once
  std::map<int, int> unsent_;          // UI thread: writes waiting for their mouse, by model
  std::map<int, int> mouse_firmware_;  // UI thread: firmware the mouse answered through its receiver, by model

  FileModelCatalog catalog_;
  Events events_{*this};
  std::atomic<MDialog*> confirm_dialog_{nullptr};
  std::unique_ptr<UpdateFlow> updates_;
  // Declared after everything it reports to: destroyed (joined) first.
  std::unique_ptr<DeviceWorker> worker_;

  std::atomic<float> layout_scale_{1.0f};
  std::atomic<int> current_tab_{1};
  std::atomic<int> remembered_tab_index_{1};
  std::atomic<TextId> title_text_{text::kNoDevice};
  std::atomic<bool> closed_{false};
  std::atomic<bool> tray_available_{false};  // the tray icon is shown
};

}  // namespace rodent
