// The window in front told over the session bus: Rodent's KWin script and
// GNOME Shell extension, run by a fake compositor that owns the compositor's
// bus name on a private session bus, report to Rodent's receiver, and the
// reports switch the profile follower. Run by front_window_bus.sh under
// dbus-run-session; elsewhere these tests are skipped.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bus_front_window.h"
#include "platform/program_list.h"
#include "store/app_rules.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace rodent {
namespace {

using test::WaitFor;

constexpr const char* kRodentName = "io.github.rodent.Rodent";
const std::string kSource = RODENT_SOURCE_DIR;
const std::string kScript = kSource + "/data/kwin/rodent_front_window.js";

bool OnPrivateBus() { return std::getenv("RODENT_PRIVATE_BUS") != nullptr; }

// A compositor on its own bus connection and thread: KWin (its scripting
// interface) or GNOME Shell (its extensions interface).
class FakeCompositor {
 public:
  explicit FakeCompositor(bool kwin) : kwin_(kwin) {
    EXPECT_GE(sd_bus_open_user(&bus_), 0);
    EXPECT_GE(sd_bus_add_object(bus_, &slot_, kwin ? "/Scripting" : "/org/gnome/Shell", &OnCall, this), 0);
    EXPECT_GE(sd_bus_request_name(bus_, kwin ? "org.kde.KWin" : "org.gnome.Shell", 0), 0);
    thread_ = std::thread([this] { Loop(); });
  }
  ~FakeCompositor() {
    stop_ = true;
    thread_.join();
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
  }

  // What KWin was asked, in order.
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The answers to our reports: "" for a plain return, else the error's name.
  std::vector<std::string> Answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  void SetExtensionState(double state) {
    std::lock_guard lock(mutex_);
    extension_state_ = state;
  }
  // Reports the window in front to Rodent, from this compositor's connection;
  // `type` is the pid's D-Bus type.
  void Report(char type, double pid, const std::string& app) {
    Do([this, type, pid, app](sd_bus* bus) {
      active_ = {pid, app};
      SendReport(bus, this, type, pid, app);
    });
  }
  void EmitExtensionState(double state) {
    Do([state](sd_bus* bus) {
      sd_bus_emit_signal(bus, "/org/gnome/Shell", "org.gnome.Shell.Extensions", "ExtensionStateChanged", "sa{sv}",
                         kGnomeExtensionUuid, 1, "state", "d", state);
    });
  }
  void ReleaseName() {
    Do([this](sd_bus* bus) { sd_bus_release_name(bus, kwin_ ? "org.kde.KWin" : "org.gnome.Shell"); });
  }

  // Sends a report from `bus` (this compositor's or a stranger's) and keeps the answer.
  static void SendReport(sd_bus* bus, FakeCompositor* keeper, char type, double pid, const std::string& app) {
    sd_bus_message* m = NewReport(bus, type, pid, app);
    sd_bus_call_async(bus, nullptr, m, &OnAnswer, keeper, 0);
    sd_bus_message_unref(m);
  }
  static sd_bus_message* NewReport(sd_bus* bus, char type, double pid, const std::string& app) {
    sd_bus_message* m = nullptr;
    sd_bus_message_new_method_call(bus, &m, kRodentName, kBusPath, kBusInterface, "ActiveWindowChanged");
    uint32_t u = static_cast<uint32_t>(pid);
    int32_t i = static_cast<int32_t>(pid);
    double d = pid;
    const void* value = type == 'u' ? static_cast<const void*>(&u) : type == 'i' ? static_cast<const void*>(&i) : &d;
    sd_bus_message_append_basic(m, type, value);
    sd_bus_message_append_basic(m, 's', app.c_str());
    return m;
  }

 private:
  void Do(std::function<void(sd_bus*)> action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
  }

  void Loop() {
    while (!stop_) {
      pollfd p{};
      {
        std::lock_guard lock(mutex_);
        for (auto& a : actions_) a(bus_);
        actions_.clear();
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        p.fd = sd_bus_get_fd(bus_);
        p.events = static_cast<short>(sd_bus_get_events(bus_));
      }
      ::poll(&p, 1, 5);
    }
  }

  static int OnAnswer(sd_bus_message* m, void* self, sd_bus_error* /*error*/) {
    auto* me = static_cast<FakeCompositor*>(self);
    const sd_bus_error* e = sd_bus_message_get_error(m);
    me->answers_.push_back(e != nullptr && e->name != nullptr ? e->name : "");  // under the loop's lock
    return 1;
  }

  // Runs under the loop's lock.
  static int OnCall(sd_bus_message* m, void* self, sd_bus_error* /*error*/) {
    auto* me = static_cast<FakeCompositor*>(self);
    const char* member = sd_bus_message_get_member(m);
    const std::string call = member != nullptr ? member : "";
    if (me->kwin_) {
      if (call == "loadScript") {
        const char* path = nullptr;
        const char* name = nullptr;
        sd_bus_message_read(m, "ss", &path, &name);
        me->calls_.push_back(call + " " + path + " " + name);
        return sd_bus_reply_method_return(m, "i", 7);
      }
      if (call == "unloadScript") {
        const char* name = nullptr;
        sd_bus_message_read(m, "s", &name);
        me->calls_.push_back(call + " " + name);
        return sd_bus_reply_method_return(m, "b", 1);
      }
      me->calls_.push_back(call);
      const int r = sd_bus_reply_method_return(m, "");
      // As the script does when it starts: the window in front, told at once.
      if (call == "start" && me->active_) {
        SendReport(sd_bus_message_get_bus(m), me, 'i', me->active_->first, me->active_->second);
      }
      return r;
    }
    if (call == "EnableExtension") {
      // As GNOME Shell: true for an extension it knows, which it then enables.
      const char* uuid = nullptr;
      sd_bus_message_read(m, "s", &uuid);
      me->calls_.push_back(call + " " + uuid);
      const bool known = std::string(uuid) == kGnomeExtensionUuid && me->extension_state_ >= 0;
      if (known) me->extension_state_ = 1;
      return sd_bus_reply_method_return(m, "b", known);
    }
    if (call != "GetExtensionInfo") return 0;
    const char* uuid = nullptr;
    sd_bus_message_read(m, "s", &uuid);
    if (std::string(uuid) != kGnomeExtensionUuid || me->extension_state_ < 0) {
      return sd_bus_reply_method_return(m, "a{sv}", 0);
    }
    return sd_bus_reply_method_return(m, "a{sv}", 2, "uuid", "s", uuid, "state", "d", me->extension_state_);
  }

  bool kwin_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<std::function<void(sd_bus*)>> actions_;
  std::vector<std::string> calls_;
  std::vector<std::string> answers_;
  double extension_state_ = 1;
  std::optional<std::pair<double, std::string>> active_;  // the window in front, once told
};

// The reports of the script or extension under the fake compositor of
// compositor_harness.js: {pid, app} per call, or nothing without node.
std::vector<std::pair<long long, std::string>> HarnessReports(const std::string& variant, const std::string& file,
                                                              const std::string& steps) {
  const std::string command = "node '" + kSource + "/tests/app/compositor_harness.js' " + variant + " '" + file +
                              "' '" + steps + "'";
  std::vector<std::pair<long long, std::string>> reports;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return reports;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // {"service":...,"args":[PID,"APP"]}
    const std::string text = line;
    const std::size_t args = text.find("\"args\":[");
    if (args == std::string::npos) continue;
    const std::size_t comma = text.find(",\"", args);
    const std::size_t end = text.find("\"]", comma);
    reports.emplace_back(std::stoll(text.substr(args + 8, comma - args - 8)), text.substr(comma + 2, end - comma - 2));
  }
  ::pclose(pipe);
  return reports;
}

bool HaveNode() { return std::system("node --version >/dev/null 2>&1") == 0; }

// Rodent's side: the receiver, and a follower fed the way the window feeds it
// (the program behind the pid, then the window's own names).
class FrontWindowBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPrivateBus()) GTEST_SKIP() << "needs a private session bus: run by front_window_bus.sh";
    if (!HaveNode()) GTEST_SKIP() << "node is not installed: the script cannot be run";
    // A Wayland session: the X11 window manager is not asked.
    ::setenv("WAYLAND_DISPLAY", "wayland-rodent-test", 1);
    follower_.SetRules({{2, {"steam_app_1234"}}, {3, {ProgramFileName(self_name_)}}});
  }

  void Follow(const FrontWindow& front) {
    ++reports_;
    std::vector<std::string> names;
    if (front.pid > 0) {
      if (std::optional<RunningProgram> p = ReadRunningProgram(front.pid)) names = p->names;
    }
    names.insert(names.end(), front.classes.begin(), front.classes.end());
    follower_.FrontChanged(names);
    if (std::optional<int> profile = follower_.TakeSwitch()) switches_.push_back(*profile);
  }

  std::unique_ptr<BusFrontWindow> MakeFront() {
    return std::make_unique<BusFrontWindow>([this](const FrontWindow& f) { Follow(f); }, [this] { ++lost_; },
                                            kScript);
  }
  bool Pump(BusFrontWindow& front, const std::function<bool()>& done) {
    return WaitFor(done, std::chrono::seconds(10), [&] { front.Process(); });
  }

  std::string self_name_ = [] {
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  }();
  ProfileFollower follower_{1};
  int reports_ = 0;
  int lost_ = 0;
  std::vector<int> switches_;
};

TEST_F(FrontWindowBus, KWinScriptReportsSwitchTheFollowerAndOnlyKWinIsHeard) {
  FakeCompositor kwin(true);
  std::string detail;
  EXPECT_EQ(OfferedFrontSource(detail), FrontSource::kKWinScript) << detail;

  auto front = MakeFront();
  std::string why;
  ASSERT_TRUE(front->Start(kRodentName, why)) << why;
  EXPECT_EQ(front->source(), FrontSource::kKWinScript);
  // A script left by an earlier run is unloaded, ours loaded and started.
  EXPECT_EQ(kwin.Calls(), (std::vector<std::string>{"unloadScript rodent-front-window",
                                                    "loadScript " + kScript + " rodent-front-window", "start"}));

  // The script's reports, as KWin would send them.
  const std::string me = std::to_string(::getpid());
  const auto reports = HarnessReports(
      "kwin6", kScript,
      "[{\"initial\":{\"pid\":" + me + ",\"desktopFileName\":\"org.kde.dolphin\"}},"
      "{\"focus\":{\"pid\":0,\"resourceClass\":\"steam_app_1234\"}},{\"focus\":null}]");
  ASSERT_EQ(reports.size(), 3u);
  for (const auto& [pid, app] : reports) kwin.Report('i', pid, app);
  ASSERT_TRUE(Pump(*front, [&] { return reports_ == 3; }));
  EXPECT_EQ(switches_, (std::vector<int>{3, 2, 1}));  // our own process, the class, nothing in front

  // A process that does not exist, a number that is no process id, and
  // anyone but KWin: answered with an error and not heard.
  kwin.Report('u', 0x7FFFFFF0, "steam_app_1234");
  kwin.Report('d', 2.5, "steam_app_1234");
  kwin.Report('i', -5, "steam_app_1234");
  sd_bus* stranger = nullptr;
  ASSERT_GE(sd_bus_open_user(&stranger), 0);
  std::atomic<bool> answered{false};
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::thread call([&] {
    sd_bus_message* m = FakeCompositor::NewReport(stranger, 'u', ::getpid(), "steam_app_1234");
    sd_bus_call(stranger, m, 0, &error, nullptr);
    sd_bus_message_unref(m);
    answered = true;
  });
  const bool all = Pump(*front, [&] { return kwin.Answers().size() == 6 && answered; });
  call.join();
  ASSERT_TRUE(all);
  EXPECT_STREQ(error.name, SD_BUS_ERROR_ACCESS_DENIED);
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(stranger);
  const std::vector<std::string> answers = kwin.Answers();
  EXPECT_EQ(std::vector<std::string>(answers.begin(), answers.begin() + 3), std::vector<std::string>(3, ""));
  EXPECT_EQ(std::vector<std::string>(answers.begin() + 3, answers.end()),
            std::vector<std::string>(3, SD_BUS_ERROR_INVALID_ARGS));
  EXPECT_EQ(reports_, 3);
  EXPECT_EQ(lost_, 0);

  // Rodent ends while KWin runs: the script is unloaded.
  front.reset();
  EXPECT_EQ(kwin.Calls().back(), "unloadScript rodent-front-window");
}

TEST_F(FrontWindowBus, KWinEndingIsALostSource) {
  auto kwin = std::make_unique<FakeCompositor>(true);
  auto front = MakeFront();
  std::string why;
  ASSERT_TRUE(front->Start(kRodentName, why)) << why;
  kwin->ReleaseName();
  ASSERT_TRUE(Pump(*front, [&] { return lost_ == 1; }));
  EXPECT_FALSE(front->Process());
  EXPECT_EQ(lost_, 1);  // told once
}

TEST_F(FrontWindowBus, GnomeExtensionReportsSwitchTheFollowerUntilItIsDisabled) {
  FakeCompositor shell(false);
  std::string detail;
  EXPECT_EQ(OfferedFrontSource(detail), FrontSource::kGnomeExtension) << detail;
  auto front = MakeFront();
  std::string why;
  ASSERT_TRUE(front->Start(kRodentName, why)) << why;
  EXPECT_EQ(front->source(), FrontSource::kGnomeExtension);

  const std::string file = kSource + "/data/gnome-shell/" + kGnomeExtensionUuid + "/extension.js";
  const std::string me = std::to_string(::getpid());
  const auto reports =
      HarnessReports("gnome", file,
                     "[{\"rodent\":true},{\"focus\":{\"pid\":" + me + ",\"appId\":\"org.gnome.Nautilus.desktop\"}},"
                     "{\"focus\":{\"pid\":0,\"wmClass\":\"steam_app_1234\"}}]");
  ASSERT_EQ(reports.size(), 3u);
  for (const auto& [pid, app] : reports) shell.Report('u', pid, app);
  ASSERT_TRUE(Pump(*front, [&] { return reports_ == 3; }));
  EXPECT_EQ(switches_, (std::vector<int>{3, 2}));  // nothing in front at first: the user's profile stays

  // The extension disabled: the source is lost.
  shell.EmitExtensionState(2);
  ASSERT_TRUE(Pump(*front, [&] { return lost_ == 1; }));
}

TEST_F(FrontWindowBus, GnomeWithoutTheExtensionEnabledOffersNoFrontWindow) {
  FakeCompositor shell(false);
  for (const double state : {2.0, -1.0}) {  // disabled, not installed
    shell.SetExtensionState(state);
    std::string detail;
    EXPECT_EQ(OfferedFrontSource(detail), FrontSource::kPrograms);
    EXPECT_NE(detail.find(kGnomeExtensionUuid), std::string::npos) << detail;
    auto front = MakeFront();
    std::string why;
    EXPECT_FALSE(front->Start(kRodentName, why));
    EXPECT_NE(why.find(state < 0 ? "not installed" : "not enabled"), std::string::npos) << why;
  }
}

// A session still starting (the compositor not on the bus yet) or an
// extension enabled later: Rodent waits for the source and is told when it
// comes, then starts again and follows it, without a restart.
TEST_F(FrontWindowBus, ASourceThatComesLaterIsTold) {
  auto front = MakeFront();
  std::string why;
  EXPECT_FALSE(front->Start(kRodentName, why));
  EXPECT_TRUE(front->waiting()) << why;
  FakeCompositor shell(false);  // GNOME Shell takes its name
  ASSERT_TRUE(Pump(*front, [&] { return lost_ == 1; }));

  // The extension enabled later: told by GNOME Shell's signal.
  shell.SetExtensionState(2);
  front = MakeFront();
  EXPECT_FALSE(front->Start(kRodentName, why));
  EXPECT_TRUE(front->waiting()) << why;
  shell.SetExtensionState(1);
  shell.EmitExtensionState(1);
  ASSERT_TRUE(Pump(*front, [&] { return lost_ == 2; }));
  EXPECT_FALSE(front->Process());  // told once

  // GNOME Shell still starting: it has no answer on its extensions yet, while
  // the extension already runs and reports to our name. Only the Shell's
  // report ends the wait.
  shell.SetExtensionState(2);
  front = MakeFront();
  EXPECT_FALSE(front->Start(kRodentName, why));
  ASSERT_TRUE(front->waiting()) << why;
  shell.SetExtensionState(1);
  sd_bus* stranger = nullptr;
  ASSERT_GE(sd_bus_open_user(&stranger), 0);
  sd_bus_message* m = FakeCompositor::NewReport(stranger, 'u', ::getpid(), "steam_app_1234");
  std::string refused;
  sd_bus_call_async(
      stranger, nullptr, m,
      [](sd_bus_message* answer, void* out, sd_bus_error* /*error*/) {
        const sd_bus_error* e = sd_bus_message_get_error(answer);
        *static_cast<std::string*>(out) = e != nullptr && e->name != nullptr ? e->name : "no error";
        return 1;
      },
      &refused, 0);
  sd_bus_message_unref(m);
  const bool answered = WaitFor([&] { return !refused.empty(); }, std::chrono::seconds(10), [&] {
    front->Process();
    sd_bus_process(stranger, nullptr);
  });
  sd_bus_flush_close_unref(stranger);
  ASSERT_TRUE(answered);
  EXPECT_EQ(refused, SD_BUS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(lost_, 2);
  shell.Report('u', ::getpid(), "steam_app_1234");
  ASSERT_TRUE(Pump(*front, [&] { return lost_ == 3; }));
  EXPECT_EQ(reports_, 0);  // the waiting receiver reports nothing itself

  front = MakeFront();
  ASSERT_TRUE(front->Start(kRodentName, why)) << why;
  EXPECT_EQ(front->source(), FrontSource::kGnomeExtension);
  EXPECT_FALSE(front->waiting());
}

// What the settings page shows and offers: the extension's state as GNOME
// Shell reports it, and enabling it through GNOME Shell's Extensions interface.
TEST_F(FrontWindowBus, TheExtensionsStateAndEnablingItThroughGnomeShell) {
  SessionGnomeExtension extension;
  EXPECT_EQ(extension.State(), GnomeExtensionState::kNotUsed);  // no GNOME Shell on the bus
  FakeCompositor shell(false);
  const struct {
    double state;  // GNOME Shell's number; -1: not installed
    GnomeExtensionState shown;
  } cases[] = {
      {1, GnomeExtensionState::kEnabled},      {2, GnomeExtensionState::kDisabled},
      {6, GnomeExtensionState::kDisabled},     {3, GnomeExtensionState::kFailed},
      {4, GnomeExtensionState::kFailed},       {-1, GnomeExtensionState::kNotInstalled},
  };
  for (const auto& c : cases) {
    shell.SetExtensionState(c.state);
    EXPECT_EQ(extension.State(), c.shown) << c.state;
  }

  std::string why;  // not installed: GNOME Shell refuses
  EXPECT_FALSE(extension.Enable(why));
  EXPECT_NE(why.find("does not know"), std::string::npos) << why;
  shell.SetExtensionState(2);
  why.clear();
  EXPECT_TRUE(extension.Enable(why)) << why;
  EXPECT_EQ(extension.State(), GnomeExtensionState::kEnabled);
  EXPECT_EQ(shell.Calls(), std::vector<std::string>(2, std::string("EnableExtension ") + kGnomeExtensionUuid));

  // An X11 session needs no extension: none is offered there.
  ::setenv("DISPLAY", ":99", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(extension.State(), GnomeExtensionState::kNotUsed);
  ::unsetenv("DISPLAY");
}

// The window program itself on a KDE Plasma Wayland session (the fake KWin,
// the offscreen platform): it loads the script once rules exist, answers
// every report (a report lost while the rules are read again would leave the
// profile wrong until the next change of window), and unloads the script when
// it ends. The switch itself is not looked for here: the offscreen platform
// makes Rodent's own window the active one, and switches wait while the user
// works in Rodent's window.
TEST_F(FrontWindowBus, TheWindowLoadsTheScriptHearsItAndUnloadsItAtItsEnd) {
  const char* rodent = std::getenv("RODENT_PROGRAM");
  const char* rodentctl = std::getenv("RODENTCTL_PROGRAM");
  if (rodent == nullptr || rodentctl == nullptr) GTEST_SKIP() << "the window program is not built";
  test::TempFolder home;
  for (const char* sub : {"config", "data", "run"}) std::filesystem::create_directories(home.str() + sub);
  std::filesystem::permissions(home.str() + "run", std::filesystem::perms::owner_all);
  ::setenv("XDG_CONFIG_HOME", (home.str() + "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home.str() + "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home.str() + "run").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::unsetenv("DISPLAY");
  ASSERT_EQ(std::system((std::string(rodentctl) + " --emulate profile app 2 steam_app_1234 >/dev/null").c_str()), 0);

  FakeCompositor kwin(true);
  const std::string trace = home.str() + "trace";
  const pid_t child = ::fork();
  if (child == 0) {
    FILE* err = std::freopen(trace.c_str(), "w", stderr);
    (void)err;
    ::execl(rodent, rodent, "-hide", "--emulate", "--trace", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  auto calls_end_with = [&](const std::string& call) {
    const auto calls = kwin.Calls();
    return !calls.empty() && calls.back() == call;
  };
  const bool started = WaitFor([&] { return calls_end_with("start"); }, std::chrono::seconds(60));
  if (started) {
    // While the window reads the mouse (its rules are read again then) and after.
    kwin.Report('i', 0, "steam_app_1234");
    kwin.Report('i', ::getpid(), "org.kde.konsole");
    EXPECT_TRUE(WaitFor([&] { return kwin.Answers().size() >= 2; }, std::chrono::seconds(30)));
    EXPECT_TRUE(WaitFor([&] { return std::system(("grep -q 'hid read' '" + trace + "'").c_str()) == 0; },
                        std::chrono::seconds(30)));
    kwin.Report('i', 0, "steam_app_1234");
    EXPECT_TRUE(WaitFor([&] { return kwin.Answers().size() >= 3; }, std::chrono::seconds(30)));
    for (const std::string& answer : kwin.Answers()) EXPECT_EQ(answer, "");
    // The rules were read once: the script was loaded once.
    const auto calls = kwin.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 1);
    EXPECT_EQ(std::system((std::string(rodent) + " --quit >/dev/null 2>&1").c_str()), 0);
  }
  int status = 0;
  const bool ended = WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30));
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  std::string text;
  if (FILE* f = std::fopen(trace.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  ASSERT_TRUE(started) << "KWin was not asked to start the script; Rodent's standard error:\n" << text;
  if (HasFailure()) ADD_FAILURE() << "Rodent's standard error:\n" << text;
  EXPECT_TRUE(ended);
  EXPECT_TRUE(calls_end_with("unloadScript rodent-front-window")) << text;
  EXPECT_NE(text.find("told by the KWin script"), std::string::npos) << text;
}

}  // namespace
}  // namespace rodent
