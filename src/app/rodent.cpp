// rodent: the window program. Start-up itself lives in src/shell (ShellSession);
// this file adds what needs Qt or real hardware: the Qt view, the desktop's
// URL handler, the screen's DPI, hidraw hot-plug, and the screenshot mode.
#include <QApplication>
#include <QDesktopServices>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QScreen>
#include <QSocketNotifier>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "build_info.h"
#include "common/file_read.h"
#include "common/startup_trace.h"
#include "common/text.h"
#include "app/ctl/ctl_diagnose.h"
#include "app/ctl/ctl_handover.h"
#include "app/mice.h"
#include "files/app_config.h"
#include "platform/display_check.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "pages/macro_page.h"
#include "app/desktop_watch.h"
#include "platform/udev_monitor.h"
#include "shell/command_line.h"
#include "shell/main_window.h"
#include "shell/main_frame.h"
#include "shell/monitor_scale.h"
#include "shell/profile_dlg.h"
#include "shell/shell_session.h"
#include "shell/update_flow.h"
#include "shell/url_opener.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/window_view.h"
#include "ui/ui.h"

using namespace rodent;

namespace {

class DesktopUrlOpener final : public UrlOpener {
 public:
  bool Open(const std::u16string& url) override {
    if (url.empty()) return false;
    return QDesktopServices::openUrl(QUrl(QString::fromStdU16String(url)));
  }
};

std::string ProductName(const std::string& program_folder) {
  AppConfig startup;
  startup.ReadStartupConfig(AppConfig::ConfigPath(program_folder));
  if (!startup.product_name.empty()) Manager::SetDeviceName(startup.product_name);
  return ToUtf8(Manager::GetDeviceName());
}

// The profile list open over the keys page.
constexpr int kProfilesShot = 100;

// The page a screenshot shows: a tab item id (1..7), 56 for the settings page
// or kProfilesShot.
int PageOfName(const std::string& name) {
  if (name == "home") return MainFrame::kTabHome;
  if (name == "keys") return MainFrame::kTabKeys;
  if (name == "dpi") return MainFrame::kTabDpi;
  if (name == "macro") return MainFrame::kTabMacro;
  if (name == "light") return MainFrame::kTabLight;
  if (name == "device") return MainFrame::kTabDevice;
  if (name == "settings") return 56;
  if (name == "profiles") return kProfilesShot;
  return 0;
}

// Runs Qt's pending work until `done` or `timeout_ms`.
template <class F>
bool PumpUntil(F done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    QtBackend::ProcessEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The macro page's picture shows a macro made the way a user makes one: the
// new-macro button, a recording of W A S D with fixed delays, an inserted click.
void MakeSampleMacro(MainWindow& window) {
  auto click = [&](MacroId id) {
    if (MControl* c = window.FindControl(static_cast<int>(id))) c->UserClick();
  };
  click(MacroId::kAddMacro);
  click(IdAt(MacroId::kDelayModeFirst, 2));
  click(MacroId::kRecord);
  for (int vk : {87, 65, 83, 68}) {
    for (bool released : {false, true}) {
      RawKeyEvent e;
      e.vk = vk;
      e.released = released;
      DeliverRawKey(e);
    }
  }
  click(MacroId::kRecord);
  window.macro_page().InsertEvents(kCmdInsertLeftClick);
  if (auto* events = window.FindControlAs<EventList>(MacroId::kEvents)) events->UserSelect(2);
}

bool SaveShot(const QPixmap& shot, const std::string& file) {
  if (!shot.save(QString::fromLocal8Bit(file.c_str()), "PNG")) {
    std::fprintf(stderr, "rodent: cannot write %s\n", PrintableText(file).c_str());
    return false;
  }
  std::printf("rodent: wrote %s (%dx%d)\n", file.c_str(), shot.width(), shot.height());
  std::fflush(stdout);
  return true;
}

// The keys page with the profile list open above the profile button: the list
// runs modally, so it is drawn into the window's picture from inside its run.
int ProfilesShot(QtBackend& backend, MainWindow& window, const std::string& file) {
  if (!window.attached()) {
    std::fprintf(stderr, "rodent: no mouse is attached, so there is no profile list to show\n");
    return 1;
  }
  if (MTabCtrl* tabs = window.frame().tabs()) tabs->SetSelectItem(tabs->FindItemID(MainFrame::kTabKeys));
  for (int i = 0; i < 5; ++i) QtBackend::ProcessEvents();
  auto status = std::make_shared<int>(1);
  QTimer::singleShot(300, [&backend, &window, file, status] {
    WindowView* main = backend.ViewOf(window);
    MWindow* list = MWindow::FindWindow(u"ProfileDlg");
    WindowView* popup = list ? backend.ViewOf(*list) : nullptr;
    if (main && popup) {
      QPixmap shot = main->grab();
      const Rect w = window.GetWindowRect(), l = list->GetWindowRect();
      QPainter painter(&shot);
      painter.drawPixmap(l.left - w.left, l.top - w.top, popup->grab());
      painter.end();
      if (SaveShot(shot, file)) *status = 0;
    } else {
      std::fprintf(stderr, "rodent: the profile list did not open\n");
    }
    if (ProfileDlg* dialog = window.profile_dialog()) dialog->EndModal(kIdCancel);
  });
  window.OnMessage(static_cast<int>(FrameId::kProfiles), msg::kClick, 0, 0);  // returns when the list ends
  return *status;
}

int Screenshot(QtBackend& backend, MainWindow& window, const std::string& file, const std::string& page) {
  // The start-up scan and read (task 1) and the version check (task 23).
  if (!PumpUntil([&] { return window.tasks().Empty() && window.counters().tasks_run >= 2; }, 10000)) {
    std::fprintf(stderr, "rodent: the start-up scan did not finish\n");
  }
  const int item = PageOfName(page);
  if (item == kProfilesShot) return ProfilesShot(backend, window, file);
  if (item == 56) {
    window.OnMessage(40, msg::kClick, 0, 0);
  } else if (item > 1 && window.frame().tabs()) {
    window.frame().tabs()->SetSelectItem(window.frame().tabs()->FindItemID(item));
  }
  if (item == MainFrame::kTabMacro) MakeSampleMacro(window);
  for (int i = 0; i < 5; ++i) QtBackend::ProcessEvents();
  WindowView* view = backend.ViewOf(window);
  if (!view) {
    std::fprintf(stderr, "rodent: no window to render\n");
    return 1;
  }
  const QPixmap shot = view->grab();
  if (!shot.save(QString::fromLocal8Bit(file.c_str()), "PNG")) {
    std::fprintf(stderr, "rodent: cannot write %s\n", PrintableText(file).c_str());
    return 1;
  }
  std::printf("rodent: wrote %s (%dx%d)\n", file.c_str(), shot.width(), shot.height());
  std::fflush(stdout);  // now, not at the end of the process: the start-up benchmark waits for this line
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  StartupMark("main");
  CommandLine cl;
  if (!ParseCommandLine(argc, argv, &cl)) {
    std::fprintf(stderr, "rodent: %s\n%s", cl.error.c_str(), CommandLineUsage().c_str());
    return 2;
  }
  if (cl.version) {
    std::printf("rodent %s\n", RODENT_VERSION);
    return 0;
  }
  if (cl.help) {
    std::printf("%s", CommandLineUsage().c_str());
    return 0;
  }
  const std::string program_folder = ProgramFolder();
  if (cl.quit) {
    const std::string product = ProductName(program_folder);
    InstanceRequest exit{InstanceRequest::Kind::kMessage, kMsgExitRequest, 0, kExitRequestCode};
    std::string why, problems;
    const std::string folder = SingleInstance::ChooseFolder(RuntimeFolders(&why), product, &problems);
    if (folder.empty()) {
      std::fprintf(stderr, "rodent: cannot reach a running %s: %s%s%s\n", product.c_str(), problems.c_str(),
                   why.empty() ? "" : "; ", why.c_str());
      return 1;
    }
    if (SingleInstance::Send(folder, product, exit, 500)) return 0;
    std::fprintf(stderr, "rodent: %s is not running\n", product.c_str());
    return 1;
  }
  const char* page_env = std::getenv("RODENT_SCREENSHOT_PAGE");
  const std::string page = page_env && *page_env ? page_env : "home";
  if (!cl.screenshot.empty() && PageOfName(page) == 0) {
    std::fprintf(stderr, "rodent: RODENT_SCREENSHOT_PAGE=%s is none of home, keys, dpi, macro, light, device, settings, profiles\n",
                 PrintableText(page).c_str());
    return 2;
  }
  if (!cl.screenshot.empty() && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt aborts when no platform plugin can start; look first and say why.
  const DisplayChoice display =
      ChooseDisplayPlatform(DisplayEnvironment::FromProcess(argc, argv), SystemDisplayProbes());
  if (!display.usable) {
    std::fprintf(stderr, "rodent: no usable display: %s\n", display.problem.c_str());
    return 2;
  }
  // Qt gets the reachable platforms to try, in order.
  std::vector<char*> qt_argv(argv, argv + argc);
  std::string platform_flag = "-platform";
  std::string platform_list = display.platform;
  if (!platform_list.empty()) {
    qt_argv.push_back(platform_flag.data());
    qt_argv.push_back(platform_list.data());
  }
  qt_argv.push_back(nullptr);
  int qt_argc = static_cast<int>(qt_argv.size()) - 1;

  Mice mice;
  std::string error;
  // A screenshot shows fresh emulated mice and keeps nothing of them.
  const std::string state_folder = cl.screenshot.empty() ? EmulatorStateFolder(ProductName(program_folder)) : "";
  if (!OpenMice(cl.emulate, cl.scenario, cl.trace, program_folder, state_folder, mice, error)) {
    std::fprintf(stderr, "rodent: %s\n", error.c_str());
    return 2;
  }
  if (!mice.note.empty()) std::fprintf(stderr, "rodent: %s\n", mice.note.c_str());
  StartupMark("mice");

  QApplication app(qt_argc, qt_argv.data());
  // Wayland compositors and docks match the window to its menu entry and icon by this id.
  QGuiApplication::setDesktopFileName(QStringLiteral(RODENT_APP_ID));
  QtBackend backend;
  // A screenshot shows the window at its own size, whatever the screen.
  backend.SetFitToWorkArea(cl.screenshot.empty());
  DesktopUrlOpener urls;
  StartupMark("qt");

  // Qt scales the window to the screen itself, so the monitor scale chooses
  // nothing here; it is reported with --trace.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const int dpi = static_cast<int>(screen->logicalDotsPerInch() * screen->devicePixelRatio() + 0.5);
    const int scale = MonitorScaleFromDpi(dpi);
    if (cl.trace) {
      std::fprintf(stderr, "rodent: screen %dx%d, %d dpi, monitor scale %d%%\n", screen->size().width(),
                   screen->size().height(), dpi, scale);
    }
  }

  ShellOptions options;
  options.program_folder = program_folder;
  options.hide = cl.hide;
  options.autorun = cl.autorun;
  options.message_boxes = cl.screenshot.empty();  // a screenshot has nobody to click a box
  options.update_service = cl.screenshot.empty();  // nor asks the update service anything
  options.emulated = cl.emulate;
  SessionGnomeExtension gnome_extension;
  options.gnome_extension = &gnome_extension;
  // A screenshot is a look, not a use: it keeps the user's settings and data
  // untouched and does not meet a running instance.
  std::filesystem::path scratch;
  if (!cl.screenshot.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rodent-shot-XXXXXX").string();
    if (mkdtemp(tmpl.data())) {
      scratch = tmpl;
      options.config_folder = tmpl + "/config/";
      options.data_folder = tmpl + "/data/";
      options.runtime_folder = tmpl + "/";
    }
  }

  // rodentctl hands its commands to this window while it runs (same user,
  // same mice); they run on the window's worker.
  AppConfig ctl_config;
  const bool ctl_config_read = ctl_config.ReadDeviceConfig(AppConfig::ConfigPath(program_folder), u"");
  ShellSession* running = nullptr;
  if (ctl_config_read && cl.screenshot.empty()) {
    options.commands = [&](const std::vector<std::string>& words,
                           const CommandChannel& channel) -> std::optional<InstanceAnswer> {
      if (!running || !running->window()) return std::nullopt;
      CtlWindow window{running->devices(), running->window()->worker(), running->db(), *mice.backend,
                       ctl_config, CtlMiceMode(cl.emulate, cl.scenario), UdevRulePath(program_folder)};
      window.data_folder = running->data_folder();
      window.lock_folder = running->runtime_folder();
      window.product = running->product();
      window.clock = mice.clock;
      window.emulator = mice.emulator.get();
      UpdateFlow& updates = running->window()->updates();
      window.claim_upgrade = [&updates] { return updates.ClaimUpgrade(); };
      window.upgrade_ended = [&updates](bool written) { updates.UpgradeEnded(written); };
      std::optional<InstanceAnswer> answer = CtlRunHandedOver(window, words, channel);
      // A command may have changed the programs profiles follow.
      if (answer) running->window()->PostWindowMessage(kMsgProfileRulesChanged);
      return answer;
    };
  }

  int status = 0;
  {
    // Outlives the window, which follows it.
    DesktopAppSources app_sources(RODENT_APP_ID,
                                  (std::filesystem::path(program_folder) / "kwin" / "rodent_front_window.js").string());
    ShellSession session(options, *mice.backend, *mice.clock, urls);
    running = &session;
    const ShellSession::StartResult started = session.Start();
    for (const std::string& problem : session.problems()) std::fprintf(stderr, "rodent: %s\n", problem.c_str());
    switch (started) {
      case ShellSession::StartResult::kOtherInstance:
        return 0;  // the running one came to the front
      case ShellSession::StartResult::kFailed:
        std::fprintf(stderr, "rodent: the main window could not be created\n");
        return 1;
      case ShellSession::StartResult::kOtherSilent:
      case ShellSession::StartResult::kNoConfig:
        return 1;
      case ShellSession::StartResult::kStarted:
        break;
    }
    MainWindow& window = *session.window();
    // The emulated mice enter their boot loader when the window upgrades them.
    if (mice.emulator) window.updates().SetBootLoaderControl(EmulatedBootLoaderControl(*mice.emulator));

    // Hot-plug of real devices.
    std::unique_ptr<UdevMonitor> udev;
    std::unique_ptr<QSocketNotifier> notifier;
    if (!cl.emulate) {
      udev = std::make_unique<UdevMonitor>([&window](const UsbChangeEvent& e) { window.OnUsbChange(e); });
      if (udev->Start() && udev->fd() >= 0) {
        notifier = std::make_unique<QSocketNotifier>(udev->fd(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&udev] { udev->Process(); });
      }
    }

    // Profiles that follow the application, and a re-read after a resume.
    std::unique_ptr<ResumeWatch> resume;
    if (cl.screenshot.empty()) {
      window.FollowApplications(app_sources);
      // The system bus is not needed for the first frame.
      backend.AfterFirstFrame(window, [&resume, &window] { resume = std::make_unique<ResumeWatch>(window); });
    }

    if (!cl.screenshot.empty()) {
      status = Screenshot(backend, window, cl.screenshot, page);
    } else {
      status = session.Run();
    }
  }
  if (!scratch.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }
  return status;
}
