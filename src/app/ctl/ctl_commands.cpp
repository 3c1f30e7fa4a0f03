#include "app/ctl/ctl_commands.h"

#include <algorithm>
#include <cstdio>

#include "common/file_read.h"
#include "common/text.h"
#include "platform/hid_hidapi.h"

namespace rodent {
namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string Hex4(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

std::string Hex2(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
  return buf;
}

}  // namespace

bool ParseCtlArgs(int argc, const char* const* argv, CtlArgs& out) {
  out = CtlArgs{};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i] ? argv[i] : "";
    if (!out.command.empty()) {
      out.args.push_back(a);
    } else if (a == "--version") {
      out.version = true;
    } else if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--trace") {
      out.trace = true;
    } else if (a == "--emulate") {
      out.emulate = true;
      if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-' && !FindCtlCommand(argv[i + 1])) {
        out.scenario = argv[++i];
        if (out.scenario.empty()) {
          out.error = "--emulate takes a scenario file name, not an empty word";
          return false;
        }
      }
    } else if (StartsWith(a, "--emulate=")) {
      out.emulate = true;
      out.scenario = a.substr(10);
      if (out.scenario.empty()) {
        out.error = "--emulate= needs a scenario file";
        return false;
      }
    } else if (StartsWith(a, "-")) {
      out.error = "unknown option " + PrintableText(a);
      return false;
    } else {
      out.command = a;
    }
  }
  if (out.version || out.help) return true;
  if (out.command.empty()) {
    out.error = "no command given";
    return false;
  }
  if (!FindCtlCommand(out.command)) {
    out.error = "unknown command " + PrintableText(out.command);
    return false;
  }
  return true;
}

std::string CtlUsage() {
  std::string u =
      "usage: rodentctl [--emulate [SCENARIO]] [--trace] COMMAND\n"
      "       rodentctl --version\n"
      "  --emulate [SCENARIO]  use the emulated mice (the default scenario, or a scenario file)\n"
      "  --trace               print every HID report written and read to standard error\n"
      "                        (also with RODENT_TRACE=1)\n"
      "commands:\n";
  for (const auto& c : CtlCommandTable()) {
    std::string name = c.name;
    u += "  " + name + std::string(name.size() < 12 ? 12 - name.size() : 1, ' ') + c.summary + "\n";
  }
  return u;
}

const CtlCommand* FindCtlCommand(const std::string& name) {
  for (const auto& c : CtlCommandTable()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

int RunCtlCommand(CtlContext& ctx, const std::string& name, const std::vector<std::string>& args) {
  const CtlCommand* c = FindCtlCommand(name);
  if (!c) {
    ctx.err << "rodentctl: unknown command " << PrintableText(name) << "\n";
    return kCtlUsage;
  }
  return c->run(ctx, args);
}

int CtlScan(CtlContext& ctx) {
  ctx.dm.ClearSupportTable();
  for (const auto& r : ctx.config.support_rows) {
    ctx.dm.AddSupportRow(r.vid, r.pid, u"", r.device_type, r.mode, r.device_code);
  }
  if (ctx.config.support_rows.empty()) {
    ctx.err << "rodentctl: the configuration file names no supported mouse\n";
    return kCtlSetupError;
  }
  ctx.dm.Rescan();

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
      bool denied = ctx.access_denied ? ctx.access_denied(info.path) : HidNodeAccessDenied(info.path);
      if (!denied) continue;
      ctx.err << "rodentctl: no permission to open " << info.path << " (" << Hex4(info.vendor_id) << ":"
              << Hex4(info.product_id) << "); install the udev rule: sudo cp " << ctx.rule_path
              << " /etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo udevadm trigger"
              << ", then replug the mouse (rodentctl diagnose checks every step)\n";
      return kCtlNoPermission;
    }
  }
  if (ctx.dm.EntryCount() > 0) {
    ctx.err << "rodentctl: no supported mouse found (a receiver was found, but its mouse does not "
               "answer: is it switched on?)\n";
  } else {
    ctx.err << "rodentctl: no supported mouse found"
            << (ctx.emulated ? "" : " (rodentctl diagnose checks the nodes, the udev rule and your access)") << "\n";
  }
  return kCtlNoMouse;
}

std::string CtlModelName(const AppConfig& config, const DeviceEntryInfo& entry) {
  if (entry.device_type > 0) {
    if (const DeviceModelEntry* m = config.FindModel(entry.device_type)) return ToUtf8(m->name);
  }
  for (const auto& c : config.connections) {
    if (c.vid == entry.vid && c.pid == entry.pid) return ToUtf8(c.name);
  }
  return "unknown " + Hex4(entry.vid) + ":" + Hex4(entry.pid);
}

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
  if (!args.empty()) {
    ctx.err << "rodentctl: list takes no arguments\n";
    return kCtlUsage;
  }
  int status = CtlScan(ctx);
  if (status == kCtlSetupError || status == kCtlNoPermission) return status;

  auto entries = ctx.dm.Entries();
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
    std::snprintf(fixed, sizeof fixed, "type=%-3d  mode=%-8s  link=%-7s", e.device_type,
                  CtlModeName(e.mode), CtlLinkName(e.link_state));
    line += fixed;
    if (e.device_type > 0 || !e.device_code.empty()) {
      line += "  code=" + CtlDeviceCode(e.device_code);
      line += "  sensor=" + Hex2(e.identity.SensorCode());
      line += "  battery=" + std::to_string(e.identity.BatteryLevel());
      line += "  battery_status=" + std::to_string(e.identity.BatteryStatus());
    } else {
      line += "  code=-  (not identified)";
    }
    ctx.out << line << "\n";
  }
  return status;
}

}  // namespace rodent
