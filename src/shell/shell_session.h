#pragma once
// The program's start-up, without the drawing back end: the product name from
// config.xml, the single-instance check, the language, the data folders, the
// settings file, the device manager, the settings database and the main
// window. The window program adds the Qt view and the HID back end; the tests
// drive the same start-up headless against the emulator.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "platform/hid_backend.h"
#include "platform/settings_file.h"
#include "platform/single_instance.h"
#include "shell/language_table.h"

namespace rodent {

class MainWindow;
class DeviceManager;
class GnomeExtension;
class SettingsDb;
class UrlOpener;

struct ShellOptions {
  std::string program_folder;  // empty: ProgramFolder()
  std::string config_folder;   // empty: ConfigFolder(product)
  std::string data_folder;     // empty: DataFolder(product)
  std::string runtime_folder;  // empty: RuntimeFolders()
  std::string fallback_runtime_folder;  // with runtime_folder: tried when that one will not do
  int system_language = 0;     // 0: from the locale environment
  bool hide = false;
  bool autorun = false;        // started at log-in: hidden when "autorun_minimize" is 1
  bool message_boxes = true;   // false: start-up failures are only returned (nobody to click a box)
  // Runs the rodentctl commands handed over on the socket (on its listener thread).
  SingleInstance::CommandHandler commands;
  // Replace the configured update addresses when not empty (a mirror, tests).
  std::string application_update_base;
  std::string firmware_update_base;
  bool update_service = true;  // false: tasks 23, 24, 26 and 27 do nothing (a screenshot)
  bool emulated = false;       // the mice are the built-in emulated ones (--emulate)
  // Rodent's GNOME Shell extension as the settings page shows it; null: not shown. Not owned.
  GnomeExtension* gnome_extension = nullptr;
};

class ShellSession {
 public:
  ShellSession(ShellOptions options, HidBackend& hid, Clock& clock, UrlOpener& urls);
  ~ShellSession();
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  enum class StartResult {
    kStarted,        // the main window exists and its worker runs
    kOtherInstance,  // another instance runs; it was asked to come up
    kFailed,         // the window could not be created (no UI back end)
    kOtherSilent,    // another instance holds the lock but does not answer (problem() says where)
    kNoConfig,       // config.xml cannot be read (a message box said so; problem() too)
  };
  // Runs the start-up up to the created main window (shown unless `hide`).
  // Needs an installed UI back end.
  StartResult Start();
  // Runs the main window until it closes. 0.
  int Run();

  MainWindow* window() const { return window_.get(); }
  const std::string& product() const { return product_; }
  int language() const { return language_.language(); }
  const std::string& data_folder() const { return data_folder_; }
  // The folder of the single-instance lock and the mice's locks ("" when none will do).
  const std::string& runtime_folder() const { return runtime_folder_; }
  // The window was created hidden (-hide, or -autorun with "start minimised").
  bool started_hidden() const { return hidden_; }
  FileSettings& settings() { return *settings_; }
  DeviceManager& devices() { return *devices_; }
  SettingsDb& db() { return *db_; }
  // What went wrong or is missing: for kOtherSilent and kNoConfig the reason;
  // after kStarted what the program runs without (no single-instance check,
  // settings not saved), one line each.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  void OnInstanceRequest(const InstanceRequest& request);

  ShellOptions options_;
  HidBackend& hid_;
  Clock& clock_;
  UrlOpener& urls_;
  std::string product_;
  std::string data_folder_;
  std::string runtime_folder_;
  bool hidden_ = false;
  std::set<int> offered_;
  std::vector<std::string> problems_;
  LanguageTable language_;
  std::unique_ptr<FileSettings> settings_;
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<DeviceManager> devices_;
  std::unique_ptr<SettingsDb> db_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace rodent
