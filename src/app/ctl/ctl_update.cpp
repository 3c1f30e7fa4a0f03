// rodentctl update ... / firmware ...: the update checks, the application
// download and the firmware upgrade from the command line.
#include "app/ctl/ctl_update.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>

#include "app/ctl/ctl_diagnose.h"
#include "app/mice.h"
#include "common/clock.h"
#include "common/text.h"
#include "app/ctl/ctl_commands.h"
#include "files/device_description.h"
#include "files/xml_document.h"
#include "platform/paths.h"
#include "common/file_read.h"
#include "update/firmware_upgrade.h"
#include "update/package_signature.h"
#include "update/update_check.h"
#include "update/update_service.h"

namespace rodent {

namespace {

namespace fs = std::filesystem;

// The parsed command: `error` is set on the first problem found, and the other fields then may be
// only partly filled.
struct UpdateArgs {
  std::string group;   // "update" or "firmware"
  std::string action;  // "check", "download", "update"
  std::string server;
  std::string file;
  int type = 0;        // --type=N; 0: the first mouse found
  bool skip_signature = false;
  std::string error;
};

// The command's own words: the group, its action and the options.
UpdateArgs ParseWords(const std::vector<std::string>& words) {
  UpdateArgs a;
  size_t i = 0;
  // The first word is the group ("update" or "firmware"); the second is taken as the action only
  // when it does not start with "--". So "firmware --type=2" leaves the action empty, and the
  // check below reports "firmware needs an action".
  if (i < words.size()) a.group = words[i++];
  if (i < words.size() && words[i].rfind("--", 0) != 0) a.action = words[i++];
  for (; i < words.size() && a.error.empty(); ++i) {
    const std::string& w = words[i];
    // Matches one flag in either form, "--server URL" or "--server=URL". It returns true whenever
    // the word is this flag, even when no value follows, in which case it sets the error. The ++i
    // consumes the value word from the outer loop, and the loop condition stops at the error.
    auto value = [&](const char* name, std::string& out) {
      const std::string flag = name;
      if (w == flag) {
        if (i + 1 >= words.size()) {
          a.error = flag + " needs a value";
          return true;
        }
        out = words[++i];
        return true;
      }
      if (w.rfind(flag + "=", 0) == 0) {
        out = w.substr(flag.size() + 1);
        return true;
      }
      return false;
    };
    // Holds the --type value of this word only; it is fresh for each word, so a later --type
    // replaces an earlier one.
    std::string type;
    if (value("--server", a.server) || value("--file", a.file)) continue;
    if (value("--type", type)) {
      const auto n = CtlPositive(type);
      // The a.error test keeps "--type needs a value" from being replaced by this message. The
      // upper bound keeps the cast below within int. An empty value, as in "--type=", is printed
      // as plain "--type".
      if (a.error.empty() && (!n || *n > 2147483647)) {
        a.error = "--type" + std::string(type.empty() ? "" : "=" + PrintableText(type)) +
                  ": the type must be a number from 1 to 2147483647";
      } else if (n) {
        a.type = static_cast<int>(*n);
      }
      continue;
    }
    if (w == "--unsigned") {
      a.skip_signature = true;
      continue;
    }
    // Any other word is refused, including a second bare word after the action.
    a.error = "unknown argument " + PrintableText(w);
  }
  // Returning here keeps a parse error from being replaced by the action checks below.
  if (!a.error.empty()) return a;
  // Only four group and action pairs are accepted: update check, update download, firmware check
  // and firmware update.
  const bool known = (a.group == "update" && (a.action == "check" || a.action == "download")) ||
                     (a.group == "firmware" && (a.action == "check" || a.action == "update"));
  if (!known) {
    a.error = a.action.empty() ? a.group + " needs an action" : "unknown action " + a.group + " " + PrintableText(a.action);
  } else if (!a.file.empty() && !(a.group == "firmware" && a.action == "update")) {
    a.error = "--file goes with firmware update only";
  } else if (!a.file.empty() && !a.server.empty()) {
    a.error = "give either --server or --file";
  } else if (a.skip_signature && a.file.empty()) {
    a.error = "--unsigned goes with --file only (a download is always checked)";
  } else if (!a.server.empty() && !IsHttpAddress(a.server)) {
    a.error = "--server needs an http:// or https:// address";
  }
  return a;
}

// The word printed for each firmware stage; any other text id prints as "working".
const char* StageName(TextId text_id) {
  if (text_id == kTextFirmwareDownloading) return "downloading";
  if (text_id == kTextFirmwarePreparing) return "preparing";
  if (text_id == kTextFirmwareWriting) return "writing";
  if (text_id == kTextFirmwareDone) return "done";
  return "working";
}

// Progress on standard error, one line per step (every 10% of a download).
class ErrProgress final : public FirmwareProgress {
 public:
  explicit ErrProgress(std::ostream& err) : err_(err) {}
  void OnDownloadProgress(int percent) override {
    // Prints only when the tens digit changes, or at 100. Starting from -100: 0 prints (0 against
    // -10), 5 is skipped (0 against 0), 12 prints (1 against 0). A repeated 100 prints each time.
    if (percent / 10 == last_download_ / 10 && percent != 100) return;
    last_download_ = percent;
    err_ << "rodentctl: download " << percent << "%\n";
  }
  void OnFirmwareProgress(int percent, TextId text_id) override {
    // A new stage always prints, even inside the same ten percent. Within one stage, the same tens
    // rule as for downloads applies.
    if (text_id == last_text_ && percent / 10 == last_percent_ / 10) return;
    last_text_ = text_id;
    last_percent_ = percent;
    err_ << "rodentctl: firmware " << StageName(text_id) << " " << percent << "%\n";
  }

 private:
  std::ostream& err_;
  // -100 makes the first report, 0% included, differ in its tens digit and so print.
  int last_download_ = -100;
  TextId last_text_ = TextId::kNone;
  int last_percent_ = -100;
};

std::string WithSlash(std::string base) {
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

// The firmware address of a model: the user's update service, else its description file ("" when none).
std::string FirmwareBase(const AppConfig& config, int type, const UpdatePlaces& places,
                         const UpdateServiceConfig& service) {
  // An unknown type gives "", which Firmware reports as no update service for this model.
  const DeviceModelEntry* model = config.FindModel(type);
  if (!model) return {};
  std::string shipped;
  XmlDocument doc;
  // The shipped address is the url attribute of the first <firmware> inside <mouse> in the model's
  // description file. If any step fails it stays "", and service.FirmwareBase chooses between the
  // user's service and this address.
  if (doc.LoadFile(DescriptionFile(places.program_folder, model->device_attr).string()) && doc.FindNext(u"mouse") &&
      doc.EnterElement() && doc.FindNext(u"firmware")) {
    shipped = ToUtf8(doc.Attribute(u"url"));
  }
  return service.FirmwareBase(ToUtf8(model->device_attr), shipped);
}

// `in_boot_loader` mice come only from the upgrade-interface search. Their `firmware` stays "" and
// their `entry` holds only the ids, path, type and mode.
struct SelectedMouse {
  DeviceEntryInfo entry;
  std::string firmware;         // current version text, "" when unknown
  bool in_boot_loader = false;  // only its upgrade interface answers
};

// Scans and picks the mouse of `type` (any when 0; a cable connection before a
// receiver). Problems go to `err`.
int SelectMouse(CtlContext& ctx, std::ostream& err, int type, SelectedMouse& out) {
  // The scan runs on a copy of the context whose errors go into a buffer. They are printed only
  // when no mouse waiting in a boot loader is found instead. The locks and the lock wait are
  // carried over.
  std::ostringstream scan_errors;
  CtlContext quiet{ctx.dm, ctx.config, ctx.backend, ctx.emulated, ctx.rule_path, ctx.out, scan_errors,
                   ctx.access_denied};
  quiet.locks = ctx.locks;
  quiet.lock_wait = ctx.lock_wait;
  if (const int status = CtlScan(quiet); status != kCtlOk) {
    // A busy scan is reported at once, with no search for boot loaders.
    if (status == kCtlBusy) {
      err << scan_errors.str();
      return status;
    }
    // A mouse that an unfinished update left in its boot loader shows only its upgrade interface.
    for (const auto& info : UpgradeInterfaces(ctx.backend)) {
      // The first upgrade interface whose ids match a support row, and the type when one is given,
      // is taken. Its type and mode come from that row.
      for (const auto& row : ctx.config.support_rows) {
        if (row.vid != info.vendor_id || row.pid != info.product_id) continue;
        if (type > 0 && row.device_type != type) continue;
        out.entry.vid = info.vendor_id;
        out.entry.pid = info.product_id;
        out.entry.path = info.path;
        out.entry.device_type = row.device_type;
        out.entry.mode = row.mode;
        out.in_boot_loader = true;
        return kCtlOk;
      }
    }
    err << scan_errors.str();
    return status;
  }
  const auto entries = ctx.dm.Entries();
  const DeviceEntryInfo* chosen = nullptr;
  for (const auto& e : entries) {
    // Entries with no known type (device_type <= 0) are skipped. The first match is kept unless a
    // later cable entry replaces a non-cable one: receiver then cable picks the cable, and cable
    // then cable keeps the first.
    if (e.device_type <= 0 || (type > 0 && e.device_type != type)) continue;
    if (!chosen || (chosen->mode != kModeCable && e.mode == kModeCable)) chosen = &e;
  }
  if (!chosen) {
    if (type > 0) {
      err << "rodentctl: no mouse of type " << type << " is attached\n";
    } else {
      err << "rodentctl: no supported mouse found\n";
    }
    return kCtlNoMouse;
  }
  out.entry = *chosen;
  // The type is selected before the version request below is sent through the device manager.
  ctx.dm.SetSelectedType(out.entry.device_type);
  if (out.entry.mode == kModeCable) {
    // Over a cable the version comes from the release number's two bytes: release 0x0102 gives the
    // bytes 1 and 2.
    out.firmware = FirmwareVersionText(static_cast<uint8_t>(out.entry.release >> 8),
                                       static_cast<uint8_t>(out.entry.release & 0xFF));
  } else {
    // Through a receiver the mouse is asked for its version. A failed request leaves `firmware`
    // empty, which Firmware reports as an unknown version.
    CommandReport version = CommandReport::ForRead(command::kFirmwareVersion);
    if (ctx.dm.SendCommand(version, TransferLength::kShort)) {
      out.firmware = FirmwareVersionText(version.ByteAt(4), version.ByteAt(5));
    }
  }
  return kCtlOk;
}

int UpdateCheck(const UpdateArgs& a, UpdateCommandEnv& env, const AppConfig& config,
                const UpdateServiceConfig& service) {
  // An explicit --server gets a trailing slash. Otherwise the update service gives the base, given
  // the configured upgrade address.
  const std::string base = a.server.empty() ? service.ApplicationBase(ToUtf8(config.upgrade_url)) : WithSlash(a.server);
  if (base.empty()) {
    env.err << "rodentctl: no update service is set (name one in " << env.places.config_folder << kUpdateServiceFile
            << ", or give --server URL)\n";
    return kCtlUpdateFailed;
  }
  const std::string current = ToUtf8(config.version);
  Downloader http;
  // The configured hosts are the only ones the downloader lets through over plain http.
  http.SetPlainHttpHosts(service.plain_http_hosts);
  const VersionCheck c = CheckApplication(http, base, current);
  // Three outcomes: not done (an error), not newer, or newer.
  if (c.state == kCheckNotDone) {
    env.err << "rodentctl: the update check failed: " << c.error << "\n";
    return kCtlUpdateFailed;
  }
  if (c.state == kCheckNotNewer) {
    env.out << "Rodent " << current << " is up to date (the service offers " << c.offered << ")\n";
    return kCtlOk;
  }
  env.out << "Rodent " << c.offered << " is available (this is " << current << ")\n";
  // "update check" ends here, after saying what is offered.
  if (a.action != "download") return kCtlOk;
  // Standard output is flushed before progress starts on standard error, so the lines come in
  // order on a terminal.
  env.out.flush();
  ErrProgress progress(env.err);
  const std::string temp = env.places.data_folder + "temp/";
  const ApplicationDownload d = DownloadApplication(
      http, base, c.offered, temp, &progress, TrustedKeys::Load(env.places.program_folder, env.places.config_folder));
  // A missing or bad signature is tested before plain failure and gets its own message. The detail
  // is shown only with --trace.
  if (d.not_signed) {
    env.err << "rodentctl: " << kApplicationNotSigned << "\n";
    if (env.trace) env.err << "rodentctl: " << d.error << "\n";
    return kCtlUpdateFailed;
  }
  if (!d.ok) {
    env.err << "rodentctl: the download failed: " << d.error << "\n";
    return kCtlUpdateFailed;
  }
  env.out << "unpacked into " << d.folder << ":\n";
  for (const auto& f : d.files) env.out << "  " << f << "\n";
  // Only unpacked; the downloaded program is not run.
  env.out << "Nothing was run: install Rodent " << c.offered << " with your package manager.\n";
  return kCtlOk;
}

int Firmware(const UpdateArgs& a, UpdateCommandEnv& env, const UpdateServiceConfig& service) {
  CtlContext& ctx = *env.ctx;
  std::string file = a.file;
  if (!file.empty()) {
    // A file that is not there is said at once, before any mouse is asked.
    if (!ctx.cwd.empty() && fs::path(file).is_relative()) file = (fs::path(ctx.cwd) / file).string();
    std::error_code ec;
    // The error_code form does not throw. A failure other than not_found gives a type that is not
    // regular, which is reported as not a regular file.
    const fs::file_status st = fs::status(file, ec);
    if (st.type() == fs::file_type::not_found) {
      env.err << "rodentctl: " << PrintableText(a.file) << " does not exist\n";
      return kCtlSetupError;
    }
    if (st.type() != fs::file_type::regular) {
      env.err << "rodentctl: " << PrintableText(a.file) << " is "
              << (st.type() == fs::file_type::directory ? "a folder" : "not a regular file") << ", not a package\n";
      return kCtlSetupError;
    }
  }
  SelectedMouse mouse;
  // The selection's own status, such as busy or no mouse, is returned as it is.
  if (const int status = SelectMouse(ctx, env.err, a.type, mouse); status != kCtlOk) return status;
  const std::string base = a.server.empty() ? FirmwareBase(ctx.config, mouse.entry.device_type, env.places, service)
                                            : a.server;
  Downloader http;
  http.SetPlainHttpHosts(service.plain_http_hosts);
  FirmwareJob job;
  job.base = base;
  job.vid = mouse.entry.vid;
  job.pid = mouse.entry.pid;
  job.work_folder = env.places.data_folder + "temp/firmware/";
  job.keys = TrustedKeys::Load(env.places.program_folder, env.places.config_folder);
  // Without --file, the firmware comes from a service, so a base is required.
  if (file.empty()) {
    if (base.empty()) {
      env.err << "rodentctl: no update service is set for this model (name one in " << env.places.config_folder
              << kUpdateServiceFile << ", or give --server URL)\n";
      return kCtlUpdateFailed;
    }
    // The check runs even for a boot-loader mouse, whose firmware text is "".
    VersionCheck c = CheckFirmware(http, base, mouse.firmware);
    if (mouse.in_boot_loader) {
      env.err << "rodentctl: the mouse is waiting in its boot loader (an earlier update did not finish)\n";
      // A mouse waiting in its boot loader is treated as out of date whenever the service offers a
      // version.
      if (!c.offered.empty()) c.state = kCheckNewer;  // whatever it had, the offered firmware is what it needs
    }
    if (c.state == kCheckNotDone) {
      env.err << "rodentctl: the firmware check failed: "
              << (mouse.firmware.empty() ? std::string("the mouse did not tell its firmware version") : c.error)
              << "\n";
      // An empty version is blamed on the mouse (device error); otherwise the check itself failed.
      return mouse.firmware.empty() ? kCtlDeviceError : kCtlUpdateFailed;
    }
    if (c.state == kCheckNotNewer) {
      env.out << "firmware " << FirmwareVersionShown(mouse.firmware) << " is up to date (the service offers "
              << FirmwareVersionShown(c.offered) << ")\n";
      return kCtlOk;
    }
    env.out << "firmware " << FirmwareVersionShown(c.offered) << " is available (the mouse has "
            << (mouse.firmware.empty() ? std::string("none running") : FirmwareVersionShown(mouse.firmware))
            << ")\n";
    // "firmware check" ends here.
    if (a.action == "check") return kCtlOk;
    job.version = c.offered;
  } else {
    // A package file leaves job.version empty, so the success line says "image" instead of a
    // version.
    job.package_file = file;
    job.skip_signature = a.skip_signature;
    if (a.skip_signature) {
      env.err << "rodentctl: WARNING: --unsigned: the package's signature is NOT checked; whatever image it "
                 "holds is written into the mouse. Use it only for firmware you built yourself.\n";
    }
  }
  // Standard output is flushed before the long run writes progress to standard error.
  env.out.flush();

  // The emulated mouse enters its boot loader when a verified image is about
  // to be written; a real one shows its upgrade interface itself.
  int emulated = -1;
  if (env.emulator) {
    Emulator& emulator = *env.emulator;
    // Finds the emulated mouse whose cable or receiver path, or boot-loader interface path, is the
    // selected one. Its hook enters upgrade mode just before the write. A later match replaces an
    // earlier one.
    for (int m = 0; m < emulator.MouseCount(); ++m) {
      for (Link link : {Link::kCable, Link::kReceiver}) {
        if (emulator.Path(m, link) != mouse.entry.path &&
            emulator.Path(m, link, kBootLoaderInterface) != mouse.entry.path) {
          continue;
        }
        job.before_write = [&emulator, m, link] { emulator.EnterUpgradeMode(m, link); };
        emulated = m;
      }
    }
  }
  ErrProgress progress(env.err);
  // Success, a refused signature and any other failure are handled in that order below.
  const FirmwareOutcome o = RunFirmwareUpdate(http, ctx.backend, *env.clock, job, &progress);
  if (o.result == FirmwareResult::kDone) {
    env.out << "firmware " << (job.version.empty() ? std::string("image") : FirmwareVersionShown(job.version))
            << " written (" << o.image_size << " bytes"
            << (o.signed_by.empty() ? std::string(", NOT signature-checked") : ", signed with " + o.signed_by)
            << ")\n";
    if (emulated >= 0) {
      // What the emulated boot loader assembled, padding aside.
      std::vector<uint8_t> got = env.emulator->BootLoader(emulated).image;
      // The emulated boot loader's image is cut to the written size, dropping padding. A shorter
      // image stays short and fails the comparison.
      if (got.size() >= o.image.size()) got.resize(o.image.size());
      if (got != o.image) {
        env.err << "rodentctl: the emulated boot loader holds a different image\n";
        return kCtlDeviceError;
      }
      env.out << "the emulated boot loader holds the same " << o.image.size() << " bytes\n";
      // A real mouse restarts with its new firmware and its upgrade interface goes.
      env.emulator->LeaveUpgradeMode(emulated);
    }
    return kCtlOk;
  }
  if (o.result == FirmwareResult::kNotSigned) {
    env.err << "rodentctl: " << kFirmwareNotSigned << "\n";
    if (env.trace) env.err << "rodentctl: " << o.detail << "\n";
    return kCtlUpdateFailed;
  }
  env.err << "rodentctl: the firmware update failed: " << FirmwareResultText(o.result)
          << (o.detail.empty() ? "" : " (" + o.detail + ")")
          << (MayBeInBootLoader(o.result) ? "; the mouse may be waiting in its boot loader: run the update again"
                                          : "")
          << "\n";
  // Results from kImageEmpty on in the enum count as device errors; earlier ones count as update
  // failures.
  const bool device = o.result >= FirmwareResult::kImageEmpty;
  return device ? kCtlDeviceError : kCtlUpdateFailed;
}

// Whole lines to CtlNotice as they end: the window passes each one on to
// rodentctl at once, so a long upgrade's progress shows while it runs.
class NoticeLines final : public std::streambuf {
 public:
  // No buffer is set, so every character written reaches overflow.
  explicit NoticeLines(CtlContext& ctx) : ctx_(ctx) {}
  // A last line with no newline is still passed on when the stream buffer goes.
  ~NoticeLines() override {
    if (!line_.empty()) CtlNotice(ctx_, line_);
  }

 protected:
  int_type overflow(int_type c) override {
    // End of file is answered with a non-eof value, so a flush is not taken as an error.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (traits_type::to_char_type(c) == '\n') {
      CtlNotice(ctx_, line_);
      line_.clear();
    } else {
      line_.push_back(traits_type::to_char_type(c));
    }
    return c;
  }

 private:
  CtlContext& ctx_;
  std::string line_;
};

}  // namespace

int CtlFirmware(CtlContext& ctx, const std::vector<std::string>& args) {
  // `lines` is declared before `notes`, so it outlives the stream and passes on any partial line
  // in its destructor.
  NoticeLines lines(ctx);
  std::ostream notes(&lines);
  const std::string product = ctx.config.product_name.empty() ? "Rodent" : ToUtf8(ctx.config.product_name);
  // The context's folders are used when they are set; otherwise the standard folders for the
  // product name are used, with "Rodent" when the configuration gives no name.
  UpdatePlaces places{ProgramFolder(), ctx.data_folder.empty() ? DataFolder(product) : ctx.data_folder,
                      ctx.config_folder.empty() ? ConfigFolder(product) : ctx.config_folder};
  // Handed over (ctx.notice set), standard error becomes the notice lines; otherwise it is the
  // context's own error stream.
  UpdateCommandEnv env{places, ctx.out, ctx.notice ? notes : ctx.err};
  env.ctx = &ctx;
  env.emulator = ctx.emulator;
  env.clock = ctx.clock ? ctx.clock : &SystemClock();
  env.trace = ctx.trace;
  // "firmware" is put before the arguments, so this entry point can run only the firmware group.
  std::vector<std::string> words{"firmware"};
  words.insert(words.end(), args.begin(), args.end());
  return RunUpdateCommand(words, env);
}

int RunUpdateCommand(const std::vector<std::string>& words, UpdateCommandEnv& env) {
  const UpdateArgs a = ParseWords(words);
  if (!a.error.empty()) {
    // A usage error names the group's help and writes nothing.
    env.err << "rodentctl: " << a.error << "; " << CtlHelpHint(a.group) << "\n";
    return kCtlUsage;
  }
  // The update service file is read once for both groups. Its problems are reported and the
  // command goes on.
  const UpdateServiceConfig service = UpdateServiceConfig::Load(env.places.config_folder);
  for (const std::string& problem : service.problems) env.err << "rodentctl: " << problem << " (ignored)\n";
  if (a.group == "update") {
    AppConfig config;
    // With a context, its already read configuration is used; otherwise config.xml is read from
    // the program folder.
    const AppConfig* read = env.ctx ? &env.ctx->config : nullptr;
    if (!read) {
      const std::string path = AppConfig::ConfigPath(env.places.program_folder);
      if (!config.ReadDeviceConfig(path, u"")) {
        env.err << "rodentctl: cannot read the configuration file " << path << "\n";
        return kCtlSetupError;
      }
      read = &config;
    }
    return UpdateCheck(a, env, *read, service);
  }
  // Firmware needs the mice and a clock. RunUpdateCommandLine sets neither, but it only ever
  // passes words starting with "update".
  if (!env.ctx || !env.clock) return kCtlSetupError;
  return Firmware(a, env, service);
}

bool RunUpdateCommandLine(int argc, const char* const* argv, int& status) {
  bool trace = false;
  int i = 1;
  // Skips the leading options that update does not need: --trace, which is remembered, and
  // --emulate, with or without "=".
  for (; i < argc; ++i) {
    const std::string w = argv[i] ? argv[i] : "";
    if (w == "--trace") trace = true;
    if (w == "--trace" || w.rfind("--emulate=", 0) == 0) continue;
    if (w == "--emulate") {
      // A scenario file may follow; update touches no mouse.
      if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-' && std::string(argv[i + 1]) != "update") ++i;
      continue;
    }
    // Any other option before the command word leaves the whole command line to rodentctl.
    if (!w.empty() && w[0] == '-') return false;  // --help, --version, or an error rodentctl reports itself
    break;
  }
  // Only a command line whose first command word is "update" is handled here.
  if (i >= argc || !argv[i] || std::string(argv[i]) != "update") return false;
  std::vector<std::string> words;
  for (; i < argc; ++i) words.push_back(argv[i] ? argv[i] : "");

  const std::string folder = ProgramFolder();
  AppConfig config;
  const std::string config_path = AppConfig::ConfigPath(folder);
  // A configuration that cannot be read still counts as handled: the status is set and true is
  // returned.
  if (!config.ReadDeviceConfig(config_path, u"")) {
    std::cerr << "rodentctl: cannot read the configuration file " << config_path << "\n";
    status = kCtlSetupError;
    return true;
  }
  const std::string product = config.product_name.empty() ? "Rodent" : ToUtf8(config.product_name);
  // There is no context here, so env.ctx and env.clock stay null and only the update group can
  // run.
  UpdateCommandEnv env{{folder, DataFolder(product), ConfigFolder(product)}, std::cout, std::cerr};
  env.trace = trace;
  status = RunUpdateCommand(words, env);
  // Standard output is flushed before returning, since standard error is written without
  // buffering.
  std::cout.flush();
  return true;
}

// These lines are added to rodentctl's usage text.
std::string CtlUpdateUsage() {
  return "update commands:\n"
         "  update check [--server URL]      is a newer Rodent offered?\n"
         "  update download [--server URL]   download it, check its signature and unpack it (nothing is run)\n"
         "  firmware check [--type=N] [--server URL]\n"
         "                                   is a newer firmware offered for the attached mouse?\n"
         "  firmware update [--type=N] [--server URL | --file PACKAGE.zip [--unsigned]]\n"
         "                                   write the newer firmware into the mouse\n"
         "  --server replaces the configured address (update.conf in the configuration folder)\n"
         "  Packages must be signed by a trusted key (PACKAGE.zip.sig beside a --file);\n"
         "  --unsigned skips that check for a developer's own image (never for a download)\n"
         "  examples: rodentctl update check\n"
         "            rodentctl firmware update --file firmware.zip\n";
}

}  // namespace rodent
