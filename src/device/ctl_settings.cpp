// rodentctl show / set on the device worker.
#include "device/ctl_settings.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "common/file_read.h"
#include "common/text.h"
#include "device/device_main_def.h"
#include "device/windowless_main_def.h"
#include "device/report_rate.h"
#include "device/sensor_table.h"
#include "device/thread_basic.h"
#include "files/device_description.h"
#include "platform/paths.h"
#include "store/schema.h"
#include "store/settings_db.h"
#include "store/value_rules.h"

namespace rodent {

namespace {

// How long RunAndWait polls for one queued task to end before it gives up: 60000 milliseconds,
// that is one minute.
constexpr int kTaskWaitMs = 60000;

// The window's worker without a window: the description and the settings file
// of the selected model, no pages.
class CtlWorker final : public CThreadBasic, public WindowlessMainDef {
 public:
  // config_ keeps a reference to the AppConfig it is given, so that object must outlive the
  // worker; Session passes ctx.config.
  CtlWorker(DeviceManager& dm, SettingsDb& db, const AppConfig& config, std::string program_folder,
            std::string data_folder)
      : WindowlessMainDef(dm, db, SystemClock()),
        config_(config),
        program_folder_(std::move(program_folder)),
        data_folder_(std::move(data_folder)) {}
  // The thread is stopped and joined before the members go, so Run can never touch a destroyed
  // description or folder string.
  ~CtlWorker() override {
    Stop(1000);
    Join();
  }

  // Queues `id` and waits until the worker has run it. False when it did not
  // end in time or one of its reports was not answered.
  bool RunAndWait(int id) {
    // Both counters are read before QueueTask; taking them afterwards could miss a task that ends
    // at once, and the wait below would then run to its limit.
    const uint64_t done = counters().tasks_done.load();
    const uint64_t failed = counters().failed_writes.load();
    QueueTask(id);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTaskWaitMs);
    // Polls once a millisecond until the done counter moves past its snapshot, or returns false
    // once kTaskWaitMs has passed.
    while (counters().tasks_done.load() == done) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Success means that no failed write was counted while the task ran.
    return counters().failed_writes.load() == failed;
  }

 protected:
  // Each turn of the thread runs one turn of the windowless worker.
  void Run() override { RunTurn(); }
  void OnStopRequested() override { RequestStop(); }

  // The description is loaded into description_, and the profile is changed only when the load
  // names one above 0; 0 keeps the current profile.
  void LoadDeviceDescription(int type) override {
    const DescriptionLoad load = ::rodent::LoadDeviceDescription(config_.models, type, program_folder_,
                                                                 data_folder_, db_, description_);
    if (load.current_profile > 0) set_current_profile(load.current_profile);
  }
  // full selects every default; otherwise only the DPI part is written.
  void ApplyDeviceDefaults(bool full) override {
    ::rodent::ApplyDeviceDefaults(config_.models, current_type(), program_folder_, db_, current_profile(),
                                  full ? DefaultsScope::kFull : DefaultsScope::kDpiOnly);
  }
  // Answered from the description loaded last.
  bool DeviceSupportsLighting() override { return description_.has_lighting; }

 private:
  const AppConfig& config_;
  std::string program_folder_;
  std::string data_folder_;
  DeviceDescription description_;
};

// --- Values -------------------------------------------------------------------------

// A decimal number within the range of int; nothing else (no blanks, no '+',
// no digits beyond the range) is a number.
std::optional<long long> Number(const std::string& text) {
  // Parsing into an int makes anything beyond the int range fail with out-of-range, even though
  // the result type is wider.
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  // No number for empty text, a parse error or trailing characters: "12a" stops at 'a', and " 5"
  // and "+5" fail at their first character. "-3" is accepted.
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Case matters: only "on", "1", "off" and "0" are recognized, so "ON" gives no value.
std::optional<int> OnOff(const std::string& text) {
  if (text == "on" || text == "1") return 1;
  if (text == "off" || text == "0") return 0;
  return std::nullopt;
}

// "#RRGGBB" or "RRGGBB" -> Windows colour value (red in the lowest byte).
std::optional<int> Colour(std::string text) {
  // At most one leading '#' is dropped; after that, exactly six hex digits must remain.
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != 6) return std::nullopt;
  // Each pair of digits becomes one channel. Both letter cases are accepted, and any other
  // character rejects the whole text.
  int rgb[3];
  for (int c = 0; c < 3; ++c) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const char ch = text[static_cast<size_t>(2 * c + k)];
      int d = -1;
      if (ch >= '0' && ch <= '9') d = ch - '0';
      if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
      if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    rgb[c] = v;
  }
  // Example: "#FF8000" gives {255, 128, 0}, which becomes 255 + 128·256 = 33023.
  return rgb[0] + (rgb[1] << 8) + (rgb[2] << 16);
}

// The inverse of Colour: 33023 prints as "#FF8000". The eight bytes hold '#', six digits and the
// terminator, because each channel is masked to one byte.
std::string ColourText(int colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  return text;
}

// Joins the rates of the class. A class of 500 and 1000 gives "500, 1000 Hz", and an empty class
// gives " Hz".
std::string RatesText(int rate_class) {
  std::string text;
  for (const ReportRate& r : RatesOfClass(rate_class)) {
    if (!text.empty()) text += ", ";
    text += std::to_string(r.hz);
  }
  return text + " Hz";
}

// The shared value rules, held to what the pages offer.
bool Accepts(int sensor_code, int rate_class, const std::u16string& key, long long value) {
  // Built-in defaults are turned off, so only values the pages offer pass. The number is checked
  // in its text form, the same form the settings store holds.
  ValueContext context;
  context.sensor_code = sensor_code;
  context.rate_class = rate_class;
  context.allow_builtin_defaults = false;
  return CheckConfigValue(key, ToU16(value), context).accepted;
}

// One session: configuration, scan, worker, and the first read.
struct Session {
  CtlContext& ctx;
  AppConfig startup;
  SettingsDb db;
  // Declared after db, and the destructor resets it first anyway, so the worker thread has ended
  // before the database closes.
  std::unique_ptr<CtlWorker> worker;

  explicit Session(CtlContext& c) : ctx(c) {}
  ~Session() {
    worker.reset();  // joins the worker before the database goes
    db.Close();
  }

  // Options before the command's own words; false with a message on error.
  int Open(std::vector<std::string>& args) {
    // 0 means no type was asked for. The --type= words are removed from args, so the caller sees
    // only the command's own words; if the option is given twice, the last one wins.
    int type = 0;
    for (auto it = args.begin(); it != args.end();) {
      if (it->rfind("--type=", 0) == 0) {
        // Seven characters are skipped, the length of "--type=". An empty value, 0 or a negative
        // number is refused before any scan.
        const auto n = Number(it->substr(7));
        if (!n || *n <= 0) {
          ctx.err << "rodentctl: " << PrintableText(*it) << ": the type must be a number from 1 to 2147483647\n";
          return kCtlUsage;
        }
        type = static_cast<int>(*n);
        it = args.erase(it);
      } else {
        ++it;
      }
    }
    // Stops here with the scan's own status when no scan result is usable.
    const int scanned = CtlScan(ctx);
    if (scanned != kCtlOk) return scanned;

    // The start-up configuration supplies only the product name for the data folder. The worker is
    // given ctx.config, and the "db" folder exists before the worker starts.
    const std::string program = ProgramFolder();
    startup.ReadStartupConfig(AppConfig::ConfigPath(program));
    std::string data = DataFolder(ToUtf8(startup.product_name));
    EnsureFolder(data + "db");
    worker = std::make_unique<CtlWorker>(ctx.dm, db, ctx.config, program, data);
    worker->SetSupportRows(ctx.config.support_rows);
    // The type is stored before Start, so it is in place when the start-up scan runs.
    if (type > 0) ctx.dm.StoreDeviceType(type);  // rodentctl's own memory, not the window's
    worker->Start();
    // Times out, or fails, when a report of the start-up scan was not answered.
    if (!worker->RunAndWait(task::kStartupScan)) {
      ctx.err << "rodentctl: the mouse did not answer in time\n";
      return kCtlDeviceError;
    }
    // A type that was asked for but is not the selected model after the scan counts as no mouse,
    // not as a device error.
    if (type > 0 && worker->current_type() != type) {
      ctx.err << "rodentctl: no mouse of type " << type << " is attached\n";
      return kCtlNoMouse;
    }
    // A negative attachment means the selected model is not attached.
    if (ctx.dm.AttachmentOfSelected() < 0) {
      ctx.err << "rodentctl: no supported mouse found\n";
      return kCtlNoMouse;
    }
    // Show and set both need a live link and a completed read of the selected model before any
    // value is used.
    if (!worker->mouse_link() || !worker->WasRead(worker->current_type())) {
      ctx.err << "rodentctl: the mouse did not answer (is it switched on and linked?)\n";
      return kCtlDeviceError;
    }
    return kCtlOk;
  }

  // Reads the current profile's entry from the settings database as decimal text and narrows it to
  // int.
  int Get(const char16_t* key) {
    std::u16string value;
    db.GetConfigValue(worker->current_profile(), key, value);
    return static_cast<int>(ParseDecimal(value));
  }
  // Stores the value as decimal text; the mouse sees it only when a write task runs.
  void Put(const std::u16string& key, int value) {
    db.SetConfigValue(worker->current_profile(), key, ToU16(value));
  }
};

}  // namespace

int CtlShow(CtlContext& ctx, const std::vector<std::string>& arguments) {
  // A copy is made because Open erases the --type= words.
  std::vector<std::string> args = arguments;
  Session s(ctx);
  if (const int status = s.Open(args); status != kCtlOk) return status;
  // By this point the scan has already run; any word that remains is still a usage error.
  if (!args.empty()) {
    ctx.err << "rodentctl: show takes no argument but --type=N\n";
    return kCtlUsage;
  }
  CtlWorker& w = *s.worker;
  const int type = w.current_type();
  // A type that is missing from the configuration prints "(unknown)".
  const DeviceModelEntry* model = ctx.config.FindModel(type);
  const SensorInfo& sensor = SensorByCode(w.sensor_code());
  std::ostream& out = ctx.out;
  out << "model: " << (model ? ToUtf8(model->name) : std::string("(unknown)")) << "\n";
  out << "type: " << type << "\n";
  out << "connection: " << CtlModeName(ctx.dm.AttachmentOfSelected()) << "\n";
  const std::u16string version = w.firmware_version();
  // The first character is the major number and the last two are the minor: "105" prints "1.05". A
  // version shorter than three characters prints no line.
  if (version.size() >= 3) {
    out << "firmware: " << ToUtf8(version.substr(0, 1)) << "." << ToUtf8(version.substr(version.size() - 2))
        << "\n";
  }
  char code[8];
  // The code is masked to one byte, so it always prints as "0x" and two hex digits.
  std::snprintf(code, sizeof code, "0x%02X", w.sensor_code() & 0xFF);
  out << "sensor-code: " << code << " (" << sensor.step << ".." << sensor.max_dpi << " DPI)\n";
  out << "rates-offered: " << RatesText(w.rate_class()) << "\n";
  out << "battery: " << w.battery_level() << " (status " << w.battery_status() << ")\n";
  // A stored code with no known rate, where HzFromRateCode gives 0, prints as "code N".
  const int rate = s.Get(u"report_rate");
  out << "rate: " << (HzFromRateCode(rate) ? std::to_string(HzFromRateCode(rate)) : "code " + std::to_string(rate))
      << "\n";
  const int count = s.Get(u"dpi_count");
  out << "dpi: ";
  // The count is clamped to 1..6, so a stored 0 still shows one stage. Stages print as
  // "dpi:#RRGGBB" separated by commas, the format `set dpi` accepts.
  for (int k = 0; k < std::clamp(count, 1, 6); ++k) {
    if (k) out << ",";
    out << s.Get(DpiStageKey(k, u"_value").c_str()) << ":" << ColourText(s.Get(DpiStageKey(k, u"_rgb").c_str()));
  }
  out << "\n";
  // The stored index starts at 0; it is shown starting at 1, as `set stage` takes it.
  out << "stage: " << s.Get(u"dpi_index") + 1 << "\n";
  out << "liftoff: " << s.Get(u"liftoff_height") << "\n";
  out << "sensor: " << s.Get(u"sensor_flag") << "\n";
  // Example: 6 means 60 s, printed "1 min"; 3 means 30 s, printed "30 s".
  const int sleep = s.Get(u"sleep_light");
  // Stored in tens of seconds; `set sleep` takes minutes, so whole minutes read as such.
  out << "sleep: " << (sleep * 10 % 60 == 0 ? std::to_string(sleep * 10 / 60) + " min" : std::to_string(sleep * 10) + " s")
      << "\n";
  // Any stored value other than 1 prints as off, for this line and the next.
  out << "wake: " << (s.Get(u"move_wakeup") == 1 ? "on" : "off") << "\n";
  out << "lights-off: " << (s.Get(u"move_closelight") == 1 ? "on" : "off") << "\n";
  out << "response: " << s.Get(u"button_respondtime") << "\n";
  return kCtlOk;
}

int CtlSet(CtlContext& ctx, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  // The words are checked before the mouse is touched.
  for (const std::string& a : args) {
    // Only --type= may start with "--"; any other such option is refused before the mouse is
    // opened.
    if (a.rfind("--", 0) == 0 && a.rfind("--type=", 0) != 0) {
      ctx.err << "rodentctl: set: unknown option " << PrintableText(a) << "\n";
      return kCtlUsage;
    }
  }
  std::vector<std::string> words;
  for (const std::string& a : args) {
    if (a.rfind("--type=", 0) != 0) words.push_back(a);
  }
  // An odd word count is refused: "rate 1000 dpi" has three words.
  if (words.empty() || words.size() % 2 != 0) {
    ctx.err << "rodentctl: set needs SETTING VALUE pairs (rate, dpi, stage, liftoff, sensor, sleep, wake, "
               "lights-off, response)\n";
    return kCtlUsage;
  }
  static const char* const kNames[] = {"rate", "dpi", "stage", "liftoff", "sensor",
                                       "sleep", "wake", "lights-off", "response"};
  // Every setting name is checked before Session opens, so a misspelt name never causes a scan.
  for (size_t i = 0; i < words.size(); i += 2) {
    if (std::find(std::begin(kNames), std::end(kNames), words[i]) == std::end(kNames)) {
      ctx.err << "rodentctl: set: unknown setting " << PrintableText(words[i]) << "\n";
      return kCtlUsage;
    }
  }

  Session s(ctx);
  if (const int status = s.Open(args); status != kCtlOk) return status;
  CtlWorker& w = *s.worker;
  const SensorInfo& sensor = SensorByCode(w.sensor_code());
  // Checks against the sensor and rate class read when the session opened.
  auto accepts = [&w](const std::u16string& key, long long value) {
    return Accepts(w.sensor_code(), w.rate_class(), key, value);
  };

  // Check everything first; `values` collects what will be stored.
  std::vector<std::pair<std::u16string, int>> values;
  // Each task is listed once, however many settings need it.
  std::vector<int> tasks;
  auto need = [&tasks](int id) {
    if (std::find(tasks.begin(), tasks.end(), id) == tasks.end()) tasks.push_back(id);
  };
  // Nothing has been stored when a refusal returns, because Put runs only after every pair has
  // passed.
  auto refuse = [&ctx](const std::string& what) {
    ctx.err << "rodentctl: " << what << "; nothing was changed\n";
    return kCtlUsage;
  };
  // Both start from the stored values, so "stage" alone is checked against the stored count, and
  // "dpi" alone can clamp the stored index.
  int count = s.Get(u"dpi_count");
  int index = s.Get(u"dpi_index");
  bool index_given = false;
  for (size_t i = 0; i < words.size(); i += 2) {
    const std::string& name = words[i];
    const std::string& word = words[i + 1];
    const std::string text = PrintableText(word);  // as messages show it
    const std::optional<long long> n = Number(word);
    if (name == "rate") {
      // A word that is not a number, or a rate with no code, gives 0. The wired and wireless rates
      // both receive the same code.
      const int code = n ? RateCodeFromHz(static_cast<int>(*n)) : 0;
      if (!code || !accepts(u"report_rate", code)) {
        return refuse("rate " + text + " is not offered by this mouse (" + RatesText(w.rate_class()) + ")");
      }
      values.push_back({u"report_rate", code});
      values.push_back({u"report_rate_wireless", code});
      need(task::kWriteReportRate);
    } else if (name == "dpi") {
      std::vector<std::string> stages;
      std::stringstream list(word);
      // Splits on commas. "800,1600," gives two stages and "" gives none. An empty middle piece,
      // as in "800,,1600", fails as a number.
      for (std::string item; std::getline(list, item, ',');) stages.push_back(item);
      if (stages.empty() || stages.size() > 6) return refuse("dpi takes 1 to 6 stages");
      for (size_t k = 0; k < stages.size(); ++k) {
        const std::string raw = stages[k];
        const std::string item = PrintableText(raw);
        const size_t colon = item.find(':');
        // The DPI is the text before an optional ':'. The printable copy is used only in messages.
        const std::optional<long long> dpi = Number(raw.substr(0, raw.find(':')));
        // The sensor's step is also its lowest DPI.
        if (!dpi || *dpi < sensor.step || *dpi > sensor.max_dpi) {
          return refuse("dpi " + item.substr(0, colon) + " is outside the sensor's range " +
                        std::to_string(sensor.step) + ".." + std::to_string(sensor.max_dpi));
        }
        // Values in range can still fall between the sensor's steps; the message shows what
        // ValidateTypedDpi gives for the value.
        if (!accepts(DpiStageKey(static_cast<int>(k), u"_value"), *dpi)) {
          const int accepted = ValidateTypedDpi(w.sensor_code(), *dpi);
          return refuse("dpi " + item.substr(0, colon) + " is not a value of this sensor (nearest below: " +
                        std::to_string(accepted) + ")");
        }
        values.push_back({DpiStageKey(static_cast<int>(k), u"_value"), static_cast<int>(*dpi)});
        // A stage listed without a colour keeps its stored colour.
        if (colon != std::string::npos) {
          const std::optional<int> colour = Colour(raw.substr(raw.find(':') + 1));
          if (!colour) return refuse("colour " + item.substr(colon + 1) + " is not #RRGGBB");
          values.push_back({DpiStageKey(static_cast<int>(k), u"_rgb"), *colour});
          need(task::kWriteDpiColours);
        }
      }
      // The count becomes the number of stages listed. Stored stages beyond it are left as they
      // are but are no longer counted.
      count = static_cast<int>(stages.size());
      values.push_back({u"dpi_count", count});
      need(task::kWriteDpiStages);
    } else if (name == "stage") {
      // Stages given as 1..6 are stored as 0..5.
      if (!n || *n < 1 || *n > 6) return refuse("stage " + text + " is not a stage number 1..6");
      index = static_cast<int>(*n) - 1;
      index_given = true;
      need(task::kWriteDpiStages);
    } else if (name == "liftoff") {
      if (!n || !accepts(u"liftoff_height", *n)) return refuse("liftoff " + text + " is not 1 or 2 (mm)");
      values.push_back({u"liftoff_height", static_cast<int>(*n)});
      need(task::kWriteSensorParameters);
    } else if (name == "sensor") {
      if (!n || !accepts(u"sensor_flag", *n)) return refuse("sensor " + text + " is not a sum of 4, 8 and 16");
      values.push_back({u"sensor_flag", static_cast<int>(*n)});
      need(task::kWriteSensorParameters);
    } else if (name == "sleep") {
      int data = 0;
      // A number that matches none of the choices leaves data at 0, which is refused.
      for (const SleepChoice& choice : SleepChoices()) {
        if (n && *n == choice.minutes) data = choice.stored;
      }
      if (!data || !accepts(u"sleep_light", data)) return refuse("sleep " + text + " is not one of 1, 2, 5, 6, 10, 20, 30 (minutes)");
      values.push_back({u"sleep_light", data});
      need(task::kWritePowerParameters);
    } else if (name == "wake" || name == "lights-off") {
      // Both settings parse the same way; the name selects the key.
      const std::optional<int> on = OnOff(word);
      if (!on) return refuse(name + " " + text + " is not on or off");
      values.push_back({name == "wake" ? u"move_wakeup" : u"move_closelight", *on});
      need(task::kWritePowerParameters);
    } else if (name == "response") {
      if (!n || !accepts(u"button_respondtime", *n)) return refuse("response " + text + " is not within 4..20");
      values.push_back({u"button_respondtime", static_cast<int>(*n)});
      need(task::kWritePowerParameters);
    }
  }
  // The active stage must lie inside the stage count (as the page keeps it).
  if (index_given && index >= count) {
    return refuse("stage " + std::to_string(index + 1) + " is beyond the " + std::to_string(count) + " stages");
  }
  // Without "stage", an index past a shrunken count moves to the last stage. Example: stored index
  // 4 with "dpi 800,1600" gives count 2 and index 1.
  if (index >= count) {
    index = count - 1;
    index_given = true;
  }
  // dpi_index is written only when it was given or clamped.
  if (index_given) values.push_back({u"dpi_index", index});

  // Values are stored only after every pair has passed its checks.
  for (const auto& [key, value] : values) s.Put(key, value);
  // In the order of the full write, so that stages precede their colours.
  std::sort(tasks.begin(), tasks.end());
  // Tasks run one at a time. The first failure stops the rest, and the values stay stored.
  for (int id : tasks) {
    if (!w.RunAndWait(id)) {
      ctx.err << "rodentctl: the mouse did not take the new value (it is stored and is sent again with the "
                 "next write)\n";
      return kCtlDeviceError;
    }
  }
  return kCtlOk;
}

}  // namespace rodent
