#pragma once
// DeviceMainDlg: the one main window. It owns the frame, the pages, the small
// windows it keeps (save-wait, update progress), the tray icon, and -- through
// its bases -- the device state, the task queue and the worker thread.
// Control events go through the dispatch table (shell/event_dispatch.h) to the
// frame or a page; the worker's hooks land here and are handed to the pages.
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "device/device_main_def.h"
#include "device/thread_basic.h"
#include "device/usb_change.h"
#include "features/page.h"
#include "files/app_config.h"
#include "files/device_description.h"
#include "shell/event_dispatch.h"
#include "shell/main_frame.h"
#include "ui/ui.h"

namespace rodent {

class AppSettings;
class DeviceManager;
class DevicePage;
class DpiPage;
class HomePage;
class KeyPage;
class LanguageTable;
class LightPage;
class MacroPage;
class SaveWaitDlg;
class SettingsDb;
class SettingsPage;
class UpdateProcessDlg;
class UrlOpener;

// Private window messages.
inline constexpr unsigned kMsgTrayCallback = 1690;
inline constexpr unsigned kMsgExitRequest = 1691;
inline constexpr LParam kExitRequestCode = 610;
inline constexpr unsigned kMsgUpdateNotice = 1692;
inline constexpr unsigned kMsgDownloadProgress = 1694;
inline constexpr unsigned kMsgActivate = 1700;        // a second start wants the window up
inline constexpr unsigned kMsgMacroRefused = 1712;    // w: key slot, l: event count
inline constexpr unsigned kMsgProfileRequest = 1705;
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
};

class DeviceMainDlg final : public MDialog,
                            public CThreadBasic,
                            public DeviceMainDef,
                            private PageHost,
                            private DispatchTarget {
 public:
  static constexpr int kWidth = 1300;
  static constexpr int kHeight = 788;

  explicit DeviceMainDlg(ShellContext context);
  ~DeviceMainDlg() override;

  // --- MDialog -----------------------------------------------------------
  int OnInitDialog() override;
  void InitUI(Rect client) override;
  void UISize(Rect client) override;
  int OnMessage(int id, int kind, WParam w, LParam l) override;
  int OnNcActivate(bool) override { return 0; }
  void OnTimer(int) override {}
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
  // Shows the save-wait window when the description asks for it.
  void ShowSaveWait() override;
  // Factory reset request: ask, then queue task 20. 0 when declined.
  int RequestFactoryReset() override;

  // --- State (tests, the program) ----------------------------------------
  int current_tab() const { return current_tab_.load(); }
  float layout_scale() const { return layout_scale_.load(); }
  const AppConfig& config() const { return config_; }
  MainFrame& frame() { return frame_; }
  HomePage& home_page() { return *home_; }
  SaveWaitDlg* save_wait() const { return save_wait_.get(); }
  // True once the close operation ran (the program then ends).
  bool closed() const { return closed_.load(); }

 protected:
  // --- CThreadBasic ------------------------------------------------------
  void Run() override { RunTurn(); }
  void OnStopRequested() override { RequestStop(); }

  // --- DeviceMainDef hooks (worker thread unless noted) --------------------
  void LoadDeviceDescription(int type) override;
  void ApplyDeviceDefaults(bool full) override;
  bool DeviceSupportsLighting() override;
  void RefreshProfileSelector() override {}
  void RefreshKeyPage() override;
  void RefreshMacroList() override;
  void RefreshDpiPage() override;
  void RefreshLightPage() override;
  void RefreshSettingsPage() override;
  void RefreshDpiStages() override;
  void CreateDefaultLights(int profile) override;
  void CloseSubWindows() override;
  void StopMacroRecording() override;
  void ShowDevicePages() override;
  void HideDevicePages() override;
  void SetDeviceListVisible(bool visible) override;
  void ShowNoDeviceHint() override;
  void ShowDpiNotice(int dpi) override;
  void ShowFirmwareVersion(const std::u16string& text, const std::u16string& second) override;
  void MacroUploadRefused(int key_slot, int macro_id, int event_count) override;
  int SelectedKeyNumber() override;

  void SetBatteryDisplays(int type, int level, int status) override;
  void SetDeviceTitle(int text_id) override;
  void SetListDeviceState(int type, int mode, int state) override;
  void SetListAllDeviceState(int state) override;
  void SetListDeviceVersion(int type, int release) override;
  int SelectInDeviceList(int type) override;
  int OnlineDeviceCount() override;
  void SetDpiSliderRange(int min_pos, int max_pos, const std::u16string& max_text,
                         const std::u16string& step_text) override;
  void SetDpiSliderPosition(int pos) override;
  void SelectDpiStage(int index) override;
  void SelectStageCount(int count) override;
  void SelectTab(int index) override;
  void ConfirmDialog(MDialog* dialog) override;

 private:
  // PageHost
  MDialog& Window() override { return *this; }
  SettingsDb& Db() override { return db_; }
  DeviceMainDef& Device() override { return *this; }
  DeviceDescription Description() override;
  const AppConfig& Config() override { return config_; }
  AppSettings& Settings() override;
  int MessageBox(const std::u16string& body, const std::u16string& title, int style) override;
  void OpenUrl(const std::u16string& url) override;
  float LayoutScale() override { return layout_scale_.load(); }
  void RunOnUiThread(std::function<void()> fn) override { RunOnUi(std::move(fn)); }

  // DispatchTarget
  int HandleControl(Owner owner, int id, int kind, WParam w, LParam l) override;
  int HandleFrameControl(int id, int kind, WParam w);

  void OnTabSelected(int index);
  void ShowSettingsPage();
  void ReturnFromSettings();
  void CloseButton();
  void EndProgram();
  void ShowTray();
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
  std::unique_ptr<SaveWaitDlg> save_wait_;
  std::unique_ptr<UpdateProcessDlg> update_process_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<UsbChangeHandler> usb_changes_;

  mutable std::mutex description_mutex_;
  DeviceDescription description_;

  std::atomic<float> layout_scale_{1.0f};
  std::atomic<int> current_tab_{1};
  std::atomic<int> remembered_tab_index_{1};
  std::atomic<int> title_text_{50};
  std::atomic<bool> closed_{false};
};

}  // namespace rodent
