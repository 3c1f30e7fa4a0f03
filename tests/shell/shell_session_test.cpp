// The program started headless against the emulated mice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <atomic>

#include <nlohmann/json.hpp>

#include "app/ctl/ctl_handover.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/device_manager.h"
#include "device/device_worker.h"
#include "files/app_config.h"
#include "pages/dpi_page.h"
#include "pages/home_page.h"
#include "pages/key_page.h"
#include "pages/settings_page.h"
#include "platform/device_lock.h"
#include "platform/paths.h"
#include "shell/language_table.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"
#include "store/settings_db.h"

using namespace rodent;
using rodent::test::ReadBoxAndAnswer;
using rodent::test::SeenBox;
using rodent::test::ShellFixture;

namespace {

int IndexOfType(DeviceCardList& list, int type) {
  auto devices = list.GetDevices();
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].type == type) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

TEST_F(ShellFixture, AnUnreadableSettingsFileLeavesTheLanguageToTheLocale) {
  // The settings file's name is taken by a folder: nothing can be read or written.
  std::filesystem::create_directories(root_ + "config/settings.conf");
  StartWith(DefaultMice, /*system_language=*/1033);
  EXPECT_EQ(session_->language(), 1033);  // as at a first start on an English system
  EXPECT_EQ(LanText(text::kTabHome), u"Home");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "config/settings.conf"));
}

TEST_F(ShellFixture, StartUpReadsTheConfigurationTakesTheLanguageAndShowsTheMice) {
  StartWith(DefaultMice, /*system_language=*/2052);
  EXPECT_EQ(session_->product(), "Rodent");
  EXPECT_EQ(window().GetTitle(), u"Rodent");
  // First start on a Chinese system: the language is chosen and remembered.
  EXPECT_EQ(session_->language(), 2052);
  EXPECT_EQ(session_->settings().ReadInt("LCID"), 2052);
  EXPECT_EQ(LanText(text::kTabHome), u"首页");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "data/db"));

  // Both configured models are listed with the state the scan found.
  auto devices = list().GetDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, u"Rodent Pro Wireless");
  EXPECT_EQ(devices[0].mode, 1);   // through its receiver
  EXPECT_EQ(devices[0].state, 1);  // linked
  EXPECT_EQ(devices[1].name, u"Rodent Swift 8K");
  EXPECT_EQ(devices[1].mode, 0);   // on its cable
  EXPECT_EQ(devices[1].state, 1);
  EXPECT_EQ(devices[1].release, 0x0134);
  EXPECT_TRUE(list().IsVisible());
  EXPECT_GE(list().RowsPerPage(), 2);  // both cards on the first page, none behind "next"
  // The stored "101" is not listed: the list picked the first online model and
  // that choice is written back; it is behind the receiver, so text 52 shows.
  EXPECT_EQ(window().current_type(), 1);
  EXPECT_EQ(session_->settings().ReadInt("DeviceType"), 1);
  EXPECT_EQ(Title(FrameId::kStatus), LanText(text::kReceiver));
  EXPECT_EQ(window().frame().status_line()->GetState(), 1);
  // The home page shows the list alone.
  EXPECT_EQ(window().current_tab(), 1);
  EXPECT_FALSE(window().frame().tabs()->IsVisible());
}

TEST_F(ShellFixture, NoMouseAtAllShowsTextFiftyAndTheHint) {
  StartWith([](Emulator&) {});
  EXPECT_EQ(Title(FrameId::kStatus), LanText(text::kNoDevice));
  EXPECT_EQ(window().frame().status_line()->GetState(), 0);
  EXPECT_FALSE(list().IsVisible());
  EXPECT_TRUE(window().FindControl(HomeId::kNoDeviceHint)->IsVisible());
}

TEST_F(ShellFixture, PickingAnAbsentModelShowsTheMessageBox) {
  StartWith([](Emulator& e) { e.AddModel(Swift8kModel(), {.cable = true}); });
  // The absent model is listed, offline.
  EXPECT_EQ(list().GetDevices()[size_t(IndexOfType(list(), 1))].state, 0);
  EXPECT_EQ(list().GetDevices()[size_t(IndexOfType(list(), 2))].state, 1);
  SeenBox seen;
  backend_->AnswerModal(u"MessageBox", ReadBoxAndAnswer(&seen, Answer::kYes));
  ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, IndexOfType(list(), 1)));
  Pump();
  EXPECT_EQ(seen.title, LanText(text::kDeviceMissingTitle));
  EXPECT_EQ(seen.body, LanText(text::kDeviceMissing));
  EXPECT_FALSE(seen.body.empty());
  // Nothing else changed: still the cable model, still the home page.
  EXPECT_EQ(window().current_type(), 2);
  EXPECT_EQ(window().current_tab(), 1);
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(ShellFixture, PickingTheLinkedReceiverModelShowsTextFiftyTwoAndOpensTheKeys) {
  StartWith(DefaultMice);
  // Pick the cable model first, then the wireless one.
  ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, IndexOfType(list(), 2)));
  // The switch of model runs on the worker.
  EXPECT_TRUE(WaitFor([&] { return window().current_type() == 2; }));
  EXPECT_EQ(Title(FrameId::kStatus), LanText(text::kCable));
  EXPECT_EQ(window().current_tab(), 2);  // the keys page
  EXPECT_TRUE(window().frame().tabs()->IsVisible());

  ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 0));  // back home
  EXPECT_TRUE(list().IsShown());
  ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, IndexOfType(list(), 1)));
  EXPECT_TRUE(WaitFor([&] {
    return window().current_type() == 1 && session_->settings().ReadInt("DeviceType") == 1;
  }));
  EXPECT_EQ(Title(FrameId::kStatus), LanText(text::kReceiver));
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(ShellFixture, ASecondStartAsksTheFirstToComeUpAndEnds) {
  StartWith(DefaultMice);
  // Running hidden in the tray: shown again, in front.
  window().ShowWindow(sw::kHide);
  ASSERT_FALSE(window().IsVisible());
  const unsigned before = window().FrontRequests();
  EXPECT_TRUE(SecondStartMeetsTheFirst());
  EXPECT_TRUE(WaitFor([&] { return window().IsVisible(); }));
  EXPECT_TRUE(WaitFor([&] { return window().FrontRequests() == before + 1; }));
  // Visible but behind other windows, or minimised: brought to the front all the same.
  window().ShowWindow(sw::kMinimize);
  EXPECT_TRUE(SecondStartMeetsTheFirst());
  EXPECT_TRUE(WaitFor([&] { return window().FrontRequests() == before + 2; }));
  EXPECT_FALSE(window().IsIconic());
  EXPECT_TRUE(window().IsVisible());
}

TEST_F(ShellFixture, HiddenStartShowsOnlyTheTrayUntilItIsClicked) {
  hide_ = true;
  StartWith(DefaultMice);
  EXPECT_TRUE(window().IsWindow());
  EXPECT_FALSE(window().IsVisible());
  EXPECT_EQ(list().GetDevices()[0].state, 1);  // the start-up scan ran all the same
  ASSERT_EQ(backend_->TrayIcons().size(), 1u);
  auto* tray = dynamic_cast<HeadlessTrayIcon*>(backend_->TrayIcons()[0]);
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->IsShown());
  EXPECT_EQ(tray->Tip(), u"Rodent");
  ASSERT_TRUE(tray->Click(wm::kLButtonDown));
  EXPECT_TRUE(WaitFor([&] { return window().IsVisible(); }));
}

// With "minimise to tray" chosen, the tray menu's Exit is the way out.
TEST_F(ShellFixture, TheTrayMenusExitEndsTheProgram) {
  hide_ = true;
  StartWith(DefaultMice);
  session_->settings().WriteInt("exit_mode", 1);
  ASSERT_EQ(backend_->TrayIcons().size(), 1u);
  auto* tray = dynamic_cast<HeadlessTrayIcon*>(backend_->TrayIcons()[0]);
  ASSERT_NE(tray, nullptr);
  backend_->AnswerMenu(kCommandTrayExit);
  ASSERT_TRUE(tray->Click(wm::kRButtonUp));
  EXPECT_TRUE(WaitFor([&] { return window().closed(); }));
  EXPECT_FALSE(window().IsWindow());
}

TEST_F(ShellFixture, AnExitRequestFromOutsideEndsTheProgram) {
  StartWith(DefaultMice);
  InstanceRequest other{InstanceRequest::Kind::kMessage, kMsgExitRequest, 0, 611};
  ASSERT_TRUE(SingleInstance::Send(root_ + "run/", "Rodent", other));
  Pump();
  EXPECT_FALSE(window().closed());  // only 610 means exit
  InstanceRequest exit{InstanceRequest::Kind::kMessage, kMsgExitRequest, 0, kExitRequestCode};
  ASSERT_TRUE(SingleInstance::Send(root_ + "run/", "Rodent", exit));
  EXPECT_TRUE(WaitFor([&] { return window().closed(); }));
  EXPECT_FALSE(window().IsWindow());
  EXPECT_FALSE(window().worker().IsRunning());  // the worker was stopped
}

TEST_F(ShellFixture, ChangingTheLanguageReappliesTheTexts) {
  StartWith(DefaultMice, 1033);
  EXPECT_EQ(window().frame().tabs()->GetItems()[0].text, u"Home");
  ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));  // settings page
  auto* languages = window().FindControlAs<MComboBox>(SettingsId::kLanguage);
  ASSERT_NE(languages, nullptr);
  // The offered languages, in the list's order, each named in itself.
  std::vector<int64_t> listed;
  for (int i = 0; i < languages->GetCount(); ++i) listed.push_back(languages->GetItemData(i));
  EXPECT_EQ(listed, (std::vector<int64_t>{2052, 1031, 1033, 3082, 1036, 1041, 1049, 1046}));
  EXPECT_EQ(languages->GetItemText(1), u"Deutsch");
  EXPECT_EQ(languages->GetCurData(), 1033);
  ASSERT_TRUE(user_->SelectData(window(), SettingsId::kLanguage, 2052));
  EXPECT_EQ(session_->language(), 2052);
  EXPECT_EQ(session_->settings().ReadInt("LCID"), 2052);
  EXPECT_EQ(window().frame().tabs()->GetItems()[0].text, u"首页");
  EXPECT_EQ(Title(FrameId::kStatus), LanText(text::kReceiver));
  EXPECT_EQ(Title(FrameId::kVersion), u"版本: v1.0.0");
  ASSERT_TRUE(user_->SelectData(window(), SettingsId::kLanguage, 1031));
  EXPECT_EQ(session_->settings().ReadInt("LCID"), 1031);
  EXPECT_EQ(window().frame().tabs()->GetItems()[0].text, u"Start");
  EXPECT_EQ(Title(FrameId::kVersion), u"Version: v1.0.0");
  // Message 2022 from outside re-applies too (after an edit of the file, say).
  EXPECT_EQ(window().SendWindowMessage(kMsgReapplyTexts), 0);
}

// A runtime folder where the lock cannot be made gives way to the private
// one, and a second start still finds the first there; when neither will do,
// the program runs and says why.
TEST_F(ShellFixture, AnUnusableRuntimeFolderFallsBackAndTheSecondStartStillMeetsTheFirst) {
  adjust_options_ = [this](ShellOptions& o) {
    o.runtime_folder = "/proc/";
    o.fallback_runtime_folder = root_ + "run/";
  };
  StartWith(DefaultMice);
  EXPECT_EQ(session_->problems(), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists(root_ + "run/Rodent.sock"));
  EXPECT_TRUE(SecondStartMeetsTheFirst());
}

TEST_F(ShellFixture, NoUsableRuntimeFolderIsSaid) {
  adjust_options_ = [](ShellOptions& o) {
    o.runtime_folder = "/proc/";
    o.fallback_runtime_folder = "";
  };
  StartWith(DefaultMice);
  EXPECT_EQ(session_->problems(),
            std::vector<std::string>{"running without the single-instance check: /proc/: cannot create "
                                     "/proc/Rodent.lock: No such file or directory"});
}

// A configuration file that cannot be read stops the start with a message box
// that names it.
TEST_F(ShellFixture, AnUnreadableConfigurationFileIsShownAndStopsTheStart) {
  const std::string program = root_ + "program/";
  std::filesystem::create_directories(program);
  for (const char* kind : {"malformed", "fifo", "folder"}) {
    std::filesystem::remove_all(program + "config.xml");
    if (std::string(kind) == "malformed") std::ofstream(program + "config.xml") << "<config><device>";
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(mkfifo((program + "config.xml").c_str(), 0600), 0);
    }
    if (std::string(kind) == "folder") std::filesystem::create_directory(program + "config.xml");
    adjust_options_ = [&](ShellOptions& o) { o.program_folder = program; };
    backend_ = std::make_unique<HeadlessBackend>();
    SeenBox seen;
    backend_->AnswerModal(u"MessageBox", ReadBoxAndAnswer(&seen, Answer::kYes));
    Emulator e(clock_);
    ShellSession session(Options(), e.Backend(), clock_, urls_);
    EXPECT_EQ(session.Start(), ShellSession::StartResult::kNoConfig) << kind;
    EXPECT_EQ(seen.body, u"Cannot read the configuration file " + FromUtf8(program) + u"config.xml.") << kind;
    EXPECT_EQ(session.problems(), std::vector<std::string>{"cannot read the configuration file " + program + "config.xml"});
    EXPECT_EQ(session.window(), nullptr);
  }
}

// The window's worker holds the mice's locks for each task: while another
// program (rodentctl) holds a mouse, a queued task waits for it, then runs;
// a stop while it waits still ends the window.
TEST_F(ShellFixture, TheWindowsTasksWaitWhileAnotherProgramHoldsTheMouse) {
  StartWith(DefaultMice);
  std::vector<std::string> nodes;
  for (const auto& info : emulator_->Backend().Enumerate()) {
    if (IsAcceptedUsage(info.usage_page, info.usage)) nodes.push_back(info.path);
  }
  DeviceLocks other(root_ + "run/", "Rodent");
  ASSERT_EQ(other.Lock(nodes, {}), DeviceLocks::Result::kLocked);
  const uint64_t done = window().counters().tasks_done.load();
  size_t writes = 0;
  for (int m = 0; m < 2; ++m) {
    for (Link link : {Link::kCable, Link::kReceiver}) writes += emulator_->Writes(m, link).size();
  }
  window().worker().QueueTask(TaskId::kWriteReportRate);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(window().counters().tasks_done.load(), done) << "the task ran while the mouse was held";
  size_t now = 0;
  for (int m = 0; m < 2; ++m) {
    for (Link link : {Link::kCable, Link::kReceiver}) now += emulator_->Writes(m, link).size();
  }
  EXPECT_EQ(now, writes);

  other.ReleaseAll();
  EXPECT_TRUE(WaitFor([&] { return window().counters().tasks_done.load() > done; }));

  ASSERT_EQ(other.Lock(nodes, {}), DeviceLocks::Result::kLocked);
  window().worker().QueueTask(TaskId::kWriteReportRate);
  session_.reset();  // stops the worker while its task waits for the lock
}

// rodentctl with a running window: the command goes over the window's socket
// and runs on the window's worker and settings; rodentctl gets its output and
// status, and the window's pages show what it changed. A command for the
// model the window does not show runs beside it in the window, as alone.
// Commands for other mice (another mode) stay with rodentctl; --trace is
// refused with the reason.
TEST_F(ShellFixture, ARodentctlCommandRunsOnTheWindowsWorker) {
  AppConfig config;
  ASSERT_TRUE(config.ReadDeviceConfig(AppConfig::ConfigPath(ProgramFolder()), u""));
  HandCommandsToTheWindow(config);
  StartWith(DefaultMice);
  // Hands a command line over (on a thread of its own, as rodentctl is another process).
  auto hand_over = [this](std::vector<const char*> argv, InstanceAnswer& answer) {
    CtlArgs args;
    if (!ParseCtlArgs(static_cast<int>(argv.size()), argv.data(), args)) return false;
    std::atomic<int> taken{-1};
    std::thread rodentctl([&] { taken = CtlHandOver(root_ + "run/", "Rodent", args, answer) ? 1 : 0; });
    WaitFor([&] { return taken.load() >= 0; });
    rodentctl.join();
    return taken.load() == 1;
  };

  const uint64_t done = window().counters().tasks_done.load();
  InstanceAnswer a;
  ASSERT_TRUE(hand_over({"rodentctl", "--emulate", "set", "rate", "500"}, a));
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, "rate: 1000 -> 500 Hz\n");
  EXPECT_EQ(a.err, "");
  EXPECT_GT(window().counters().tasks_done.load(), done) << "the window's worker wrote it";
  EXPECT_EQ(emulator_->State(0).report_rate, 0x02);
  std::u16string stored;
  ASSERT_TRUE(session_->db().GetConfigValue(window().worker().current_profile(), u"report_rate", stored));
  EXPECT_EQ(stored, u"2") << "in the window's settings";
  // The window's DPI page shows it (the rate list holds rate codes).
  ReportRateSelector* rates = window().FindControlAs<ReportRateSelector>(DpiId::kRate);
  ASSERT_NE(rates, nullptr);
  EXPECT_TRUE(WaitFor([&] { return rates->GetSelectItemValue() == 2; })) << rates->GetSelectItemValue();

  ASSERT_TRUE(hand_over({"rodentctl", "show", "--json", "--emulate"}, a));
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(nlohmann::json::parse(a.out).at("rate_hz"), 500);

  // Usage errors come back as the command printed them, with its status.
  ASSERT_TRUE(hand_over({"rodentctl", "--emulate", "set", "rate"}, a));
  EXPECT_EQ(a.status, kCtlUsage);
  EXPECT_EQ(a.err.rfind("rodentctl: set needs SETTING VALUE pairs", 0), 0u) << a.err;

  // The buttons page shows a function given from the terminal.
  const DeviceDescription d = window().worker().description();
  ASSERT_GE(d.buttons.size(), 5u);
  ButtonList* buttons = window().FindControlAs<ButtonList>(KeyId::kButtons);
  ASSERT_NE(buttons, nullptr);
  ASSERT_TRUE(hand_over({"rodentctl", "--emulate", "key", "set", "5", "media:play-pause"}, a));
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_TRUE(WaitFor([&] { return buttons->GetItemKeyDesc(d.buttons[4].key_code) == u"Play / Pause"; }))
      << ToUtf8(buttons->GetItemKeyDesc(d.buttons[4].key_code));

  // The lighting, which the window's worker keeps in its catalog.
  ASSERT_TRUE(hand_over({"rodentctl", "--emulate", "light", "set", "steady", "brightness=2"}, a));
  EXPECT_EQ(a.status, 0) << a.err;
  ASSERT_TRUE(hand_over({"rodentctl", "--emulate", "light"}, a));
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out.rfind("mode: steady\nbrightness: 2\n", 0), 0u) << a.out;

  // The model the window does not show.
  ASSERT_TRUE(hand_over({"rodentctl", "--emulate", "set", "--type=2", "rate", "4000"}, a));
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(emulator_->State(1).report_rate, 0x20);
  ASSERT_TRUE(hand_over({"rodentctl", "--emulate", "show", "--type=2", "--json"}, a));
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(nlohmann::json::parse(a.out).at("rate_hz"), 4000);
  EXPECT_EQ(window().current_type(), 1) << "the window still shows its model";

  EXPECT_FALSE(hand_over({"rodentctl", "set", "rate", "250"}, a)) << "the window has emulated mice";
  EXPECT_FALSE(hand_over({"rodentctl", "--emulate=other.scenario", "set", "rate", "250"}, a));
  ASSERT_TRUE(hand_over({"rodentctl", "--emulate", "--trace", "set", "rate", "250"}, a));
  EXPECT_EQ(a.status, kCtlUsage);
  EXPECT_NE(a.err.find("--trace"), std::string::npos) << a.err;
  EXPECT_EQ(emulator_->State(0).report_rate, 0x02);
}
