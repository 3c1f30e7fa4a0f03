// rodentctl update ... / firmware ...: the update checks, the application
// download and the firmware upgrade from the command line.
#include "app/ctl/ctl_update.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "app/ctl/ctl_diagnose.h"
#include "app/mice.h"
#include "common/text.h"
#include "app/ctl/ctl_commands.h"
#include "files/device_description.h"
#include "files/xml_document.h"
#include "platform/paths.h"
#include "update/firmware_upgrade.h"
#include "update/update_check.h"

namespace rodent {

namespace {

struct UpdateArgs {
  bool emulate = false;
  bool trace = false;
  std::string scenario;
  std::string group;   // "update" or "firmware"
  std::string action;  // "check", "download", "update"
  std::string server;
  std::string file;
  std::string error;
};

bool IsGroup(const std::string& word) { return word == "update" || word == "firmware"; }

// False when the command line is not one of ours.
bool Parse(int argc, const char* const* argv, UpdateArgs& a) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string w = argv[i] ? argv[i] : "";
    if (w == "--trace") {
      a.trace = true;
    } else if (w == "--emulate") {
      a.emulate = true;
      if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-' && !IsGroup(argv[i + 1]) &&
          !FindCtlCommand(argv[i + 1])) {
        a.scenario = argv[++i];
      }
    } else if (w.rfind("--emulate=", 0) == 0) {
      a.emulate = true;
      a.scenario = w.substr(10);
    } else if (!w.empty() && w[0] == '-') {
      return false;  // --help, --version, or an error rodentctl reports itself
    } else {
      break;
    }
  }
  if (i >= argc || !argv[i] || !IsGroup(argv[i])) return false;
  a.group = argv[i++];
  if (i < argc && argv[i]) a.action = argv[i++];
  for (; i < argc; ++i) {
    const std::string w = argv[i] ? argv[i] : "";
    auto value = [&](const char* name, std::string& out) {
      const std::string flag = name;
      if (w == flag) {
        if (i + 1 >= argc || !argv[i + 1]) {
          a.error = flag + " needs a value";
          return true;
        }
        out = argv[++i];
        return true;
      }
      if (w.rfind(flag + "=", 0) == 0) {
        out = w.substr(flag.size() + 1);
        return true;
      }
      return false;
    };
    if (value("--server", a.server) || value("--file", a.file)) {
      if (!a.error.empty()) return true;
      continue;
    }
    a.error = "unknown argument " + w;
    return true;
  }
  const bool known = (a.group == "update" && (a.action == "check" || a.action == "download")) ||
                     (a.group == "firmware" && (a.action == "check" || a.action == "update"));
  if (!known) {
    a.error = a.action.empty() ? a.group + " needs an action" : "unknown action " + a.group + " " + a.action;
  } else if (!a.file.empty() && !(a.group == "firmware" && a.action == "update")) {
    a.error = "--file goes with firmware update only";
  } else if (!a.file.empty() && !a.server.empty()) {
    a.error = "give either --server or --file";
  } else if (!a.server.empty() && !IsHttpAddress(a.server)) {
    a.error = "--server needs an http:// or https:// address";
  }
  return true;
}

const char* StageName(TextId text_id) {
  if (text_id == kTextFirmwareDownloading) return "downloading";
  if (text_id == kTextFirmwarePreparing) return "preparing";
  if (text_id == kTextFirmwareWriting) return "writing";
  if (text_id == kTextFirmwareDone) return "done";
  return "working";
}

// Progress on standard error, one line per step (every 10% of a download).
class StderrProgress final : public FirmwareProgress {
 public:
  void OnDownloadProgress(int percent) override {
    if (percent / 10 == last_download_ / 10 && percent != 100) return;
    last_download_ = percent;
    std::fprintf(stderr, "rodentctl: download %d%%\n", percent);
  }
  void OnFirmwareProgress(int percent, TextId text_id) override {
    if (text_id == last_text_ && percent / 10 == last_percent_ / 10) return;
    last_text_ = text_id;
    last_percent_ = percent;
    std::fprintf(stderr, "rodentctl: firmware %s %d%%\n", StageName(text_id), percent);
  }

 private:
  int last_download_ = -100;
  TextId last_text_ = TextId::kNone;
  int last_percent_ = -100;
};

std::string WithSlash(std::string base) {
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

// The firmware address of a model, from its description file ("" when none).
std::string FirmwareBase(const AppConfig& config, int type, const std::string& program_folder) {
  const DeviceModelEntry* model = config.FindModel(type);
  if (!model) return {};
  XmlDocument doc;
  if (!doc.LoadFile(DescriptionFile(program_folder, model->device_attr).string())) return {};
  if (!doc.FindNext(u"mouse") || !doc.EnterElement()) return {};
  if (!doc.FindNext(u"firmware")) return {};
  return ToUtf8(doc.Attribute(u"url"));
}

struct SelectedMouse {
  DeviceEntryInfo entry;
  std::string firmware;         // current version text, "" when unknown
  bool in_boot_loader = false;  // only its upgrade interface answers
};

// Scans and picks the first identified mouse (a cable connection before a receiver).
int SelectMouse(CtlContext& ctx, SelectedMouse& out) {
  std::ostringstream scan_errors;
  CtlContext quiet{ctx.dm, ctx.config, ctx.backend, ctx.emulated, ctx.rule_path, ctx.out, scan_errors,
                   ctx.access_denied};
  quiet.locks = ctx.locks;
  quiet.lock_wait = ctx.lock_wait;
  if (const int status = CtlScan(quiet); status != kCtlOk) {
    if (status == kCtlBusy) {
      ctx.err << scan_errors.str();
      return status;
    }
    // A mouse that an unfinished update left in its boot loader shows only its upgrade interface.
    for (const auto& info : UpgradeInterfaces(ctx.backend)) {
      for (const auto& row : ctx.config.support_rows) {
        if (row.vid != info.vendor_id || row.pid != info.product_id) continue;
        out.entry.vid = info.vendor_id;
        out.entry.pid = info.product_id;
        out.entry.path = info.path;
        out.entry.device_type = row.device_type;
        out.entry.mode = row.mode;
        out.in_boot_loader = true;
        return kCtlOk;
      }
    }
    ctx.err << scan_errors.str();
    return status;
  }
  const auto entries = ctx.dm.Entries();
  const DeviceEntryInfo* chosen = nullptr;
  for (const auto& e : entries) {
    if (e.device_type <= 0) continue;
    if (!chosen || (chosen->mode != kModeCable && e.mode == kModeCable)) chosen = &e;
  }
  if (!chosen) {
    ctx.err << "rodentctl: no supported mouse found\n";
    return kCtlNoMouse;
  }
  out.entry = *chosen;
  ctx.dm.SetSelectedType(out.entry.device_type);
  if (out.entry.mode == kModeCable) {
    out.firmware = FirmwareVersionText(static_cast<uint8_t>(out.entry.release >> 8),
                                       static_cast<uint8_t>(out.entry.release & 0xFF));
  } else {
    CommandReport version = CommandReport::ForRead(command::kFirmwareVersion);
    if (ctx.dm.SendCommand(version, TransferLength::kShort)) {
      out.firmware = FirmwareVersionText(version.ByteAt(4), version.ByteAt(5));
    }
  }
  return kCtlOk;
}

int UpdateCheck(const UpdateArgs& a, const AppConfig& config, const std::string& data_folder) {
  const std::string base = a.server.empty() ? ToUtf8(config.upgrade_url) : WithSlash(a.server);
  const std::string current = ToUtf8(config.version);
  Downloader http;
  const VersionCheck c = CheckApplication(http, base, current);
  if (c.state == kCheckNotDone) {
    std::cerr << "rodentctl: the update check failed: " << c.error << "\n";
    return kCtlUpdateFailed;
  }
  if (c.state == kCheckNotNewer) {
    std::cout << "Rodent " << current << " is up to date (the service offers " << c.offered << ")\n";
    return kCtlOk;
  }
  std::cout << "Rodent " << c.offered << " is available (this is " << current << ")\n";
  if (a.action != "download") return kCtlOk;
  StderrProgress progress;
  const std::string temp = data_folder + "temp/";
  const ApplicationDownload d = DownloadApplication(http, base, c.offered, temp, &progress);
  if (!d.ok) {
    std::cerr << "rodentctl: the download failed: " << d.error << "\n";
    return kCtlUpdateFailed;
  }
  std::cout << "unpacked into " << d.folder << ":\n";
  for (const auto& f : d.files) std::cout << "  " << f << "\n";
  std::cout << "Nothing was run: install Rodent " << c.offered << " with your package manager.\n";
  return kCtlOk;
}

int Firmware(const UpdateArgs& a, CtlContext& ctx, Mice& mice, const std::string& program_folder,
             const std::string& data_folder) {
  SelectedMouse mouse;
  if (const int status = SelectMouse(ctx, mouse); status != kCtlOk) return status;
  const std::string base = a.server.empty() ? FirmwareBase(ctx.config, mouse.entry.device_type, program_folder)
                                            : a.server;
  Downloader http;
  FirmwareJob job;
  job.base = base;
  job.vid = mouse.entry.vid;
  job.pid = mouse.entry.pid;
  job.work_folder = data_folder + "temp/firmware/";
  if (a.file.empty()) {
    if (base.empty()) {
      std::cerr << "rodentctl: this model has no firmware address (give --server URL)\n";
      return kCtlUpdateFailed;
    }
    VersionCheck c = CheckFirmware(http, base, mouse.firmware);
    if (mouse.in_boot_loader) {
      std::cerr << "rodentctl: the mouse is waiting in its boot loader (an earlier update did not finish)\n";
      if (!c.offered.empty()) c.state = kCheckNewer;  // whatever it had, the offered firmware is what it needs
    }
    if (c.state == kCheckNotDone) {
      std::cerr << "rodentctl: the firmware check failed: "
                << (mouse.firmware.empty() ? std::string("the mouse did not tell its firmware version") : c.error)
                << "\n";
      return mouse.firmware.empty() ? kCtlDeviceError : kCtlUpdateFailed;
    }
    if (c.state == kCheckNotNewer) {
      std::cout << "firmware " << FirmwareVersionShown(mouse.firmware) << " is up to date (the service offers "
                << FirmwareVersionShown(c.offered) << ")\n";
      return kCtlOk;
    }
    std::cout << "firmware " << FirmwareVersionShown(c.offered) << " is available (the mouse has "
              << (mouse.firmware.empty() ? std::string("none running") : FirmwareVersionShown(mouse.firmware))
              << ")\n";
    if (a.action == "check") return kCtlOk;
    job.version = c.offered;
  } else {
    job.package_file = a.file;
  }
  std::cout.flush();

  // The emulated mouse enters its boot loader when asked to upgrade; a real
  // one shows its upgrade interface itself.
  int emulated = -1;
  if (mice.emulator) {
    for (int m = 0; m < mice.emulator->MouseCount(); ++m) {
      for (Link link : {Link::kCable, Link::kReceiver}) {
        if (mice.emulator->Path(m, link) != mouse.entry.path &&
            mice.emulator->Path(m, link, kBootLoaderInterface) != mouse.entry.path) {
          continue;
        }
        mice.emulator->EnterUpgradeMode(m, link);
        emulated = m;
      }
    }
  }
  StderrProgress progress;
  const FirmwareOutcome o = RunFirmwareUpdate(http, ctx.backend, *mice.clock, job, &progress);
  if (o.result == FirmwareResult::kDone) {
    std::cout << "firmware " << (job.version.empty() ? std::string("image") : FirmwareVersionShown(job.version))
              << " written (" << o.image_size << " bytes)\n";
    if (emulated >= 0) {
      // What the emulated boot loader assembled, padding aside.
      std::vector<uint8_t> got = mice.emulator->BootLoader(emulated).image;
      if (got.size() >= o.image.size()) got.resize(o.image.size());
      if (got != o.image) {
        std::cerr << "rodentctl: the emulated boot loader holds a different image\n";
        return kCtlDeviceError;
      }
      std::cout << "the emulated boot loader holds the same " << o.image.size() << " bytes\n";
    }
    return kCtlOk;
  }
  std::cerr << "rodentctl: the firmware update failed: " << FirmwareResultText(o.result)
            << (o.detail.empty() ? "" : " (" + o.detail + ")")
            << (MayBeInBootLoader(o.result)
                    ? "; the mouse may be waiting in its boot loader: run the update again"
                    : "")
            << "\n";
  const bool device = o.result >= FirmwareResult::kImageEmpty;
  return device ? kCtlDeviceError : kCtlUpdateFailed;
}

}  // namespace

bool RunUpdateCommandLine(int argc, const char* const* argv, int& status) {
  UpdateArgs a;
  if (!Parse(argc, argv, a)) return false;
  if (!a.error.empty()) {
    std::cerr << "rodentctl: " << a.error << "; " << CtlHelpHint(a.group) << "\n";
    status = kCtlUsage;
    return true;
  }
  const std::string folder = ProgramFolder();
  AppConfig config;
  const std::string config_path = AppConfig::ConfigPath(folder);
  if (!config.ReadDeviceConfig(config_path, u"")) {
    std::cerr << "rodentctl: cannot read the configuration file " << config_path << "\n";
    status = kCtlSetupError;
    return true;
  }
  const std::string product = config.product_name.empty() ? "Rodent" : ToUtf8(config.product_name);
  const std::string data_folder = DataFolder(product);
  if (a.group == "update") {
    status = UpdateCheck(a, config, data_folder);
    return true;
  }
  Mice mice;
  std::string error;
  if (!OpenMice(a.emulate, a.scenario, a.trace, folder, EmulatorStateFolder(product), mice, error)) {
    std::cerr << "rodentctl: " << error << "\n";
    status = kCtlSetupError;
    return true;
  }
  if (!mice.note.empty()) std::cerr << "rodentctl: " << mice.note << "\n";
  MemorySettings settings;
  DeviceManager dm(*mice.backend, *mice.clock, settings);
  CtlContext ctx{dm, config, *mice.backend, a.emulate, UdevRulePath(folder), std::cout, std::cerr, nullptr};
  DeviceLocks locks(CtlLockFolder(product), product);
  ctx.locks = &locks;
  status = Firmware(a, ctx, mice, folder, data_folder);
  std::cout.flush();
  return true;
}

std::string CtlUpdateUsage() {
  return "update commands:\n"
         "  update check [--server URL]      is a newer Rodent offered?\n"
         "  update download [--server URL]   download and unpack it (nothing is run)\n"
         "  firmware check [--server URL]    is a newer firmware offered for the attached mouse?\n"
         "  firmware update [--server URL | --file PACKAGE.zip]\n"
         "                                   write the newer firmware into the mouse\n"
         "  --server replaces the configured base address\n";
}

}  // namespace rodent
