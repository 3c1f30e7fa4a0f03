#pragma once
// A headless start of the whole program against the emulated mice: private
// config, data and runtime folders, the headless UI back end, the emulator.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/ctl/ctl_handover.h"
#include "emulator/emulator.h"
#include "pages/home_page.h"
#include "shell/main_window.h"
#include "shell/shell_session.h"
#include "shell/url_opener.h"
#include "support/ids.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"
#include "ui/headless_backend.h"
#include "ui/headless_user.h"
#include "ui/message_box.h"

namespace rodent::test {

// What a message box showed; `ReadBoxAndAnswer` fills it and answers.
struct SeenBox {
  std::u16string title, body;
  int count = 0;
};
inline std::function<void(MDialog&)> ReadBoxAndAnswer(SeenBox* seen, Answer answer) {
  return [seen, answer](MDialog& box) {
    seen->title = box.FindControlAs<MControlFont>(MessageBoxId::kTitle)->GetTitle();
    seen->body = box.FindControlAs<MControlFont>(MessageBoxId::kBody)->GetTitle();
    ++seen->count;
    const MessageBoxId button = answer == Answer::kYes ? MessageBoxId::kFirst : MessageBoxId::kSecond;
    box.OnMessage(static_cast<int>(button), msg::kClick, 0, 0);
  };
}

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ + "run");
    std::filesystem::permissions(root_ + "run", std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    session_.reset();
    backend_.reset();
  }

  ShellOptions Options(int system_language = 1033) {
    ShellOptions o;
    o.config_folder = root_ + "config/";
    o.data_folder = root_ + "data/";
    o.runtime_folder = root_ + "run/";
    o.system_language = system_language;
    o.hide = hide_;
    if (adjust_options_) adjust_options_(o);
    return o;
  }

  // rodentctl commands handed over run on the window as the program runs them:
  // on its worker, settings and emulated mice, with its data and lock folders
  // and the fixture's clock. `config` (the models) outlives the session.
  void HandCommandsToTheWindow(const AppConfig& config) {
    adjust_options_ = [this, &config](ShellOptions& o) {
      o.commands = [this, &config](const std::vector<std::string>& words,
                                   const CommandChannel& channel) -> std::optional<InstanceAnswer> {
        CtlWindow w{session_->devices(), window().worker(), session_->db(), emulator_->Backend(), config,
                    CtlMiceMode(true, ""), "70-rodent.rules"};
        w.data_folder = session_->data_folder();
        w.lock_folder = session_->runtime_folder();
        w.clock = &clock_;
        return CtlRunHandedOver(w, words, channel);
      };
    };
  }

  // Starts the program with the given mice and waits for the start-up scan.
  void StartWith(const std::function<void(Emulator&)>& attach, int system_language = 1033) {
    backend_ = std::make_unique<HeadlessBackend>();
    backend_->SetTrayAvailable(tray_);
    if (work_area_.Width() > 0) backend_->SetWorkArea(work_area_);
    user_ = std::make_unique<HeadlessUser>(*backend_);
    emulator_ = std::make_unique<Emulator>(clock_);
    attach(*emulator_);
    if (before_start_) before_start_();
    session_ = std::make_unique<ShellSession>(Options(system_language), emulator_->Backend(), clock_, urls_);
    ASSERT_EQ(session_->Start(), ShellSession::StartResult::kStarted);
    if (!wait_for_start_) return;
    // Tasks 1 (scan and read) and 23 (update check) run at start-up.
    ASSERT_TRUE(WaitWorkerIdle(1));
    Pump();
  }

  // A second program start in another process (same options, same runtime
  // folder) while this one runs: true when it found this one and ended. The
  // UI loop keeps running meanwhile, so this instance can answer.
  bool SecondStartMeetsTheFirst() {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      RecordingUrlOpener urls;
      Emulator e(clock_);
      ShellSession second(Options(), e.Backend(), clock_, urls);
      _exit(second.Start() == ShellSession::StartResult::kOtherInstance ? 0 : 1);
    }
    int status = 0;
    if (!WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; })) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  static void DefaultMice(Emulator& e) {
    e.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
    e.AddModel(Swift8kModel(), {.cable = true});
  }

  // Pumps the UI loop until `done` or 5 s pass.
  bool WaitFor(const std::function<bool()>& done) {
    return test::WaitFor(done, std::chrono::seconds(5), [this] { backend_->loop().RunUntilIdle(); });
  }
  // Nothing queued, and the worker has ended every task it took.
  bool WorkerIdle() {
    const WorkerCounters& n = window().counters();
    return window().tasks().Empty() && n.tasks_done.load() >= n.tasks_run.load();
  }
  // Until the worker has taken more than `ran` tasks and is idle.
  bool WaitWorkerIdle(uint64_t ran = 0) {
    return WaitFor([&] { return window().counters().tasks_run.load() > ran && WorkerIdle(); });
  }
  // The same, while the UI loop waits: what the worker tells stays queued.
  bool WaitWorkerIdleUiHeld(uint64_t ran = 0) {
    return test::WaitFor([&] { return window().counters().tasks_run.load() > ran && WorkerIdle(); });
  }
  void Pump() {
    for (int i = 0; i < 20; ++i) {
      backend_->loop().RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  MainWindow& window() { return *session_->window(); }
  DeviceCardList& list() { return *window().home_page().list(); }
  std::u16string Title(ControlId id) {
    auto* c = window().FindControlAs<MControlFont>(id);
    return c ? c->GetTitle() : u"<missing>";
  }

  const TempFolder temp_{"rodent-shell"};
  const std::string root_ = temp_.str();
  bool hide_ = false;  // start as with "-hide"
  bool tray_ = true;   // the desktop has a notification area
  bool wait_for_start_ = true;  // StartWith waits for the start-up tasks, running the UI loop
  Rect work_area_;     // the desktop less its panels; empty: the headless default (1920x1040)
  std::function<void(ShellOptions&)> adjust_options_;  // changes to Options() for one test
  std::function<void()> before_start_;  // after the back end exists (scripted answers for the start)
  FakeClock clock_;
  std::unique_ptr<HeadlessBackend> backend_;
  std::unique_ptr<HeadlessUser> user_;
  std::unique_ptr<Emulator> emulator_;
  RecordingUrlOpener urls_;
  std::unique_ptr<ShellSession> session_;
};

}  // namespace rodent::test
