// rodentctl's commands against the emulated mice.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/ctl/ctl_commands.h"
#include "device_fixture.h"
#include "scripted_hid.h"

namespace rodent {
namespace {

// Builds the configuration that `Run` hands to each command, with the same pairs and codes as
// `AddShippedModels`. "Rodent Pro Wireless" (type 1) gets two mode rows, 0 at 0x5A01 and 1 at
// 0x5A02, both coded RPW1. "Rodent Swift 8K" (type 2) gets one row, 0 at 0x5A03, coded RS8K.
AppConfig ShippedConfig() {
  AppConfig c;
  // Appends the bare model to `c.models` and returns a copy, so `mode` can fill in the pair and
  // code without touching the stored model entry.
  auto model = [&](const char16_t* name, int type) {
    DeviceModelEntry m;
    m.name = name;
    m.device_type = type;
    c.models.push_back(m);
    return m;
  };
  // Takes the model by value, so each mode row is filled independently. The same filled entry goes
  // into both `connections` and `device_records`, and one matching support row is added, which
  // keeps the three lists in step row for row.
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

// Exit status plus everything one command wrote to its two streams, so a test can assert on all
// three.
struct CtlRun {
  int status = -1;
  std::string out;
  std::string err;
};

class CtlTest : public ::testing::Test {
 protected:
  // Mimics one rodentctl invocation. `args[0]` is the command word and the rest are its arguments,
  // and `at(0)` throws if `args` is empty. `denied` is asked whether a path that would not open
  // was refused by permissions, and `json` switches the output to JSON.
  CtlRun Run(HidBackend& backend, const std::vector<std::string>& args, bool emulated = true,
             std::function<bool(const std::string&)> denied = nullptr, bool json = false) {
    std::ostringstream out, err;
    // A fresh manager on every call, like a new process: nothing is carried over from an earlier
    // run except the shared fake clock and settings. No support rows are added to this manager
    // here.
    DeviceManager dm(backend, dev_.clock, dev_.settings);
    // The rules path is fixed so that the permission test can look for it in the error text.
    CtlContext ctx{dm, config_, backend, emulated, "/opt/rodent/70-rodent.rules", out, err, denied};
    ctx.json = json;
    CtlRun r;
    r.status = RunCtlCommand(ctx, args.at(0), {args.begin() + 1, args.end()});
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  // Supplies the emulator whose backend is usually passed to `Run`, plus the clock and settings
  // that every run's manager shares.
  test::EmulatedDevices dev_;
  // A test may replace this before calling `Run`, as the empty-configuration test does.
  AppConfig config_ = ShippedConfig();
};

// The cable-only model has no battery: none is listed for it, in text or JSON.
TEST_F(CtlTest, ListPrintsOneLinePerEntry) {
  // The default scenario attaches both models. Model 0 is the Pro Wireless behind its receiver, so
  // it is the one that gets the battery of 55 with status 1.
  ASSERT_TRUE(dev_.emu.LoadScenario(Emulator::DefaultScenario()));
  dev_.emu.SetBattery(0, 55, 1);
  CtlRun r = Run(dev_.emu.Backend(), {"list"});
  EXPECT_EQ(r.status, kCtlOk);
  EXPECT_EQ(r.err, "");
  // Columns are padded to fixed widths. The cable-only Swift line stops after `sensor=`, with no
  // battery fields at all.
  EXPECT_EQ(r.out,
            "Rodent Pro Wireless  type=1    mode=receiver  link=online   code=RPW1  sensor=0x11  "
            "battery=55  battery_status=1\n"
            "Rodent Swift 8K      type=2    mode=cable     link=online   code=RS8K  sensor=0x95\n");
  // The same scan again, with JSON output requested.
  r = Run(dev_.emu.Backend(), {"list"}, true, nullptr, true);
  ASSERT_EQ(r.status, kCtlOk);
  const nlohmann::json mice = nlohmann::json::parse(r.out).at("mice");
  ASSERT_EQ(mice.size(), 2u);
  EXPECT_EQ(mice[0].at("battery_percent"), 55);
  // Battery status 1 from `SetBattery` shows up as `charging: true` in JSON.
  EXPECT_EQ(mice[0].at("charging"), true);
  // Unlike the text output, JSON keeps the battery keys for the cable model but sets them to null.
  EXPECT_TRUE(mice[1].at("battery_percent").is_null());
  EXPECT_TRUE(mice[1].at("charging").is_null());
}

// Nothing is attached to the emulator: exit `kCtlNoMouse`, stdout stays empty, and stderr gets
// exactly this one line.
TEST_F(CtlTest, ListWithoutMouse) {
  CtlRun r = Run(dev_.emu.Backend(), {"list"});
  EXPECT_EQ(r.status, kCtlNoMouse);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "rodentctl: no supported mouse found\n");
}

// The receiver enumerates but its mouse is off, so its entry stays at type 0 with no code.
TEST_F(CtlTest, ListWithReceiverWhoseMouseIsOff) {
  dev_.emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false});
  CtlRun r = Run(dev_.emu.Backend(), {"list"});
  // Although a line is printed, the exit is still `kCtlNoMouse`, because no mouse was identified.
  EXPECT_EQ(r.status, kCtlNoMouse);
  // The receiver answers, its mouse does not: no link.
  EXPECT_EQ(r.out, "Rodent Pro Wireless  type=0    mode=receiver  link=offline  code=-  (not identified)\n");
  EXPECT_NE(r.err.find("does not answer"), std::string::npos) << r.err;
  // The explanation is a single line of stderr.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  r = Run(dev_.emu.Backend(), {"list"}, true, nullptr, true);
  EXPECT_EQ(nlohmann::json::parse(r.out).at("mice").at(0).at("link"), "offline");
}

// Readable characters pass through unchanged. Any other character is printed as `\x` plus two hex
// digits of its low byte: 0xFF9B becomes `\x9B` and the newline becomes `\x0A`. An empty code
// prints as "-".
TEST_F(CtlTest, UnreadableCodesArePrintedEscaped) {
  EXPECT_EQ(CtlDeviceCode(u"RS8K"), "RS8K");
  EXPECT_EQ(CtlDeviceCode(std::u16string{u'R', char16_t(0xFF9B), u'\n', u'K'}), "R\\x9B\\x0AK");
  EXPECT_EQ(CtlDeviceCode(u""), "-");
}

TEST_F(CtlTest, NoPermissionNamesTheUdevRule) {
  // A real (not emulated) scan whose hidraw node exists but is not ours to open;
  // the pointer interface of the same mouse is not looked at.
  test::ScriptedBackend backend;
  // The pointer interface is listed first on the same pair, so the test can show that it is never
  // opened or asked about.
  auto pointer = backend.Add(0x1209, 0x5A03, 0x0001, 0x0002, 0);
  pointer->info.path = "/dev/hidraw4";
  // The vendor-usage node (page 0xFF01, usage 0x0010) is the one the scan tries to open. Here that
  // open fails.
  auto node = backend.Add(0x1209, 0x5A03, 0xFF01, 0x0010);
  node->info.path = "/dev/hidraw6";
  node->open_fails = true;
  std::vector<std::string> asked;
  // Records every path the command asks about and reports each one as denied.
  auto denied = [&](const std::string& p) {
    asked.push_back(p);
    return true;
  };
  CtlRun r = Run(backend, {"list"}, /*emulated=*/false, denied);
  // Only the node that failed to open is checked for permission.
  EXPECT_EQ(asked, std::vector<std::string>{"/dev/hidraw6"});
  EXPECT_EQ(r.status, kCtlNoPermission);
  // The message names the node, then the pair in upper-case hex, the rules file and the `diagnose`
  // command, all on one line.
  EXPECT_NE(r.err.find("/dev/hidraw6 (1209:5A03)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no permission to open"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/opt/rodent/70-rodent.rules"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("rodentctl diagnose"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

// A failed open that the callback does not put down to permissions is reported as "no mouse", with
// hints for `diagnose` and `--emulate`.
TEST_F(CtlTest, EmulatedOrAccessibleNodesGiveNoMouseFound) {
  test::ScriptedBackend backend;
  auto node = backend.Add(0x1209, 0x5A03, 0xFF01, 0x0010);
  node->open_fails = true;
  auto never = [](const std::string&) { return false; };
  const CtlRun real = Run(backend, {"list"}, false, never);
  EXPECT_EQ(real.status, kCtlNoMouse);
  EXPECT_NE(real.err.find("rodentctl diagnose"), std::string::npos) << real.err;
  EXPECT_NE(real.err.find("rodentctl --emulate"), std::string::npos) << "how to try it without a mouse: " << real.err;
  auto always = [](const std::string&) { return true; };
  // In emulated mode the permission callback makes no difference, even though it reports
  // everything as denied: the exit is still `kCtlNoMouse`.
  EXPECT_EQ(Run(backend, {"list"}, true, always).status, kCtlNoMouse) << "emulated paths are no nodes";
}

TEST_F(CtlTest, EmptyConfigurationIsASetupError) {
  // With no models, pairs or support rows configured, the command fails as a setup error before it
  // reports anything about mice.
  config_ = AppConfig{};
  CtlRun r = Run(dev_.emu.Backend(), {"list"});
  EXPECT_EQ(r.status, kCtlSetupError);
  EXPECT_NE(r.err.find("configuration"), std::string::npos);
}

TEST_F(CtlTest, ListTakesNoArguments) {
  // Any extra word makes `list` a usage error. The message says that `--type=N` is its only option
  // and points to `help list`.
  CtlRun r = Run(dev_.emu.Backend(), {"list", "extra"});
  EXPECT_EQ(r.status, kCtlUsage);
  EXPECT_EQ(r.err, "rodentctl: list takes no arguments but --type=N; see 'rodentctl help list'\n");
}

// list --json: one entry per interface, the same facts as the text, and an
// empty list (still a document) with exit 1 when nothing is attached.
TEST_F(CtlTest, ListJsonParsesBack) {
  // The empty emulator still yields a full JSON document, an empty `mice` array, while the exit
  // stays `kCtlNoMouse`.
  CtlRun r = Run(dev_.emu.Backend(), {"list"}, true, nullptr, true);
  EXPECT_EQ(r.status, kCtlNoMouse);
  EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"({"mice": []})"));

  // The Pro Wireless is attached only through its receiver and the Swift only by cable, so each
  // model has exactly one entry.
  dev_.emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  dev_.emu.AddModel(Swift8kModel(), {.cable = true});
  r = Run(dev_.emu.Backend(), {"list"}, true, nullptr, true);
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc.at("mice").size(), 2u) << r.out;
  const nlohmann::json& pro = doc["mice"][0];
  EXPECT_EQ(pro.at("model"), "Rodent Pro Wireless");
  EXPECT_EQ(pro.at("type"), 1);
  EXPECT_EQ(pro.at("connection"), "receiver");
  EXPECT_EQ(pro.at("link"), "online");
  // The product id is the receiver's pair (0x5A02), written as a string in upper-case hex with a
  // `0x` prefix.
  EXPECT_EQ(pro.at("product_id"), "0x5A02");
  EXPECT_EQ(pro.at("code"), "RPW1");
  EXPECT_TRUE(pro.at("battery_percent").is_number());

  // `--type=2` keeps only the Swift's entry.
  r = Run(dev_.emu.Backend(), {"list", "--type=2"}, true, nullptr, true);
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc.at("mice").size(), 1u) << r.out;
  EXPECT_EQ(doc["mice"][0].at("code"), "RS8K");
}

// Each case gives the argv and the expected success, emulate flag, scenario and command word.
// `--emulate` before the command word takes the next word as a scenario only if another word
// follows it, as `my.scenario list` shows. `--emulate=list` sets the scenario to the literal
// "list". A missing command, `--emulate=` with an empty value, a `--` before the command, an
// unknown option, an unknown command and `--type` with no value all fail. The last two still
// record the command word.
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
      {{"rodentctl", "--emulate", "diagnose"}, true, true, "", "diagnose"},
      {{"rodentctl", "--emulate", "help"}, true, true, "", ""},
      {{"rodentctl", "--trace", "--emulate", "--", "list"}, false, true, "", ""},
      {{"rodentctl", "--emulate"}, false, true, "", ""},
      {{"rodentctl", "frobnicate"}, false, false, "", "frobnicate"},
      {{"rodentctl", "--bogus", "list"}, false, false, "", ""},
      {{"rodentctl", "--emulate="}, false, true, "", ""},
      // After the command word the global options are still taken; --emulate
      // takes no scenario word there (it would swallow an argument).
      {{"rodentctl", "list", "--emulate"}, true, true, "", "list"},
      {{"rodentctl", "show", "--emulate", "x.scenario"}, true, true, "", "show"},
      {{"rodentctl", "show", "--emulate=x.scenario"}, true, true, "x.scenario", "show"},
      {{"rodentctl", "list", "--type"}, false, false, "", "list"},
      {{"rodentctl", "help", "bogus"}, false, false, "", "bogus"},
  };
  // `argv.back()` labels each failing case in the output.
  for (const auto& c : cases) {
    CtlArgs a;
    EXPECT_EQ(ParseCtlArgs(static_cast<int>(c.argv.size()), c.argv.data(), a), c.ok) << c.argv.back();
    EXPECT_EQ(a.emulate, c.emulate) << c.argv.back();
    EXPECT_EQ(a.scenario, c.scenario) << c.argv.back();
    EXPECT_EQ(a.command, c.command) << c.argv.back();
    // Any parse failure must leave a message in `a.error`.
    if (!c.ok) {
      EXPECT_FALSE(a.error.empty());
    }
  }
  CtlArgs a;
  // `--version` with no command word still parses, and sets the version flag.
  const char* version[] = {"rodentctl", "--version"};
  EXPECT_TRUE(ParseCtlArgs(2, version, a));
  EXPECT_TRUE(a.version);
  EXPECT_NE(CtlUsage().find("list"), std::string::npos);
}

// Where the options stand does not change what the command gets.
TEST(CtlArgsTest, OptionsAnywhere) {
  // `args` is what the command receives. The `--type` option is moved to the end of it in the
  // `--type=N` form, whether it was given before the command, split as `--type 2`, or placed
  // between the command's words.
  struct Case {
    std::vector<const char*> argv;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"rodentctl", "--trace", "--json", "--type=2", "set", "rate", "500"}, {"rate", "500", "--type=2"}},
      {{"rodentctl", "set", "rate", "500", "--trace", "--json", "--type", "2"}, {"rate", "500", "--type=2"}},
      {{"rodentctl", "set", "--json", "rate", "--type=2", "500", "--trace"}, {"rate", "500", "--type=2"}},
      // "--" ends the options: the words after it are the command's, whatever they look like.
      {{"rodentctl", "set", "rate", "500", "--", "--trace", "--json"}, {"rate", "500", "--trace", "--json"}},
  };
  for (const Case& c : cases) {
    CtlArgs a;
    ASSERT_TRUE(ParseCtlArgs(static_cast<int>(c.argv.size()), c.argv.data(), a)) << a.error;
    EXPECT_EQ(a.args, c.args) << c.argv.back();
    // The fourth case is the only one with `--` at `argv[4]`. Its `--trace` and `--json` come
    // after the `--`, so they stay in `args` and do not set the flags.
    const bool split = c.argv[4] == std::string("--");
    EXPECT_EQ(a.trace, !split) << c.argv.back();
    EXPECT_EQ(a.json, !split) << c.argv.back();
  }
  // help COMMAND and COMMAND --help both ask for that command's usage.
  for (std::vector<const char*> argv : {std::vector<const char*>{"rodentctl", "help", "set"},
                                        std::vector<const char*>{"rodentctl", "set", "--help"},
                                        std::vector<const char*>{"rodentctl", "set", "rate", "-h"}}) {
    // `help set`, `set --help` and `set rate -h` all set the help flag with "set" as the command
    // word.
    CtlArgs a;
    ASSERT_TRUE(ParseCtlArgs(static_cast<int>(argv.size()), argv.data(), a)) << a.error;
    EXPECT_TRUE(a.help);
    EXPECT_EQ(a.command, "set");
  }
  // Each listed command's usage text names that command. An unknown name gets an empty string.
  for (const char* name : {"list", "show", "set", "diagnose", "update", "firmware"}) {
    EXPECT_NE(CtlCommandUsage(name).find(name), std::string::npos) << name;
  }
  EXPECT_EQ(CtlCommandUsage("bogus"), "");
}

// Every command's help lists its actions and options and shows an example
// that names the command; "help help" is a command's help like the others.
TEST(CtlArgsTest, EveryCommandsHelpHasItsActionsOptionsAndAnExample) {
  struct Case {
    const char* name;
    // Each word must appear somewhere in that command's usage text.
    std::vector<const char*> words;  // actions and options the help must name
  } cases[] = {
      {"list", {"--type=N", "--json"}},
      {"show", {"--type=N", "--json"}},
      {"set", {"--type=N", "rate", "dpi", "stage", "liftoff", "sensor", "sleep", "wake", "lights-off", "response"}},
      {"light", {"--type=N", "--json", "set MODE", "reset", "brightness=0..4", "speed=0..4", "colour=", "colours="}},
      {"diagnose", {}},
      {"update", {"check", "download", "--server"}},
      {"firmware", {"check", "update", "--file"}},
      {"help", {"COMMAND"}},
  };
  for (const Case& c : cases) {
    const std::string usage = CtlCommandUsage(c.name);
    ASSERT_FALSE(usage.empty()) << c.name;
    // Usage must span more than one line, that is, contain at least two newlines.
    EXPECT_GT(std::count(usage.begin(), usage.end(), '\n'), 1) << c.name << ": more than one line";
    const size_t example = usage.find("example");
    ASSERT_NE(example, std::string::npos) << c.name << ":\n" << usage;
    // The search for "rodentctl NAME" starts at the word "example", so the sample invocation has
    // to come after it.
    EXPECT_NE(usage.find(std::string("rodentctl ") + c.name, example), std::string::npos) << c.name << ":\n" << usage;
    for (const char* word : c.words) EXPECT_NE(usage.find(word), std::string::npos) << c.name << ": " << word;
  }
  // "help help" parses, unlike "help bogus", and asks for the usage of "help" itself.
  const char* help_help[] = {"rodentctl", "help", "help"};
  CtlArgs a;
  ASSERT_TRUE(ParseCtlArgs(3, help_help, a)) << a.error;
  EXPECT_TRUE(a.help);
  EXPECT_EQ(a.command, "help");
}

}  // namespace
}  // namespace rodent
