#include "shell/shell_session.h"

#include "common/text.h"
#include "common/texts.h"
#include "device/device_manager.h"
#include "files/app_config.h"
#include "platform/paths.h"
#include "shell/device_main_dlg.h"
#include "shell/language_choice.h"
#include "store/settings_db.h"
#include "ui/ui.h"

namespace rodent {
namespace {

ShellOptions Resolved(ShellOptions o) {
  if (o.program_folder.empty()) o.program_folder = ProgramFolder();
  if (o.program_folder.back() != '/') o.program_folder += '/';
  return o;
}

SettingsKeyState KeyState(FileSettings::OpenResult r) {
  switch (r) {
    case FileSettings::OpenResult::kOpened: return SettingsKeyState::kOpened;
    case FileSettings::OpenResult::kCreated: return SettingsKeyState::kCreated;
    case FileSettings::OpenResult::kFailed: break;
  }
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
  SetTextSource(nullptr);
}

ShellSession::StartResult ShellSession::Start() {
  // The product name names the lock, the folders and the window.
  AppConfig startup;
  startup.ReadStartupConfig(AppConfig::ConfigPath(options_.program_folder));
  if (!startup.product_name.empty()) Manager::SetDeviceName(startup.product_name);
  product_ = ToUtf8(Manager::GetDeviceName());
  offered_ = startup.offered_languages;

  const std::string runtime = options_.runtime_folder.empty() ? RuntimeFolder() : options_.runtime_folder;
  instance_ = std::make_unique<SingleInstance>(runtime, product_);
  if (instance_->Acquire() == SingleInstance::Result::kOtherRunning) {
    SingleInstance::Send(runtime, product_, InstanceRequest{});
    instance_.reset();
    return StartResult::kOtherInstance;
  }

  settings_ = std::make_unique<FileSettings>(options_.config_folder.empty() ? ConfigFolder(product_)
                                                                            : options_.config_folder);
  const SettingsKeyState key = KeyState(settings_->OpenOrCreate());
  const int system = options_.system_language ? options_.system_language : SystemUiLanguage();
  language_.set_language(ChooseLanguage(*settings_, key, offered_, system));
  SetTextSource(&language_);

  data_folder_ = options_.data_folder.empty() ? DataFolder(product_) : options_.data_folder;
  if (data_folder_.back() != '/') data_folder_ += '/';
  SettingsDb::EnsureDataFolder(data_folder_);  // 0700: the settings hold recorded keystrokes

  Manager::SetResourceRoot(FromUtf8(options_.program_folder));
  devices_ = std::make_unique<DeviceManager>(hid_, clock_, *settings_);
  db_ = std::make_unique<SettingsDb>();
  window_ = std::make_unique<DeviceMainDlg>(ShellContext{*devices_, *db_, clock_, *settings_, language_, urls_,
                                                         options_.program_folder, data_folder_, offered_});
  const uint32_t style = options_.hide ? (0x96000000u & ~ws::kVisible) : 0x96000000u;
  if (!window_->Create(nullptr, FromUtf8(product_), style, 0,
                       Rect{0, 0, DeviceMainDlg::kWidth, DeviceMainDlg::kHeight})) {
    window_.reset();
    return StartResult::kFailed;
  }
  window_->CenterWindow();
  instance_->Listen([this](const InstanceRequest& r) { OnInstanceRequest(r); },
                    [](unsigned m) { return m == kMsgExitRequest || m == kMsgReapplyTexts; });
  return StartResult::kStarted;
}

void ShellSession::OnInstanceRequest(const InstanceRequest& request) {
  // Listener thread: hand over to the window's UI thread.
  if (!window_) return;
  if (request.kind == InstanceRequest::Kind::kActivate) {
    window_->PostWindowMessage(kMsgActivate);
  } else {
    window_->PostWindowMessage(request.message, static_cast<WParam>(request.wparam), request.lparam);
  }
}

int ShellSession::Run() {
  if (!window_) return 0;
  if (window_->IsWindow()) window_->ShowModal(options_.hide ? 0 : 1);
  return 0;
}

}  // namespace rodent
