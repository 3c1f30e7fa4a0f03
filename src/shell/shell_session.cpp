/*
 * Runs the program's start-up in a fixed order and owns what it creates. Start reads the
 * configuration first, because the product name it gives names the instance lock and the folders.
 * It then takes the lock, opens the settings file, chooses the language and makes the data folder.
 * Next it creates the device manager and the settings database, which the main window's context
 * refers to, and only then the window. Only the first instance listens for requests, which
 * OnInstanceRequest posts to the window; Run then shows the window modally until it closes.
 */
#include "shell/shell_session.h"

#include "common/file_read.h"
#include "common/startup_trace.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/device_manager.h"
#include "files/app_config.h"
#include "device/mouse_lock_guard.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "shell/language_choice.h"
#include "store/settings_db.h"
#include "ui/message_box.h"
#include "ui/ui.h"

namespace rodent {
namespace {

ShellOptions Resolved(ShellOptions o) {
  if (o.program_folder.empty()) o.program_folder = ProgramFolder();
  // Ensures a trailing slash: "/opt/rodent" becomes "/opt/rodent/", so file names can be appended
  // directly.
  if (o.program_folder.back() != '/') o.program_folder += '/';
  return o;
}

SettingsKeyState KeyState(FileSettings::OpenResult r) {
  switch (r) {
    case FileSettings::OpenResult::kOpened: return SettingsKeyState::kOpened;
    case FileSettings::OpenResult::kCreated: return SettingsKeyState::kCreated;
    case FileSettings::OpenResult::kFailed: break;
  }
  // Reached for kFailed and for any value outside the enum.
  return SettingsKeyState::kFailed;
}

}  // namespace

ShellSession::ShellSession(ShellOptions options, HidBackend& hid, Clock& clock, UrlOpener& urls)
    : options_(Resolved(std::move(options))),
      hid_(hid),
      clock_(clock),
      urls_(urls),
      language_(options_.program_folder) {}

ShellSession::~ShellSession() {
  instance_.reset();  // no more requests for the window
  if (window_) {
    window_->Close();
    window_.reset();
  }
  // The text source points at language_, a member destroyed after this body runs, so it is
  // detached here.
  SetTextSource(nullptr);
}

ShellSession::StartResult ShellSession::Start() {
  // The product name names the lock, the folders and the window.
  problems_.clear();
  AppConfig startup;
  const std::string config_path = AppConfig::ConfigPath(options_.program_folder);
  if (!startup.ReadStartupConfig(config_path)) {
    // Without it there are neither mice nor texts to show: say so and stop.
    problems_.push_back("cannot read the configuration file " + PrintableText(config_path));
    if (options_.message_boxes) {
      // The resource root is set here because the normal path sets it only further down.
      Manager::SetResourceRoot(FromUtf8(options_.program_folder));
      ShowMessageBox(nullptr, u"Cannot read the configuration file " + FromUtf8(config_path) + u".",
                     Manager::GetDeviceName(), kMessageBoxOk);
    }
    return StartResult::kNoConfig;
  }
  if (!startup.product_name.empty()) Manager::SetDeviceName(startup.product_name);
  product_ = ToUtf8(Manager::GetDeviceName());
  offered_ = startup.offered_languages;
  StartupMark("config");

  std::string why;
  const std::vector<std::string> folders = options_.runtime_folder.empty()
      ? RuntimeFolders(&why)
      : std::vector<std::string>{options_.runtime_folder, options_.fallback_runtime_folder};
  std::string problems;
  const std::string runtime = SingleInstance::ChooseFolder(folders, product_, &problems);
  runtime_folder_ = runtime;
  instance_ = std::make_unique<SingleInstance>(runtime, product_);
  const SingleInstance::Result lock = instance_->Acquire();
  switch (lock) {
    case SingleInstance::Result::kOtherRunning: {
      const bool answered = SingleInstance::Send(runtime, product_, InstanceRequest{});
      // The path is copied before the reset destroys the instance that holds it.
      const std::string lock_path = instance_->lock_path();
      instance_.reset();
      if (answered) return StartResult::kOtherInstance;
      problems_.push_back("another " + product_ + " holds " + lock_path + " but does not answer");
      return StartResult::kOtherSilent;
    }
    case SingleInstance::Result::kUnavailable:
      // When the runtime folders could not be found, that reason is added to the folder problems.
      if (!why.empty()) problems += "; " + why;
      problems_.push_back("running without the single-instance check: " + problems);
      break;
    case SingleInstance::Result::kFirst: break;
  }

  const std::string config_folder = options_.config_folder.empty() ? ConfigFolder(product_) : options_.config_folder;
  settings_ = std::make_unique<FileSettings>(config_folder);
  const SettingsKeyState key = KeyState(settings_->OpenOrCreate());
  if (const std::string p = settings_->problem(); !p.empty()) problems_.push_back(p);
  const int system = options_.system_language ? options_.system_language : SystemUiLanguage();
  // The choice takes into account whether the settings file was opened, created or failed, along
  // with the offered languages and the system language (the override when nonzero).
  language_.set_language(ChooseLanguage(*settings_, key, offered_, system));
  // Set before the window is created, so the window is built with this text source already in
  // place.
  SetTextSource(&language_);

  data_folder_ = options_.data_folder.empty() ? DataFolder(product_) : options_.data_folder;
  if (data_folder_.back() != '/') data_folder_ += '/';
  SettingsDb::EnsureDataFolder(data_folder_);  // 0700: the settings hold recorded keystrokes

  Manager::SetResourceRoot(FromUtf8(options_.program_folder));
  devices_ = std::make_unique<DeviceManager>(hid_, clock_, *settings_);
  db_ = std::make_unique<SettingsDb>();
  StartupMark("settings");
  window_ = std::make_unique<MainWindow>(ShellContext{*devices_, *db_, clock_, *settings_, language_, urls_,
                                                         options_.program_folder, data_folder_, offered_,
                                                         options_.application_update_base,
                                                         options_.firmware_update_base,
                                                         options_.update_service, config_folder, options_.emulated,
                                                         options_.gnome_extension});
  // Each task of the worker holds the mice's locks, so that a rodentctl
  // command never talks to a mouse in the middle of one (and waits for it).
  window_->worker().SetTaskGuard(MouseLockGuard(hid_, runtime, product_));
  // A start at log-in goes to the tray when the user asked for it; without a
  // tray the window shows all the same (MainWindow::ShowTray).
  hidden_ = options_.hide || (options_.autorun && settings_->ReadInt("autorun_minimize") == 1);
  // Hidden means the same style without the visible bit.
  const uint32_t style = hidden_ ? (0x96000000u & ~ws::kVisible) : 0x96000000u;
  if (!window_->Create(nullptr, FromUtf8(product_), style, 0,
                       Rect{0, 0, MainWindow::kWidth, MainWindow::kHeight})) {
    window_.reset();
    return StartResult::kFailed;
  }
  window_->CenterWindow();
  StartupMark("window");
  // The command handler and the listener are set up only for kFirst; with kUnavailable the session
  // runs without either.
  if (lock == SingleInstance::Result::kFirst) {
    if (options_.commands) instance_->SetCommandHandler(options_.commands);
    std::string listen_problem;
    // The second callback admits only these three message ids. A failed Listen that leaves the
    // problem text empty adds no problem line.
    if (!instance_->Listen([this](const InstanceRequest& r) { OnInstanceRequest(r); },
                           [](unsigned m) { return m == kMsgExitRequest || m == kMsgReapplyTexts || m == kMsgProfileRulesChanged; },
                           &listen_problem) &&
        !listen_problem.empty()) {
      problems_.push_back(listen_problem);
    }
  }
  return StartResult::kStarted;
}

void ShellSession::OnInstanceRequest(const InstanceRequest& request) {
  // Listener thread: hand over to the window's UI thread.
  if (!window_) return;
  if (request.kind == InstanceRequest::Kind::kActivate) {
    window_->PostWindowMessage(kMsgActivate);
  } else {
    // Other requests are forwarded as they came, with their message and both parameters.
    window_->PostWindowMessage(request.message, static_cast<WParam>(request.wparam), request.lparam);
  }
}

int ShellSession::Run() {
  if (!window_) return 0;
  StartupMark("show");
  // Shown with 1 unless started hidden; a window that no longer exists is not run. The result is 0
  // in every case.
  if (window_->IsWindow()) window_->ShowModal(hidden_ ? 0 : 1);
  return 0;
}

}  // namespace rodent
