// rodentctl's commands against the emulated mice.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/ctl/ctl_commands.h"
#include "device_fixture.h"
#include "scripted_hid.h"

namespace rodent {
namespace {

AppConfig ShippedConfig() {
  AppConfig c;
  auto model = [&](const char16_t* name, int type) {
    DeviceModelEntry m;
    m.name = name;
    m.device_type = type;
    c.models.push_back(m);
    return m;
  };
  auto mode = [&](DeviceModelEntry m, int value, int pid, const char16_t* code) {
    m.mode = value;
    m.vid = 0x1209;
    m.pid = pid;
    m.dev_id = code;
    c.connections.push_back(m);
    c.device_records.push_back(m);
    c.support_rows.push_back(ConfigSupportRow{0x1209, pid, m.device_type, value, code});
  };
  auto pro = model(u"Rodent Pro Wireless", 1);
  mode(pro, 0, 0x5A01, u"RPW1");
  mode(pro, 1, 0x5A02, u"RPW1");
  auto swift = model(u"Rodent Swift 8K", 2);
  mode(swift, 0, 0x5A03, u"RS8K");
  return c;
}

struct CtlRun {
  int status = -1;
  std::string out;
  std::string err;
};

class CtlTest : public ::testing::Test {
 protected:
  CtlRun Run(HidBackend& backend, const std::vector<std::string>& args, bool emulated = true,
             std::function<bool(const std::string&)> denied = nullptr) {
    std::ostringstream out, err;
    DeviceManager dm(backend, dev_.clock, dev_.settings);
    CtlContext ctx{dm, config_, backend, emulated, "/opt/rodent/70-rodent.rules", out, err, denied};
    CtlRun r;
    r.status = RunCtlCommand(ctx, args.at(0), {args.begin() + 1, args.end()});
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  testing::EmulatedDevices dev_;
  AppConfig config_ = ShippedConfig();
};

TEST_F(CtlTest, ListPrintsOneLinePerEntry) {
  ASSERT_TRUE(dev_.emu.LoadScenario(Emulator::DefaultScenario()));
  dev_.emu.SetBattery(0, 55, 1);
  CtlRun r = Run(dev_.emu.Backend(), {"list"});
  EXPECT_EQ(r.status, kCtlOk);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Rodent Pro Wireless  type=1    mode=receiver  link=online   code=RPW1  sensor=0x11  "
            "battery=55  battery_status=1\n"
            "Rodent Swift 8K      type=2    mode=cable     link=online   code=RS8K  sensor=0x95  "
            "battery=100  battery_status=0\n");
}

TEST_F(CtlTest, ListWithoutMouse) {
  CtlRun r = Run(dev_.emu.Backend(), {"list"});
  EXPECT_EQ(r.status, kCtlNoMouse);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "rodentctl: no supported mouse found\n");
}

TEST_F(CtlTest, ListWithReceiverWhoseMouseIsOff) {
  dev_.emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false});
  CtlRun r = Run(dev_.emu.Backend(), {"list"});
  EXPECT_EQ(r.status, kCtlNoMouse);
  EXPECT_EQ(r.out, "Rodent Pro Wireless  type=0    mode=receiver  link=online   code=-  (not identified)\n");
  EXPECT_NE(r.err.find("does not answer"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST_F(CtlTest, UnreadableCodesArePrintedEscaped) {
  EXPECT_EQ(CtlDeviceCode(u"RS8K"), "RS8K");
  EXPECT_EQ(CtlDeviceCode(std::u16string{u'R', char16_t(0xFF9B), u'\n', u'K'}), "R\\x9B\\x0AK");
  EXPECT_EQ(CtlDeviceCode(u""), "-");
}

TEST_F(CtlTest, NoPermissionNamesTheUdevRule) {
  // A real (not emulated) scan whose hidraw node exists but is not ours to open;
  // the pointer interface of the same mouse is not looked at.
  testing::ScriptedBackend backend;
  auto pointer = backend.Add(0x1209, 0x5A03, 0x0001, 0x0002, 0);
  pointer->info.path = "/dev/hidraw4";
  auto node = backend.Add(0x1209, 0x5A03, 0xFF01, 0x0010);
  node->info.path = "/dev/hidraw6";
  node->open_fails = true;
  std::vector<std::string> asked;
  auto denied = [&](const std::string& p) {
    asked.push_back(p);
    return true;
  };
  CtlRun r = Run(backend, {"list"}, /*emulated=*/false, denied);
  EXPECT_EQ(asked, std::vector<std::string>{"/dev/hidraw6"});
  EXPECT_EQ(r.status, kCtlNoPermission);
  EXPECT_NE(r.err.find("/dev/hidraw6 (1209:5A03)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no permission to open"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/opt/rodent/70-rodent.rules"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("rodentctl diagnose"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST_F(CtlTest, EmulatedOrAccessibleNodesGiveNoMouseFound) {
  testing::ScriptedBackend backend;
  auto node = backend.Add(0x1209, 0x5A03, 0xFF01, 0x0010);
  node->open_fails = true;
  auto never = [](const std::string&) { return false; };
  const CtlRun real = Run(backend, {"list"}, false, never);
  EXPECT_EQ(real.status, kCtlNoMouse);
  EXPECT_NE(real.err.find("rodentctl diagnose"), std::string::npos) << real.err;
  auto always = [](const std::string&) { return true; };
  EXPECT_EQ(Run(backend, {"list"}, true, always).status, kCtlNoMouse) << "emulated paths are no nodes";
}

TEST_F(CtlTest, EmptyConfigurationIsASetupError) {
  config_ = AppConfig{};
  CtlRun r = Run(dev_.emu.Backend(), {"list"});
  EXPECT_EQ(r.status, kCtlSetupError);
  EXPECT_NE(r.err.find("configuration"), std::string::npos);
}

TEST_F(CtlTest, ListTakesNoArguments) {
  CtlRun r = Run(dev_.emu.Backend(), {"list", "extra"});
  EXPECT_EQ(r.status, kCtlUsage);
}

TEST(CtlArgsTest, CommandLines) {
  struct Case {
    std::vector<const char*> argv;
    bool ok;
    bool emulate;
    std::string scenario;
    std::string command;
  };
  const Case cases[] = {
      {{"rodentctl", "list"}, true, false, "", "list"},
      {{"rodentctl", "--emulate", "list"}, true, true, "", "list"},
      {{"rodentctl", "--emulate", "my.scenario", "list"}, true, true, "my.scenario", "list"},
      {{"rodentctl", "--emulate=list", "list"}, true, true, "list", "list"},
      {{"rodentctl", "--trace", "--emulate", "--", "list"}, false, true, "", ""},
      {{"rodentctl", "--emulate"}, false, true, "", ""},
      {{"rodentctl", "frobnicate"}, false, false, "", "frobnicate"},
      {{"rodentctl", "--bogus", "list"}, false, false, "", ""},
      {{"rodentctl", "--emulate="}, false, true, "", ""},
  };
  for (const auto& c : cases) {
    CtlArgs a;
    EXPECT_EQ(ParseCtlArgs(static_cast<int>(c.argv.size()), c.argv.data(), a), c.ok) << c.argv.back();
    EXPECT_EQ(a.emulate, c.emulate) << c.argv.back();
    EXPECT_EQ(a.scenario, c.scenario) << c.argv.back();
    EXPECT_EQ(a.command, c.command) << c.argv.back();
    if (!c.ok) {
      EXPECT_FALSE(a.error.empty());
    }
  }
  CtlArgs a;
  const char* version[] = {"rodentctl", "--version"};
  EXPECT_TRUE(ParseCtlArgs(2, version, a));
  EXPECT_TRUE(a.version);
  const char* trace[] = {"rodentctl", "--trace", "list", "--trace"};
  EXPECT_TRUE(ParseCtlArgs(4, trace, a));
  EXPECT_TRUE(a.trace);
  EXPECT_EQ(a.args, std::vector<std::string>{"--trace"}) << "words after the command belong to it";
  EXPECT_NE(CtlUsage().find("list"), std::string::npos);
}

}  // namespace
}  // namespace rodent
