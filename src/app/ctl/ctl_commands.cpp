/*
 * Parses the rodentctl command line, builds the usage, help and exit code texts, and runs a
 * command from CtlCommandTable. While the command runs, its error stream goes through a
 * HintBuffer, so that a usage failure ends with a pointer to the help on its last line.
 * IsCtlCommandWord and CtlCommandUsage know both the table rows and the kOtherCommands words that
 * main() runs itself. CtlList calls CtlScan first. CtlScan loads the configured support rows into
 * the device manager, locks the supported nodes when there is a lock object, and rescans. When
 * nothing answers, it tells a missing permission apart from a missing mouse through its exit
 * status.
 */
#include "app/ctl/ctl_commands.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <cstdio>

#include "common/file_read.h"
#include "common/text.h"
#include "platform/hid_hidapi.h"
#include "app/ctl/ctl_diagnose.h"
#include "app/ctl/ctl_emulator.h"
#include "app/ctl/ctl_update.h"
#include "app/ctl/ctl_json.h"
#include "platform/paths.h"
#include "platform/single_instance.h"

namespace rodent {
namespace {

// rfind starting at position 0 can only match at the very start, so this is a prefix test.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Gives four upper-case digits of the low 16 bits, with no "0x": 0x1A2B3 gives "A2B3". The JSON
// output adds "0x" itself.
std::string Hex4(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

// Gives "0x" and two digits of the low byte: 0x1FF gives "0xFF".
std::string Hex2(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
  return buf;
}

}  // namespace

namespace {

// The commands main() runs before the table (they need no worker).
struct OtherCommand {
  const char* name;
  std::string (*usage)();
};
// Runs diagnose with --help against string streams and keeps only what it wrote to the output
// stream.
std::string DiagnoseUsage() {
  std::ostringstream out, err;
  RunCtlDiagnose({"--help"}, "", out, err);
  return out.str();
}

std::string HelpUsage() {
  return "usage: rodentctl help [COMMAND]   (or rodentctl COMMAND --help)\n"
         "  without COMMAND: every command, option and exit code; with it: that command's\n"
         "  actions, options and an example\n"
         "  example: rodentctl help light\n";
}

// "update" and "firmware" share one usage text. "help" is listed too, so that
// CtlCommandUsage("help") returns HelpUsage.
const OtherCommand kOtherCommands[] = {
    {"help", &HelpUsage},
    {"diagnose", &DiagnoseUsage},
    {"update", &CtlUpdateUsage},
    {"firmware", &CtlUpdateUsage},
    {"emulator", &CtlEmulatorUsage},
};

}  // namespace

bool IsCtlCommandWord(const std::string& name) {
  if (name == "help" || FindCtlCommand(name)) return true;
  for (const auto& c : kOtherCommands) {
    if (name == c.name) return true;
  }
  return false;
}

// Resets out, then walks argv from index 1. Options are recognised anywhere until a "--" after the
// command word; every word after that is an argument. Before the command word, an unknown word
// starting with "-" fails. After it, such a word is passed on as an argument. Example: "list
// --type 2" gives command "list" and args {"--type=2"}.
bool ParseCtlArgs(int argc, const char* const* argv, CtlArgs& out) {
  out = CtlArgs{};
  bool help_word = false;  // the command word was "help"
  bool rest_are_args = false;
  std::string type;
  auto fail = [&out](std::string why) {
    out.error = std::move(why);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i] ? argv[i] : "";
    // True while no command word has been seen and the word "help" has not been seen either.
    const bool before_command = out.command.empty() && !help_word;
    if (rest_are_args) {
      out.args.push_back(a);
    } else if (a == "--" && !before_command) {
      rest_are_args = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--trace") {
      out.trace = true;
    } else if (a == "--json") {
      out.json = true;
    } else if (a == "--emulate") {
      out.emulate = true;
      // Before the command word, the next word is taken as the scenario only when it starts with
      // no "-" and is no command word. So "--emulate list" uses the default scenario, and
      // "--emulate s.txt list" reads s.txt.
      if (before_command && i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-' &&
          !IsCtlCommandWord(argv[i + 1])) {
        out.scenario = argv[++i];
        if (out.scenario.empty()) return fail("--emulate takes a scenario file name, not an empty word");
      }
    } else if (StartsWith(a, "--emulate=")) {
      out.emulate = true;
      // Skips the ten characters of "--emulate=".
      out.scenario = a.substr(10);
      if (out.scenario.empty()) return fail("--emulate= needs a scenario file");
    } else if (a == "--type" || StartsWith(a, "--type=")) {
      if (a == "--type") {
        // The separate value must be present, non-empty and not start with "-". So "--type -1"
        // fails here, while "--type=-1" goes on to the command, which refuses it.
        if (i + 1 >= argc || !argv[i + 1] || argv[i + 1][0] == '\0' || argv[i + 1][0] == '-') {
          return fail("--type needs a model number (--type=N)");
        }
        type = std::string("--type=") + argv[++i];
      } else {
        // A later --type overwrites an earlier one, so the last one wins.
        type = a;  // checked by the command, which knows the attached models
      }
    } else if (before_command && StartsWith(a, "-")) {
      return fail("unknown option " + PrintableText(a));
    } else if (before_command) {
      if (a == "help") {
        help_word = true;
        out.help = true;
      } else {
        out.command = a;
      }
    } else if (help_word && out.command.empty() && !StartsWith(a, "-")) {
      out.command = a;  // help COMMAND
    } else {
      out.args.push_back(a);
    }
  }
  // Whether --type came before or after the other words, it always becomes the last argument.
  if (!type.empty()) out.args.push_back(type);
  // --version and --help need no command word; plain "help" succeeds with an empty command.
  if (out.version || out.help) {
    // A name that CtlCommandUsage gives no text for is refused.
    if (out.help && !out.command.empty() && CtlCommandUsage(out.command).empty()) {
      return fail("unknown command " + PrintableText(out.command));
    }
    return true;
  }
  if (out.command.empty()) return fail("no command given");
  if (!IsCtlCommandWord(out.command)) return fail("unknown command " + PrintableText(out.command));
  return true;
}

std::string CtlUsage() {
  std::string u =
      "usage: rodentctl [OPTIONS] COMMAND [ARGUMENTS] [OPTIONS]\n"
      "       rodentctl help [COMMAND]       (or COMMAND --help)\n"
      "       rodentctl --version\n"
      "options (anywhere on the line):\n"
      "  --emulate [SCENARIO]  use the emulated mice (the default scenario, or a scenario file;\n"
      "                        after the command word write --emulate=SCENARIO)\n"
      "  --trace               print every HID report written and read to standard error\n"
      "                        (also with RODENT_TRACE=1)\n"
      "  --type=N              the attached model to work on (see rodentctl list)\n"
      "  --json                one JSON document on standard output (list, show, profile list,\n"
      "                        macro list)\n"
      "commands:\n";
  for (const auto& c : CtlCommandTable()) {
    std::string name = c.name;
    // Pads names to a 12-column field: "list" gets 8 spaces. A name of 12 or more characters gets
    // a single space.
    u += "  " + name + std::string(name.size() < 12 ? 12 - name.size() : 1, ' ') + c.summary + "\n";
  }
  // This line is added by hand because help is no table row.
  u += "  help        help COMMAND: that command's usage (the same as COMMAND --help)\n";
  return u;
}

std::string CtlExitCodes() {
  return "exit codes:\n"
         "  0  done (diagnose: nothing wrong found)\n"
         "  1  no supported mouse found\n"
         "  2  bad command line or refused value\n"
         "  3  no permission to open a mouse's hidraw node (see rodentctl diagnose)\n"
         "  4  configuration, scenario or exchange file unusable\n"
         "  5  the mouse did not answer or refused\n"
         "  6  the settings file cannot be read or written\n"
         "  7  standard output could not be written\n"
         "  8  update, firmware: a download failed or a package is unusable\n"
         "  9  diagnose found something wrong\n"
         " 10  the mouse stayed in use by the window or another rodentctl (30 s)\n";
}

// Looks in the table first, where a row without a usage function yields its summary line. It then
// looks in kOtherCommands, and returns an empty string for any other name.
std::string CtlCommandUsage(const std::string& name) {
  if (const CtlCommand* c = FindCtlCommand(name)) {
    if (c->usage) return c->usage();
    return "  " + name + "  " + c->summary + "\n";
  }
  for (const auto& c : kOtherCommands) {
    if (name == c.name) return c.usage();
  }
  return {};
}

// "light" gives "see 'rodentctl help light'"; an empty command gives "see 'rodentctl help'".
std::string CtlHelpHint(const std::string& command) {
  return "see 'rodentctl help" + (command.empty() ? std::string() : " " + PrintableText(command)) + "'";
}

namespace {

// Passes a command's error text on at once, but holds back the line end of
// the last line, so that a usage error can end with the hint to the help on
// the same line. The worker thread writes here too, hence the lock.
class HintBuffer final : public std::streambuf {
 public:
  // The target is not owned. RunCtlCommand uses target() to put it back into the stream.
  explicit HintBuffer(std::streambuf* target) : target_(target) {}
  std::streambuf* target() const { return target_; }

  // A whole line that is no error: passed on with its line end at once.
  void Line(const std::string& line) {
    std::lock_guard lock(mutex_);
    // Put first writes any held-back line end, so a notice starts on a line of its own. Its own
    // line end goes out at once, and nothing stays pending.
    for (char c : line) Put(c);
    target_->sputc('\n');
    line_end_ = false;
  }

  // Ends the text; `hint` ("see ...") goes before the last line end (when
  // there is one): after "; ", or as a sentence of its own after a sentence.
  void Finish(const std::string& hint) {
    std::lock_guard lock(mutex_);
    // Nothing is held back when the text did not end with a line end or nothing was written at
    // all. The hint is then dropped and no line end is added.
    if (!line_end_) return;
    if (!hint.empty()) {
      // "bad value." becomes "bad value. See 'rodentctl help set'."; text[1] is the hint's first
      // letter, which is made upper case. Any other ending gets "bad value; see 'rodentctl help
      // set'".
      std::string text = last_ == '.' ? " " + hint + "." : "; " + hint;
      if (last_ == '.') text[1] = 'S';
      target_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    }
    target_->sputc('\n');
    line_end_ = false;
  }

 protected:
  int_type overflow(int_type c) override {
    // An eof character is a request to flush; it writes nothing and reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    std::lock_guard lock(mutex_);
    Put(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    // It reports all n characters as written, whatever the target returns.
    for (std::streamsize i = 0; i < n; ++i) Put(s[i]);
    return n;
  }
  // Syncing forwards to the target only and does not release a held-back line end.
  int sync() override { return target_->pubsync(); }

 private:
  // A line end is passed on only when another character follows, so the last one stays pending for
  // Finish. Example: "a\nb\n" sends "a\nb", leaves line_end_ true and sets last_ to 'b'.
  void Put(char c) {
    if (line_end_) target_->sputc('\n');
    line_end_ = c == '\n';
    if (!line_end_) {
      target_->sputc(c);
      last_ = c;
    }
  }

  std::streambuf* target_;
  std::mutex mutex_;
  // Set when a '\n' has arrived but has not yet been passed on.
  bool line_end_ = false;
  char last_ = 0;  // the last character before a line end
};

}  // namespace

// Searches in table order; the pointer points into the table's vector.
const CtlCommand* FindCtlCommand(const std::string& name) {
  for (const auto& c : CtlCommandTable()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

std::string CtlWaitingNotice(const std::string& what) {
  return "rodentctl: waiting for " + what + ": the window or another rodentctl is using the mouse";
}

// Whole seconds, truncated: 30500 ms gives "30 s".
std::string CtlBusyError(const std::string& what, std::chrono::milliseconds waited) {
  return "rodentctl: " + what + " stayed in use by the window or another rodentctl for " +
         std::to_string(waited.count() / 1000) + " s; try again when it is done";
}

// A notice callback set in the context takes precedence. Inside RunCtlCommand, err is wrapped by a
// HintBuffer, and Line writes any pending line end first, so the notice never takes the place
// where the hint goes.
void CtlNotice(CtlContext& ctx, const std::string& line) {
  if (ctx.notice) {
    ctx.notice(line);
    return;
  }
  if (auto* hint = dynamic_cast<HintBuffer*>(ctx.err.rdbuf())) {
    hint->Line(line);
  } else {
    ctx.err << line << "\n";
  }
}

int RunCtlCommand(CtlContext& ctx, const std::string& name, const std::vector<std::string>& args) {
  // "firmware" has no table row and is run by CtlFirmware.
  const CtlCommand* c = FindCtlCommand(name);
  const bool firmware = name == "firmware";  // reads its words with the update commands' rules
  if (!c && !firmware) {
    ctx.err << "rodentctl: unknown command " << PrintableText(name) << "; " << CtlHelpHint("") << "\n";
    return kCtlUsage;
  }
  for (const std::string& a : args) {
    // Any --help or -h among the arguments prints the usage and succeeds before the command runs.
    if (a == "--help" || a == "-h") {
      ctx.out << CtlCommandUsage(name);
      return kCtlOk;
    }
  }
  // --json is accepted only for rows whose json field is set. Firmware has no row, so --json is
  // refused for it.
  if (ctx.json && !(c && c->json)) {
    ctx.err << "rodentctl: " << name << " has no --json output; " << CtlHelpHint(name) << "\n";
    return kCtlUsage;
  }
  if (firmware) return CtlFirmware(ctx, args);  // its usage errors end with their hint already
  // The buffer lives on the stack, so err's original buffer must be put back on every way out,
  // including a rethrow. Otherwise ctx.err would point at a destroyed object.
  HintBuffer buffer(ctx.err.rdbuf());
  ctx.err.rdbuf(&buffer);
  int status = kCtlOk;
  try {
    status = c->run(ctx, args);
  } catch (...) {
    // On an exception the pending line end is written without a hint before the exception is
    // rethrown.
    buffer.Finish("");
    ctx.err.rdbuf(buffer.target());
    throw;
  }
  // The flush reaches the target through sync and leaves the held-back line end in place, so
  // Finish can still put the hint before it.
  ctx.err.flush();
  buffer.Finish(status == kCtlUsage ? CtlHelpHint(name) : "");
  ctx.err.rdbuf(buffer.target());
  return status;
}

// Joins a relative path to ctx.cwd. An absolute path, an empty file or an empty cwd returns the
// file unchanged. With cwd "/home/x", "a.xml" becomes "/home/x/a.xml"; with cwd "/" it becomes
// "/a.xml".
std::string CtlFilePath(const CtlContext& ctx, const std::string& file) {
  if (ctx.cwd.empty() || file.empty() || file[0] == '/') return file;
  return ctx.cwd + (ctx.cwd.back() == '/' ? "" : "/") + file;
}

std::string CtlLockFolder(const std::string& product) {
  return SingleInstance::ChooseFolder(RuntimeFolders(), product);
}

// The whole text must be a decimal number that fits an int and is above zero: "12" gives 12.
// from_chars takes no '+', so "+3" is refused, as are "3x", "0", "-1" and any value above the int
// range.
std::optional<long long> CtlPositive(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end || value <= 0) return std::nullopt;
  return value;
}

int CtlScan(CtlContext& ctx) {
  // Host mode only reads the entries of the window's device manager; it neither rescans nor locks.
  if (ctx.host) {
    // The window's device manager: its worker keeps the entries up to date.
    for (const auto& e : ctx.dm.Entries()) {
      if (e.device_type > 0) return kCtlOk;
    }
    ctx.err << "rodentctl: no supported mouse found (the window sees none)\n";
    return kCtlNoMouse;
  }
  // Clears the table so that only the configuration's rows count as supported.
  ctx.dm.ClearSupportTable();
  for (const auto& r : ctx.config.support_rows) {
    ctx.dm.AddSupportRow(r.vid, r.pid, u"", r.device_type, r.mode, r.device_code);
  }
  if (ctx.config.support_rows.empty()) {
    ctx.err << "rodentctl: the configuration file names no supported mouse\n";
    return kCtlSetupError;
  }
  if (ctx.locks) {
    // Every node of a supported mouse, before the first byte goes to any:
    // the scan itself talks to them.
    std::vector<std::string> nodes;
    for (const auto& info : ctx.backend.Enumerate()) {
      if (ctx.dm.IsSupported(info.vendor_id, info.product_id) && IsAcceptedUsage(info.usage_page, info.usage)) {
        nodes.push_back(info.path);
      }
    }
    DeviceLocks::Wait wait;
    wait.limit = ctx.lock_wait;
    wait.waiting = [&ctx](const std::string& node) { CtlNotice(ctx, CtlWaitingNotice(PrintableText(node))); };
    // kStopped is treated like a taken lock.
    switch (ctx.locks->Lock(nodes, wait)) {
      case DeviceLocks::Result::kLocked:
      case DeviceLocks::Result::kStopped:
        break;
      case DeviceLocks::Result::kBusy:
        ctx.err << CtlBusyError(PrintableText(ctx.locks->busy_node()), ctx.lock_wait) << "\n";
        return kCtlBusy;
      case DeviceLocks::Result::kFailed:
        // Not fatal: without the lock file rodentctl works as it did before it.
        ctx.err << "rodentctl: " << ctx.locks->problem() << "; going on without the mouse lock\n";
        break;
    }
  }
  ctx.dm.Rescan();

  // Only an entry with a model type counts as a mouse that answered.
  bool identified = false;
  for (const auto& e : ctx.dm.Entries()) {
    if (e.device_type > 0) identified = true;
  }
  if (identified) return kCtlOk;

  // Nothing answered. Tell a missing permission apart from no mouse at all.
  if (!ctx.emulated) {
    for (const auto& info : ctx.backend.Enumerate()) {
      if (!ctx.dm.IsSupported(info.vendor_id, info.product_id)) continue;
      if (!IsAcceptedUsage(info.usage_page, info.usage)) continue;
      // The context's access_denied hook, when set, replaces the check on the node. The first
      // denied node gives kCtlNoPermission.
      bool denied = ctx.access_denied ? ctx.access_denied(info.path) : HidNodeAccessDenied(info.path);
      if (!denied) continue;
      ctx.err << "rodentctl: no permission to open " << info.path << " (" << Hex4(info.vendor_id) << ":"
              << Hex4(info.product_id) << "); install the udev rule: sudo cp " << ctx.rule_path
              << " /etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo udevadm trigger"
              << ", then replug the mouse (rodentctl diagnose checks every step)\n";
      return kCtlNoPermission;
    }
  }
  // Entries exist, but none has a type; this is the case of a receiver whose mouse stays silent.
  if (ctx.dm.EntryCount() > 0) {
    ctx.err << "rodentctl: no supported mouse found (a receiver was found, but its mouse does not "
               "answer: is it switched on?)\n";
  } else {
    ctx.err << "rodentctl: no supported mouse found"
            << (ctx.emulated ? ""
                             : " (rodentctl diagnose checks the nodes, the udev rule and your access; "
                               "rodentctl --emulate COMMAND tries a command on the built-in emulated mice)")
            << "\n";
  }
  return kCtlNoMouse;
}

// Writes one notice for each receiver entry that has neither a type nor a device code. Nothing is
// written when working_type is zero or less.
void CtlNoteSilentMice(CtlContext& ctx, int working_type) {
  if (working_type <= 0) return;
  for (const auto& e : ctx.dm.Entries()) {
    if (e.mode != kModeReceiver || e.device_type > 0 || !e.device_code.empty()) continue;
    DeviceEntryInfo working;
    working.device_type = working_type;
    CtlNotice(ctx, "rodentctl: the mouse behind the " + CtlModelName(ctx.config, e) +
                       " receiver does not answer (is it switched on?); working on " +
                       CtlModelName(ctx.config, working) + " (type " + std::to_string(working_type) + ")");
  }
}

// Tries the model name by type, then the connection name by vendor and product id. Otherwise it
// gives "unknown VVVV:PPPP" in hex.
std::string CtlModelName(const AppConfig& config, const DeviceEntryInfo& entry) {
  if (entry.device_type > 0) {
    if (const DeviceModelEntry* m = config.FindModel(entry.device_type)) return ToUtf8(m->name);
  }
  for (const auto& c : config.connections) {
    if (c.vid == entry.vid && c.pid == entry.pid) return ToUtf8(c.name);
  }
  return "unknown " + Hex4(entry.vid) + ":" + Hex4(entry.pid);
}

// Keeps printable ASCII as it is and writes any other unit as \xNN of its low byte; u"AB\x01"
// gives "AB\x01" and an empty code gives "-".
std::string CtlDeviceCode(const std::u16string& code) {
  if (code.empty()) return "-";
  std::string out;
  for (char16_t c : code) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c & 0xFF));
      out += buf;
    }
  }
  return out;
}

const char* CtlModeName(int mode) {
  switch (mode) {
    case kModeCable: return "cable";
    case kModeReceiver: return "receiver";
    default: return "unknown";
  }
}

const char* CtlLinkName(int link_state) {
  switch (link_state) {
    case kLinkOnline: return "online";
    case kLinkOffline: return "offline";
    case kLinkOfflinePolled: return "offline(polled)";
    default: return "unknown";
  }
}

int CtlList(CtlContext& ctx, const std::vector<std::string>& args) {
  int type = 0;  // --type=N: only the entries of that model
  // Each argument must be a "--type=N" with N positive; the last one wins.
  for (const std::string& a : args) {
    const std::optional<long long> n =
        StartsWith(a, "--type=") ? CtlPositive(a.substr(7)) : std::optional<long long>();
    if (!n) {
      ctx.err << "rodentctl: list takes no arguments but --type=N\n";
      return kCtlUsage;
    }
    type = static_cast<int>(*n);
  }
  int status = CtlScan(ctx);
  // A no-mouse status does not stop the listing, so unidentified receivers are still shown and the
  // exit status stays kCtlNoMouse.
  if (status == kCtlSetupError || status == kCtlNoPermission) return status;

  std::vector<DeviceEntryInfo> entries;
  for (const auto& e : ctx.dm.Entries()) {
    if (type == 0 || e.device_type == type) entries.push_back(e);
  }
  // Reached only when a --type filter removes every entry, because a successful scan always has an
  // entry with a type.
  if (status == kCtlOk && entries.empty()) {
    ctx.err << "rodentctl: no mouse of type " << type << " is attached\n";
    status = kCtlNoMouse;
  }
  // An entry counts as identified when it has a type or a device code.
  auto identified = [](const DeviceEntryInfo& e) { return e.device_type > 0 || !e.device_code.empty(); };
  // A receiver whose mouse did not answer is no link to a mouse, whatever the
  // receiver itself says.
  auto link = [&identified](const DeviceEntryInfo& e) {
    return e.mode == kModeReceiver && !identified(e) ? kLinkOffline : e.link_state;
  };
  // A mouse that only connects by cable has no battery to report.
  auto battery = [&](const DeviceEntryInfo& e) { return identified(e) && !ctx.config.CableOnly(e.device_type); };
  if (ctx.json) {
    CtlJson doc;
    doc["mice"] = CtlJson::array();
    for (const auto& e : entries) {
      CtlJson m;
      m["model"] = CtlModelName(ctx.config, e);
      m["type"] = e.device_type;
      m["connection"] = CtlModeName(e.mode);
      m["link"] = CtlLinkName(link(e));
      m["vendor_id"] = "0x" + Hex4(e.vid);
      m["product_id"] = "0x" + Hex4(e.pid);
      m["identified"] = identified(e);
      m["code"] = identified(e) ? CtlJson(CtlDeviceCode(e.device_code)) : CtlJson();
      m["sensor_code"] = identified(e) ? CtlJson(Hex2(e.identity.SensorCode())) : CtlJson();
      // Unidentified entries get null code and sensor_code, and entries without a battery get null
      // battery fields. charging is true only when BatteryStatus is 1.
      m["battery_percent"] = battery(e) ? CtlJson(e.identity.BatteryLevel()) : CtlJson();
      m["charging"] = battery(e) ? CtlJson(e.identity.BatteryStatus() == 1) : CtlJson();
      doc["mice"].push_back(std::move(m));
    }
    CtlWriteJson(ctx.out, doc);
    return status;
  }

  // The column width is the longest model name, and two spaces are added: names "A" and "Mouse"
  // give width 5, so "A" is followed by 6 spaces.
  size_t width = 0;
  std::vector<std::string> names;
  for (const auto& e : entries) {
    names.push_back(CtlModelName(ctx.config, e));
    width = std::max(width, names.back().size());
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    std::string line = names[i];
    line.append(width - names[i].size() + 2, ' ');
    char fixed[96];
    // Fixed-width fields keep type, mode and link aligned from line to line. 96 bytes hold the
    // longest mode and link names.
    std::snprintf(fixed, sizeof fixed, "type=%-3d  mode=%-8s  link=%-7s", e.device_type,
                  CtlModeName(e.mode), CtlLinkName(link(e)));
    line += fixed;
    if (identified(e)) {
      line += "  code=" + CtlDeviceCode(e.device_code);
      line += "  sensor=" + Hex2(e.identity.SensorCode());
      if (battery(e)) {
        line += "  battery=" + std::to_string(e.identity.BatteryLevel());
        line += "  battery_status=" + std::to_string(e.identity.BatteryStatus());
      }
    } else {
      line += "  code=-  (not identified)";
    }
    ctx.out << line << "\n";
  }
  return status;
}

std::string CtlListUsage() {
  return "usage: rodentctl list [--type=N] [--json]\n"
         "  one line per attached mouse or receiver: model, type (the number --type takes),\n"
         "  connection (cable or receiver), link, device code, sensor code, battery level and status\n"
         "  (no battery for a model that only connects by cable; link=offline for a receiver whose\n"
         "  mouse does not answer)\n"
         "  --type=N  only the entries of model N\n"
         "  --json    {\"mice\": [{\"model\", \"type\", \"connection\", \"link\", \"vendor_id\", \"product_id\",\n"
         "            \"identified\", \"code\", \"sensor_code\", \"battery_percent\", \"charging\"}]}\n"
         "  exit status 1 when no supported mouse is found\n"
         "  example: rodentctl list --type=2\n";
}

}  // namespace rodent
