// The window's updates end to end: the headless program against the emulated
// mice and a real HTTP server on 127.0.0.1. The settings page's update line
// and button, the application download (unpacked and shown, never run), the
// firmware upgrade from the device page into the emulated boot loader, its
// failures (each one said in its window, which stays until closed), and the
// retry offered for a mouse found waiting in its boot loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "common/text.h"
#include "common/texts.h"
#include "pages/device_page.h"
#include "pages/home_page.h"
#include "pages/settings_page.h"
#include "shell/main_frame.h"
#include "shell/progress_dlgs.h"
#include "shell/update_flow.h"
#include "shell_fixture.h"
#include "ui/message_box.h"
#include "update/http_server.h"
#include "update/test_key.h"
#include "update/zip_maker.h"

namespace rodent::test {
namespace {

namespace fs = std::filesystem;
using test::MakeZip;
using test::ReadWhole;
using test::TestServer;
using test::ZipEntry;

constexpr int kWireless = 0;  // mouse 0 of DefaultMice: behind its receiver, the model selected at start

std::string Image(size_t size) {
  std::string image(size, '\0');
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return image;
}

class UpdateWindowTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    adjust_options_ = [this](ShellOptions& o) {
      o.application_update_base = server_.Url("/app/");
      o.firmware_update_base = server_.Url("/fw");
    };
    key_.TrustIn(root_ + "config/");  // the user's trusted-keys file
  }

  void Start(const std::function<void(Emulator&)>& attach = DefaultMice) {
    StartWith(attach);
    window().updates().SetBootLoaderControl(EmulatedBootLoaderControl(*emulator_));
  }
  UpdateFlow& flow() { return window().updates(); }

  std::string Zip(const std::string& name, const std::vector<ZipEntry>& entries) {
    const std::string path = root_ + name;
    EXPECT_TRUE(MakeZip(path, entries));
    return ReadWhole(path);
  }
  // The firmware service offers `version` with this image, signed by `key`
  // (the trusted test key when none is given).
  void OfferFirmware(const std::string& version, const std::string& image, const TestKey* key = nullptr) {
    const std::string package = Zip("fw.zip", {{"firmware     -" + version + ".bin", image}});
    server_.Set("/fw/mouse/version", version);
    server_.Set("/fw/mouse/firmware-" + version + ".zip", package);
    server_.Set("/fw/mouse/firmware-" + version + ".zip.sig", (key ? key : &key_)->Sign(package));
  }

  // Picks model `index` of the home page's list and waits until it is read.
  void PickModel(int index, int type) {
    MTabCtrl* tabs = window().frame().tabs();
    ASSERT_NE(tabs, nullptr);
    if (window().current_tab() != MainFrame::kTabHome) {
      ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, tabs->FindItemID(MainFrame::kTabHome)));
    }
    ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, index));
    ASSERT_TRUE(WaitFor([&] { return window().current_type() == type && window().tasks().Empty(); }));
    Pump();
  }
  void OpenDeviceTab() {
    MTabCtrl* tabs = window().frame().tabs();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, tabs->FindItemID(MainFrame::kTabDevice)));
    Pump();
  }
  void OpenDevicePage() {
    PickModel(0, 1);  // the wireless model
    OpenDeviceTab();
  }
  void OpenSettingsPage() {
    ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));
    Pump();
  }
  // The next message box is confirmed; its body goes to `body`.
  void ReadNextBox(std::u16string& body) {
    backend_->AnswerModal(u"MessageBox", [&body](MDialog& box) {
      body = box.FindControlAs<MControlFont>(MessageBoxId::kBody)->GetTitle();
      box.DoOK();
    });
  }
  // From the start on, every message box is read into `notice` and
  // confirmed or declined.
  void AnswerNotices(std::u16string* notice, bool confirm) {
    before_start_ = [this, notice, confirm] {
      backend_->AnswerModal(u"MessageBox", [notice, confirm](MDialog& box) {
        *notice = box.FindControlAs<MControlFont>(MessageBoxId::kBody)->GetTitle();
        if (confirm) {
          box.DoOK();
        } else {
          box.DoCancel();
        }
      });
    };
  }
  size_t Modals(const std::u16string& title) {
    size_t n = 0;
    for (const auto& t : backend_->ModalLog()) n += t == title;
    return n;
  }
  bool Enabled(int id) {
    MControl* c = window().FindControl(id);
    return c && c->IsEnabled();
  }

  TestServer server_;
  TestKey key_;
};

TEST_F(UpdateWindowTest, TheSettingsPageShowsWhatTheCheckFound) {
  // The start-up check meets a 404: silently, and the button stays usable.
  Start();
  EXPECT_FALSE(window().FindControl(SettingsId::kUpdateStatus)->IsVisible());
  EXPECT_TRUE(Enabled(276));
  OpenSettingsPage();

  // The installed version is 1.0.0 (config.xml).
  struct Case {
    std::string document;
    std::u16string status;
    bool enabled;
    bool notice;
  } cases[] = {
      {"1.00.000010", LanText(text::kCheckFailed), true, false},              // 11 characters: ignored, said

      {"1.00.00010", LanText(text::kNewVersion) + u": v1.00.00010", true, true},  // 10 characters
      {"1.0.10", LanText(text::kNewVersion) + u": v1.0.10", true, true},          // 10 > 0 as numbers
      {"1.0.0.1", LanText(text::kNewVersion) + u": v1.0.0.1", true, true},  // a part more
      {"1.0", LanText(text::kNoNewVersion), false, false},                  // a part fewer: 1.0.0 all the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    server_.Set("/app/version", c.document);
    const size_t boxes = Modals(u"MessageBox");
    if (c.notice) backend_->AnswerMessageBox(Answer::kNo);
    ASSERT_TRUE(user_->Click(window(), SettingsId::kUpdate));
    ASSERT_TRUE(WaitFor([&] { return Title(SettingsId::kUpdateStatus) == c.status && window().tasks().Empty(); }));
    Pump();
    EXPECT_EQ(Enabled(276), c.enabled);
    EXPECT_EQ(Modals(u"MessageBox"), boxes + (c.notice ? 1 : 0));
  }
  EXPECT_TRUE(backend_->Unanswered().empty());
  // Declined notices downloaded nothing.
  EXPECT_EQ(Modals(u"UpdateProcessDlg"), 0u);

  // Another language: the line is set again from the stored state.
  window().ChangeLanguage(2052);
  Pump();
  EXPECT_EQ(Title(SettingsId::kUpdateStatus), LanText(text::kNoNewVersion));
  EXPECT_NE(Title(SettingsId::kUpdateStatus), u"You have the latest version");
}

TEST_F(UpdateWindowTest, AnApplicationPackageIsUnpackedAndShownButNeverRun) {
  // The data folder's usual name has a space, which the folder's address escapes.
  const auto servers = adjust_options_;
  adjust_options_ = [&](ShellOptions& o) {
    servers(o);
    o.data_folder = root_ + "Rodent Files/";
  };
  Start();
  const std::string marker = root_ + "ran";
  server_.Set("/app/version", "2.0.0");
  const std::string package =
      Zip("app.zip", {{"Rodent-2.0.0/install.sh", "#!/bin/sh\ntouch '" + marker + "'\n", 0100755},
                      {"Rodent-2.0.0/README", "read me\n"}});
  server_.Set("/app/Mouse-Setup-2.0.0.zip", package);
  server_.Set("/app/Mouse-Setup-2.0.0.zip.sig", key_.Sign(package));
  std::u16string notice;
  ReadNextBox(notice);
  std::u16string result;
  ReadNextBox(result);
  OpenSettingsPage();
  ASSERT_TRUE(user_->Click(window(), SettingsId::kUpdate));
  ASSERT_TRUE(WaitFor([&] { return !result.empty(); }));

  EXPECT_EQ(notice, LanText(text::kNewVersion) + u":V2.0.0, " + LanText(text::kDownloadNow));
  const std::string temp = root_ + "Rodent Files/temp/";
  EXPECT_EQ(result, LanText(text::kDownloadedTo) + u"\n" + FromUtf8(temp));
  EXPECT_EQ(Modals(u"UpdateProcessDlg"), 1u);
  ASSERT_EQ(urls_.opened.size(), 1u);
  EXPECT_EQ(urls_.opened[0], u"file://" + FromUtf8(root_) + u"Rodent%20Files/temp/");
  EXPECT_EQ(ReadWhole(temp + "Rodent-2.0.0/README"), "read me\n");
  EXPECT_TRUE(fs::exists(temp + "Rodent-2.0.0/install.sh"));
  EXPECT_FALSE(fs::exists(temp + "Mouse-Setup-2.0.0.zip"));  // the package itself is gone
  Pump();
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(UpdateWindowTest, AnUnsignedApplicationPackageIsNeitherUnpackedNorShown) {
  Start();
  const TestKey stranger;
  const std::string package = Zip("app.zip", {{"Rodent-2.0.0/README", "read me\n"}});
  server_.Set("/app/version", "2.0.0");
  server_.Set("/app/Mouse-Setup-2.0.0.zip", package);
  server_.Set("/app/Mouse-Setup-2.0.0.zip.sig", stranger.Sign(package));
  backend_->AnswerMessageBox(Answer::kYes);  // the notice
  std::u16string result;
  ReadNextBox(result);
  OpenSettingsPage();
  ASSERT_TRUE(user_->Click(window(), SettingsId::kUpdate));
  ASSERT_TRUE(WaitFor([&] { return !result.empty(); }));
  EXPECT_EQ(result, LanText(text::kUpdateNotSigned));
  EXPECT_TRUE(urls_.opened.empty());
  EXPECT_FALSE(fs::exists(root_ + "data/temp/Rodent-2.0.0/README"));
  EXPECT_FALSE(fs::exists(root_ + "data/temp/Mouse-Setup-2.0.0.zip"));
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(UpdateWindowTest, ClosingTheDownloadWindowCancelsTheDownload) {
  Start();
  server_.Set("/app/version", "2.0.0");
  test::Reply stalled;
  stalled.stall = true;
  server_.Set("/app/Mouse-Setup-2.0.0.zip", stalled);
  backend_->AnswerMessageBox(Answer::kYes);
  backend_->AnswerModalClick(u"UpdateProcessDlg", ProgressId::kButton);  // its Cancel button, at once
  OpenSettingsPage();
  const size_t boxes = Modals(u"MessageBox") + 1;
  ASSERT_TRUE(user_->Click(window(), SettingsId::kUpdate));
  // The worker is free again long before the server's time-outs (seconds):
  // the button comes back when task 26 has ended.
  ASSERT_TRUE(WaitFor([&] { return Modals(u"UpdateProcessDlg") == 1 && Enabled(276) && window().tasks().Empty(); }));
  Pump();
  // A cancel is neither a success nor a failure to report.
  EXPECT_EQ(Modals(u"MessageBox"), boxes);
  EXPECT_TRUE(urls_.opened.empty());
  EXPECT_FALSE(fs::exists(root_ + "data/temp/Mouse-Setup-2.0.0.zip"));
  EXPECT_FALSE(fs::exists(root_ + "data/temp/Mouse-Setup-2.0.0.zip.part"));
  // The worker takes the next task at once.
  const uint64_t before = window().counters().tasks_done.load();
  window().QueueTask(TaskId::kFirmwareUpdateCheck);
  EXPECT_TRUE(WaitFor([&] { return window().counters().tasks_done.load() > before; }));
}

TEST_F(UpdateWindowTest, TheDevicePageUpgradesTheMouseThroughItsBootLoader) {
  Start();
  const std::string image = Image(100);
  OfferFirmware("999", image);
  OpenDevicePage();
  const std::u16string version_text = Title(DeviceId::kFirmwareVersion);
  ASSERT_FALSE(version_text.empty());

  std::u16string notice;
  ReadNextBox(notice);
  std::u16string last_status;
  int last_progress = -1;
  bool cancel_shown_while_writing = true;
  backend_->AnswerModal(u"UpdateTipDlg", [&](MDialog& dlg) {
    auto& tip = dynamic_cast<UpdateTipDlg&>(dlg);
    backend_->loop().RunUntil([&] {
      if (tip.progress() > 10 && !tip.IsModalEnded()) cancel_shown_while_writing = tip.FindControl(ProgressId::kButton)->IsVisible();
      return tip.IsModalEnded();
    });
    last_status = tip.status();
    last_progress = tip.progress();
  });
  ASSERT_TRUE(user_->Click(window(), DeviceId::kFirmwareUpdate));
  ASSERT_TRUE(WaitFor([&] { return Modals(u"UpdateTipDlg") == 1 && flow().last_firmware_result() == FirmwareResult::kDone; }));
  Pump();

  EXPECT_EQ(notice, LanText(text::kNewVersion) + u":V9.99, " + LanText(text::kInstallNow));
  EXPECT_EQ(last_status, ProgressLabel(LanText(text::kUpgradeDone), 100));
  EXPECT_EQ(last_progress, 100);
  EXPECT_FALSE(cancel_shown_while_writing);
  const BootLoaderState s = emulator_->BootLoader(kWireless);
  EXPECT_TRUE(s.finished);
  EXPECT_EQ(s.rejected_reports, 0);
  ASSERT_GE(s.image.size(), image.size());
  EXPECT_EQ(std::string(s.image.begin(), s.image.begin() + static_cast<long>(image.size())), image);
  // The mouse left its boot loader; the page shows its version again (after
  // the re-read, which may still be running) and may check again.
  EXPECT_TRUE(WaitFor([&] {
    return UpgradeInterfaces(emulator_->Backend()).empty() && Title(DeviceId::kFirmwareVersion) == version_text && Enabled(248);
  }));
  EXPECT_TRUE(UpgradeInterfaces(emulator_->Backend()).empty());
  EXPECT_EQ(Title(DeviceId::kFirmwareVersion), version_text);
  EXPECT_TRUE(Enabled(248));
  EXPECT_FALSE(fs::exists(root_ + "data/temp/firmware"));
  EXPECT_TRUE(backend_->Unanswered().empty());
}

// An upgrade rodentctl handed over holds the window's one upgrade: the device
// page says so, the window's own upgrade is refused with a message and never
// reaches the mouse, and both are back once rodentctl's has ended.
TEST_F(UpdateWindowTest, AnUpgradeFromRodentctlKeepsTheWindowsOwnFromStarting) {
  Start();
  OfferFirmware("999", Image(100));
  OpenDevicePage();
  const std::u16string version_text = Title(DeviceId::kFirmwareVersion);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return Enabled(248);
  }));

  ASSERT_TRUE(flow().ClaimUpgrade());
  EXPECT_FALSE(flow().ClaimUpgrade()) << "a second one while the first runs";
  Pump();
  EXPECT_EQ(Title(DeviceId::kFirmwareVersion), version_text + u" \u00b7 " + LanText(text::kUpgradeFromCtl));
  EXPECT_FALSE(Enabled(248));

  // The window's own, offered meanwhile: refused, nothing written.
  std::u16string refusal;
  ReadNextBox(refusal);
  flow().OnNotice(2, kNoticeNewer);
  EXPECT_EQ(refusal, LanText(text::kUpgradeFromCtlRefused));
  EXPECT_EQ(Modals(u"UpdateTipDlg"), 0u);
  EXPECT_FALSE(emulator_->BootLoader(kWireless).started);

  flow().UpgradeEnded(false);
  Pump();
  EXPECT_EQ(Title(DeviceId::kFirmwareVersion).find(LanText(text::kUpgradeFromCtl)), std::u16string::npos);
  EXPECT_TRUE(Enabled(248));
  EXPECT_TRUE(flow().ClaimUpgrade()) << "the claim was given back";
  flow().UpgradeEnded(false);
  Pump();
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(UpdateWindowTest, ACableMouseIsCheckedByItsReleaseNumberAndEachModelByItself) {
  Start();
  OpenDevicePage();
  // The wireless mouse's receiver shows its own version, no claim about updates.
  EXPECT_EQ(Title(DeviceId::kReceiverVersion), LanText(text::kReceiverFirmware) + u": 1.00");
  // The Swift 8K on its cable runs firmware 1.34 (its USB release number 0x0134).
  PickModel(1, 2);
  OpenDeviceTab();
  EXPECT_EQ(Title(DeviceId::kFirmwareVersion), LanText(text::kFirmware) + u": 1.34");
  struct Case {
    std::string offered;
    std::u16string field;
    bool enabled;
  } cases[] = {
      {"135", LanText(text::kNewVersion) + u": V1.35", true},
      {"134", LanText(text::kNoNewVersion), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    server_.Set("/fw/mouse/version", c.offered);
    if (c.enabled) backend_->AnswerMessageBox(Answer::kNo);
    ASSERT_TRUE(user_->Click(window(), DeviceId::kFirmwareUpdate));
    ASSERT_TRUE(WaitFor([&] { return Title(DeviceId::kFirmwareVersion) == c.field && window().tasks().Empty(); }));
    Pump();
    EXPECT_EQ(Enabled(248), c.enabled);
  }
  EXPECT_EQ(flow().firmware_state(), kCheckNotNewer);
  // The other model's firmware has not been checked: its button is on again.
  PickModel(0, 1);
  EXPECT_EQ(flow().firmware_state(), kCheckNotDone);
  EXPECT_TRUE(Enabled(248));
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(UpdateWindowTest, EveryFailedUpgradeSaysSoAndTheWindowWaitsForTheUser) {
  Start();
  OpenDevicePage();
  const test::Reply missing{404, "not found\n"};
  struct Case {
    const char* name;
    std::function<void()> prepare;
    FirmwareResult result;
    TextId reason;
    bool boot_loader_advice;
  } cases[] = {
      {"package missing", [&] {
         server_.Set("/fw/mouse/version", "999");
         server_.Set("/fw/mouse/firmware-999.zip", missing);
       },
       FirmwareResult::kDownloadFailed, text::kDownloadFailed, false},
      {"empty image", [&] { OfferFirmware("999", ""); }, FirmwareResult::kImageEmpty, text::kPackageUnusable,
       false},
      {"chunk refused", [&] {
         OfferFirmware("999", Image(200));
         emulator_->CorruptBootLoaderChunk(kWireless, 4);
       },
       FirmwareResult::kChunkRefused, text::kMouseRefused, true},
      {"unplugged mid-transfer", [&] {
         OfferFirmware("999", Image(200));
         FaultPlan plan;
         plan.vanish_after_writes = 3;  // the start and two data reports, then the receiver is gone
         emulator_->SetFaults(kWireless, Link::kReceiver, plan);
       },
       FirmwareResult::kTransferStopped, text::kMouseRefused, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const int started_before = emulator_->BootLoader(kWireless).data_reports;
    backend_->AnswerMessageBox(Answer::kYes);
    std::u16string status, warning;
    bool stayed_open = false;
    backend_->AnswerModal(u"UpdateTipDlg", [&](MDialog& dlg) {
      auto& tip = dynamic_cast<UpdateTipDlg&>(dlg);
      backend_->loop().RunUntil([&] { return tip.failed(); });
      status = tip.status();
      warning = tip.FindControlAs<MControlFont>(ProgressId::kText)->GetTitle();
      for (int i = 0; i < 10; ++i) backend_->loop().WaitForPosts(5);
      stayed_open = !tip.IsModalEnded();
      EXPECT_EQ(tip.FindControlAs<MControlFont>(ProgressId::kButton)->GetTitle(), LanText(text::kClose));
      user_->Click(tip, ProgressId::kButton);
    });
    const size_t tips = Modals(u"UpdateTipDlg");
    ASSERT_TRUE(user_->Click(window(), DeviceId::kFirmwareUpdate));
    ASSERT_TRUE(WaitFor([&] { return Modals(u"UpdateTipDlg") == tips + 1 && !status.empty(); }));
    Pump();
    EXPECT_EQ(flow().last_firmware_result(), c.result);
    EXPECT_EQ(status, LanText(text::kUpgradeFailed) + u": " + LanText(c.reason));
    EXPECT_EQ(warning, c.boot_loader_advice ? LanText(text::kMayBeInBootLoader) : LanText(text::kUpgradeWarning));
    EXPECT_TRUE(stayed_open);
    EXPECT_FALSE(emulator_->BootLoader(kWireless).finished);
    if (!c.boot_loader_advice) {
      // Refused before anything reached the mouse.
      EXPECT_EQ(emulator_->BootLoader(kWireless).data_reports, started_before);
    }
    if (c.result == FirmwareResult::kChunkRefused) {
      // Still waiting in its boot loader, the mouse takes the same upgrade again.
      EXPECT_FALSE(UpgradeInterfaces(emulator_->Backend()).empty());
      backend_->AnswerMessageBox(Answer::kYes);
      ASSERT_TRUE(user_->Click(window(), DeviceId::kFirmwareUpdate));
      ASSERT_TRUE(WaitFor([&] { return flow().last_firmware_result() == FirmwareResult::kDone && window().tasks().Empty(); }));
      const BootLoaderState s = emulator_->BootLoader(kWireless);
      EXPECT_TRUE(s.finished);
      const std::string image = Image(200);
      EXPECT_EQ(std::string(s.image.begin(), s.image.begin() + 200), image);
    }
  }
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(UpdateWindowTest, AMouseWaitingInItsBootLoaderIsOfferedTheUpgradeAgain) {
  const std::string image = Image(96);
  OfferFirmware("134", image);  // the mouse's own version: a mouse in its boot loader takes it all the same
  std::u16string notice;
  AnswerNotices(&notice, true);
  Start([](Emulator& e) { e.AddModel(Swift8kModel(), {.cable = true, .upgrade_mode = true}); });
  ASSERT_TRUE(WaitFor([&] { return flow().last_firmware_result() == FirmwareResult::kDone && window().tasks().Empty(); }));
  EXPECT_EQ(notice, LanText(text::kBootLoaderRetry));
  const BootLoaderState s = emulator_->BootLoader(0);
  EXPECT_TRUE(s.finished);
  EXPECT_EQ(std::string(s.image.begin(), s.image.begin() + 96), image);
}

TEST_F(UpdateWindowTest, AMouseThatRunsItsFirmwareIsOfferedANewerOneNotARetry) {
  OfferFirmware("999", Image(96));
  std::u16string notice;
  AnswerNotices(&notice, false);
  Start();
  ASSERT_TRUE(WaitFor([&] { return !notice.empty(); }));
  Pump();
  EXPECT_EQ(notice, LanText(text::kNewVersion) + u":V9.99, " + LanText(text::kInstallNow));
  EXPECT_EQ(Modals(u"MessageBox"), 1u);
  EXPECT_EQ(Modals(u"UpdateTipDlg"), 0u);
  EXPECT_EQ(flow().firmware_state(), kCheckNewer);
}

TEST_F(UpdateWindowTest, AnUnsignedFirmwareNeverReachesTheMouse) {
  Start();
  OpenDevicePage();
  const TestKey stranger;
  struct Case {
    const char* name;
    std::function<void()> offer;
  } cases[] = {
      {"signed by a key Rodent does not trust", [&] { OfferFirmware("999", Image(200), &stranger); }},
      {"no signature", [&] {
         OfferFirmware("999", Image(200));
         server_.Set("/fw/mouse/firmware-999.zip.sig", test::Reply{404, "not found\n"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.offer();
    backend_->AnswerMessageBox(Answer::kYes);  // the notice
    std::u16string refusal;
    ReadNextBox(refusal);
    const size_t tips = Modals(u"UpdateTipDlg");
    ASSERT_TRUE(user_->Click(window(), DeviceId::kFirmwareUpdate));
    ASSERT_TRUE(WaitFor([&] { return !refusal.empty() && window().tasks().Empty(); }));
    Pump();
    EXPECT_EQ(refusal, LanText(text::kFirmwareNotSigned));
    EXPECT_EQ(Modals(u"UpdateTipDlg"), tips + 1);  // the progress window came and went
    EXPECT_EQ(flow().last_firmware_result(), FirmwareResult::kNotSigned);
    const BootLoaderState s = emulator_->BootLoader(kWireless);
    EXPECT_FALSE(s.started);
    EXPECT_EQ(s.data_reports, 0);
    EXPECT_TRUE(UpgradeInterfaces(emulator_->Backend()).empty()) << "the mouse was put into its boot loader";
    EXPECT_FALSE(fs::exists(root_ + "data/temp/firmware"));
  }
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(UpdateWindowTest, WithoutAnUpdateServiceNothingIsAskedAndThePagesSaySo) {
  adjust_options_ = nullptr;  // neither the shipped files nor the user name a service
  server_.Set("/app/version", "2.0.0");
  Start();
  OpenDevicePage();
  // Both models: what the mouse runs, and beside it that nothing can be checked.
  for (const auto& [index, type, version] : {std::tuple{0, 1, u"1.05"}, std::tuple{1, 2, u"1.34"}}) {
    PickModel(index, type);
    OpenDeviceTab();
    const std::u16string line = Title(DeviceId::kFirmwareVersion);
    EXPECT_NE(line.find(LanText(text::kNoUpdateService)), std::u16string::npos) << ToUtf8(line);
    EXPECT_NE(line.find(version), std::u16string::npos) << ToUtf8(line);
    EXPECT_FALSE(Enabled(248));
  }
  OpenSettingsPage();
  EXPECT_EQ(Title(SettingsId::kUpdateStatus), LanText(text::kNoUpdateService));
  EXPECT_TRUE(window().FindControl(SettingsId::kUpdateStatus)->IsVisible());
  EXPECT_FALSE(Enabled(276));
  EXPECT_EQ(flow().application_state(), kCheckNotDone);
  EXPECT_TRUE(server_.Requests().empty());

  // The user names one in update.conf: the settings page's button asks it.
  std::ofstream(root_ + "config/update.conf") << "application = " << server_.Url("/app/") << "\n";
  window().updates().ApplyTexts();
  Pump();
  EXPECT_TRUE(Enabled(276));
  backend_->AnswerMessageBox(Answer::kNo);
  ASSERT_TRUE(user_->Click(window(), SettingsId::kUpdate));
  ASSERT_TRUE(WaitFor([&] { return flow().application_state() == kCheckNewer && window().tasks().Empty(); }));
  Pump();
  EXPECT_EQ(Title(SettingsId::kUpdateStatus), LanText(text::kNewVersion) + u": v2.0.0");
  EXPECT_TRUE(backend_->Unanswered().empty());
}

// The start-up scan loads model 101 (the type written at start) before the
// mouse's own model, and the check runs right after the read. However late
// the window learns of those loads, the check's result stays and is announced.
TEST_F(UpdateWindowTest, TheStartUpFirmwareCheckKeepsItsResultWhenTheModelEventsComeLate) {
  OfferFirmware("999", Image(96));
  wait_for_start_ = false;
  std::u16string notice;
  AnswerNotices(&notice, false);
  Start();
  // The worker scans, reads and checks while the UI loop holds every event.
  ASSERT_TRUE(WaitWorkerIdleUiHeld(1));
  EXPECT_EQ(flow().firmware_state(), kCheckNewer);
  Pump();
  EXPECT_EQ(flow().firmware_state(), kCheckNewer);
  EXPECT_EQ(flow().firmware_offered(), "999");
  EXPECT_EQ(notice, LanText(text::kNewVersion) + u":V9.99, " + LanText(text::kInstallNow));
  OpenDevicePage();
  EXPECT_EQ(Title(DeviceId::kFirmwareVersion), LanText(text::kNewVersion) + u": V9.99");
  EXPECT_TRUE(Enabled(static_cast<int>(DeviceId::kFirmwareUpdate)));
}

}  // namespace
}  // namespace rodent::test
