// rodentctl update and firmware against a service on 127.0.0.1 and the
// emulated mice, every report traced: a package without a valid signature is
// refused with its one line and exit code 8, and the trace shows that nothing
// reached the boot loader; a signed one is written; the command line's own
// mistakes (a missing --file, a --type no mouse has) are said before any mouse
// is asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ctl/ctl_commands.h"
#include "app/ctl/ctl_update.h"
#include "device/device_manager.h"
#include "emulator/emulator.h"
#include "files/app_config.h"
#include "platform/app_settings.h"
#include "platform/hid_trace.h"
#include "platform/paths.h"
#include "support/temp_folder.h"
#include "update/firmware_upgrade.h"
#include "update/http_server.h"
#include "update/test_key.h"
#include "update/update_check.h"
#include "update/zip_maker.h"

namespace rodent::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWireless = 0;  // type 1, behind its receiver
constexpr int kSwift = 1;     // type 2, on its cable

constexpr char kRefusal[] =
    "rodentctl: the firmware package is not signed by a key Rodent trusts: nothing was written to the mouse\n";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
  std::string trace;
};

class CtlUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
    emu_.AddModel(Swift8kModel(), {.cable = true});
    ASSERT_TRUE(config_.ReadDeviceConfig(AppConfig::ConfigPath(ProgramFolder()), u""));
    fs::create_directories(dir_.str() + "config");
    ASSERT_TRUE(MakeZip(dir_.str() + "made.zip", {{"firmware     -999.bin", image_}}));
    package_ = ReadWhole(dir_.str() + "made.zip");
    server_.Set("/fw/mouse/version", "999");
    server_.Set("/fw/mouse/firmware-999.zip", package_);
  }

  // One command (the words after the program's own options), its trace apart.
  Result Run(const std::vector<std::string>& words) {
    std::FILE* trace_file = std::tmpfile();
    Result r;
    {
      TracingHidBackend trace(emu_.Backend(), trace_file);
      MemorySettings settings;
      DeviceManager dm(trace, emu_.clock(), settings);
      std::ostringstream out, err;
      CtlContext ctx{dm, config_, trace, true, "70-rodent.rules", out, err, nullptr};
      UpdateCommandEnv env{{ProgramFolder(), dir_.str() + "data/", dir_.str() + "config/"}, out, err};
      env.ctx = &ctx;
      env.emulator = &emu_;
      env.clock = &emu_.clock();
      r.status = RunUpdateCommand(words, env);
      r.out = out.str();
      r.err = err.str();
    }  // the mice's handles close (and say so in the trace) before the trace is read
    std::fflush(trace_file);
    std::rewind(trace_file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, trace_file)) > 0;) r.trace.append(buffer, n);
    std::fclose(trace_file);
    return r;
  }

  // No report went to any boot loader interface, and the mouse runs its firmware still.
  void ExpectNoUpgrade(const Result& r) {
    for (int m : {kWireless, kSwift}) {
      for (Link link : {Link::kCable, Link::kReceiver}) {
        const std::string boot = emu_.Path(m, link, kBootLoaderInterface);
        if (!boot.empty()) {
          EXPECT_EQ(r.trace.find("hid write " + boot + " "), std::string::npos) << r.trace;
        }
      }
      EXPECT_FALSE(emu_.BootLoader(m).started);
    }
    EXPECT_EQ(r.trace.find("05 02 02 00 01"), std::string::npos) << "a start report was sent";
    EXPECT_TRUE(UpgradeInterfaces(emu_.Backend()).empty());
  }

  Emulator emu_;  // real time, as rodentctl runs
  AppConfig config_;
  TempFolder dir_;
  TestServer server_;
  TestKey trusted_, stranger_;
  const std::string image_ = std::string(480, '\x5A') + std::string(20, '\x01');
  std::string package_;
};

TEST_F(CtlUpdateTest, AnUnsignedPackageIsRefusedWithItsOneLine) {
  trusted_.TrustIn(dir_.str() + "config");
  struct Case {
    const char* name;
    Reply signature;
  } cases[] = {
      {"no signature", Reply{404, "not found\n"}},
      {"an untrusted key", Reply{200, stranger_.Sign(package_)}},
      {"a package changed after signing", Reply{200, trusted_.Sign(package_ + "x")}},
      {"an empty signature", Reply{200, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Set("/fw/mouse/firmware-999.zip.sig", c.signature);
    const Result r = Run({"firmware", "update", "--type=1", "--server", server_.Url("/fw")});
    EXPECT_EQ(r.status, kCtlUpdateFailed);
    EXPECT_EQ(r.out, "firmware 9.99 is available (the mouse has 1.05)\n");
    ASSERT_GE(r.err.size(), std::string(kRefusal).size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - std::string(kRefusal).size()), kRefusal) << r.err;
    EXPECT_EQ(r.err.find("writing"), std::string::npos) << r.err;
    ExpectNoUpgrade(r);
  }
}

TEST_F(CtlUpdateTest, ASignedPackageUpgradesTheReceiverModelPickedByType) {
  trusted_.TrustIn(dir_.str() + "config");
  server_.Set("/fw/mouse/firmware-999.zip.sig", trusted_.Sign(package_));
  // Both models attached: --type=1 picks the one behind its receiver, not the cable one.
  const Result r = Run({"firmware", "update", "--type", "1", "--server", server_.Url("/fw")});
  EXPECT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_NE(r.out.find("firmware 9.99 written (500 bytes, signed with trusted-keys.pem #1)"), std::string::npos)
      << r.out;
  const BootLoaderState s = emu_.BootLoader(kWireless);
  EXPECT_TRUE(s.finished);
  EXPECT_EQ(std::string(s.image.begin(), s.image.begin() + 500), image_);
  EXPECT_FALSE(emu_.BootLoader(kSwift).started);
}

TEST_F(CtlUpdateTest, ALocalPackageNeedsItsSignatureUnlessTheDeveloperSaysOtherwise) {
  const std::string file = dir_.str() + "firmware-999.zip";
  std::ofstream(file, std::ios::binary) << package_;
  Result r = Run({"firmware", "update", "--file", file});
  EXPECT_EQ(r.status, kCtlUpdateFailed);
  EXPECT_EQ(r.err, kRefusal);
  ExpectNoUpgrade(r);

  // --unsigned: written, and said loudly.
  r = Run({"firmware", "update", "--file", file, "--unsigned"});
  EXPECT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_NE(r.err.find("WARNING: --unsigned: the package's signature is NOT checked"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("NOT signature-checked"), std::string::npos) << r.out;
  EXPECT_TRUE(emu_.BootLoader(kSwift).finished);
}

TEST_F(CtlUpdateTest, CommandLineMistakesAreSaidBeforeAnyMouseIsAsked) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;
  } cases[] = {
      {{"firmware", "update", "--file", "/nonexistent.zip"}, kCtlSetupError,
       "rodentctl: /nonexistent.zip does not exist\n"},
      {{"firmware", "update", "--file", "/"}, kCtlSetupError, "rodentctl: / is a folder, not a package\n"},
      {{"firmware", "check", "--type=x"}, kCtlUsage,
       "rodentctl: --type=x: the type must be a number from 1 to 2147483647; " + CtlHelpHint("firmware") + "\n"},
      {{"firmware", "check", "--unsigned"}, kCtlUsage,
       "rodentctl: --unsigned goes with --file only (a download is always checked); " + CtlHelpHint("firmware") +
           "\n"},
      {{"firmware", "check", "--type=7", "--server", server_.Url("/fw")}, kCtlNoMouse,
       "rodentctl: no mouse of type 7 is attached\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    const Result r = Run(c.words);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.err.find("rodentctl: download"), std::string::npos);
    if (c.status != kCtlNoMouse) {
      EXPECT_EQ(r.trace, "");
    }
  }
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(CtlUpdateTest, TheUpdateServiceComesFromTheUsersConfiguration) {
  // Nothing configured (Rodent ships no address): no request at all.
  Result r = Run({"update", "check", "--type=2"});
  EXPECT_EQ(r.status, kCtlUpdateFailed);
  EXPECT_NE(r.err.find("no update service is set"), std::string::npos) << r.err;
  r = Run({"firmware", "check"});
  EXPECT_EQ(r.status, kCtlUpdateFailed);
  EXPECT_NE(r.err.find("no update service is set for this model"), std::string::npos) << r.err;
  EXPECT_TRUE(server_.Requests().empty());

  // The user's update.conf: the application's base, the firmware's below a folder per model.
  server_.Set("/app/version", "1.1.0");
  server_.Set("/fw/rodent_swift_8k/mouse/version", "134");
  std::ofstream(dir_.str() + "config/update.conf")
      << "# a local test service\napplication = " << server_.Url("/app") << "\nfirmware = " << server_.Url("/fw/")
      << "\n";
  r = Run({"update", "check"});
  EXPECT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(r.out, "Rodent 1.1.0 is available (this is 1.0.0)\n");
  r = Run({"firmware", "check", "--type=2"});
  EXPECT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(r.out, "firmware 1.34 is up to date (the service offers 1.34)\n");

  // Plain http elsewhere than on the loopback interface is refused unless named.
  std::ofstream(dir_.str() + "config/update.conf") << "application = http://192.0.2.1/app/\n";
  r = Run({"update", "check"});
  EXPECT_EQ(r.status, kCtlUpdateFailed);
  EXPECT_NE(r.err.find("plain http is refused for 192.0.2.1"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace rodent::test
