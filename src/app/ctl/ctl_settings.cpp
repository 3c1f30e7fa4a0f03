// rodentctl show / set on the device worker.
#include "app/ctl/ctl_settings.h"
#include "app/ctl/ctl_session.h"
#include "app/ctl/ctl_json.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "common/file_read.h"
#include "common/text.h"
#include "device/device_worker.h"
#include "protocol/report_rate.h"
#include "protocol/sensor_table.h"
#include "device/worker_thread.h"
#include "files/device_description.h"
#include "platform/paths.h"
#include "store/schema.h"
#include "store/settings_db.h"
#include "store/value_rules.h"

namespace rodent {

namespace {

using Session = CtlSession;

// Shorthand so the command code below reads CtlNumber as Number.
std::optional<long long> Number(const std::string& text) { return CtlNumber(text); }

// The write that sends a stored setting of `set` to the mouse.
TaskId WriteOf(const std::u16string& key) {
  // Prefix tests, so "report_rate_wireless" also maps to the report-rate write. Keys "dpi_count"
  // and "dpi_index" fall to the stage write, and every key not matched here, such as "sleep_light"
  // or "button_respondtime", maps to the power write.
  if (key.rfind(u"report_rate", 0) == 0) return TaskId::kWriteReportRate;
  if (key.rfind(u"dpi_", 0) == 0) {
    return key.ends_with(u"_rgb") ? TaskId::kWriteDpiColours : TaskId::kWriteDpiStages;
  }
  if (key == u"liftoff_height" || key == u"sensor_flag") return TaskId::kWriteSensorParameters;
  return TaskId::kWritePowerParameters;
}

std::optional<int> OnOff(const std::string& text) {
  if (text == "on" || text == "1") return 1;
  if (text == "off" || text == "0") return 0;
  return std::nullopt;
}

// "#RRGGBB" or "RRGGBB" -> Windows colour value (red in the lowest byte).
std::optional<int> Colour(std::string text) {
  // Example: "#FF8000" loses its '#' and gives red 255, green 128, blue 0, so the value is 255 +
  // (128 << 8) = 33023.
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != 6) return std::nullopt;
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
  // ColourText reverses this packing, so 33023 prints as "#FF8000".
  return rgb[0] + (rgb[1] << 8) + (rgb[2] << 16);
}

std::string ColourText(int colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  return text;
}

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
  ValueContext context;
  context.sensor_code = sensor_code;
  context.rate_class = rate_class;
  // With built-in defaults not allowed, only values the rules accept for this sensor and rate
  // class pass.
  context.allow_builtin_defaults = false;
  return CheckConfigValue(key, ToU16(value), context).accepted;
}

// The sensor option bits by name, in the order of the page's check boxes.
struct SensorOption {
  int bit;
  const char* name;
};
constexpr SensorOption kSensorOptions[] = {{4, "motion-sync"}, {8, "angle-snapping"}, {16, "ripple-control"}};

std::vector<std::string> SensorOptionNames(int flag) {
  std::vector<std::string> names;
  for (const SensorOption& o : kSensorOptions) {
    if (flag & o.bit) names.push_back(o.name);
  }
  // Bits outside the three named options are kept as a number, so 5 lists "motion-sync" and "bits
  // 1".
  const int other = flag & ~(4 | 8 | 16);
  if (other) names.push_back("bits " + std::to_string(other));
  return names;
}

std::string SensorOptionsText(int flag) {
  std::string text;
  for (const std::string& name : SensorOptionNames(flag)) text += (text.empty() ? "" : ",") + name;
  return text.empty() ? "none" : text;
}

// "12", "none", or names joined by ',' ("motion-sync,ripple-control").
std::optional<long long> SensorOptions(const std::string& word) {
  // A plain number is taken as the bit sum and left to Accepts to judge; "none" is 0.
  if (const std::optional<long long> n = CtlNumber(word)) return n;
  if (word == "none") return 0;
  long long flag = 0;
  std::stringstream list(word);
  for (std::string item; std::getline(list, item, ',');) {
    const SensorOption* found = nullptr;
    for (const SensorOption& o : kSensorOptions) {
      if (item == o.name) found = &o;
    }
    // An empty item, as from a leading or doubled ',', names no option and refuses the whole word.
    if (!found) return std::nullopt;
    flag |= found->bit;
  }
  // getline drops a trailing empty item, so "motion-sync," would otherwise pass; an empty word
  // yields no items at all.
  if (word.empty() || word.back() == ',') return std::nullopt;
  return flag;
}

// A stored setting as show prints it and its unit ("" when it has none).
struct Shown {
  std::string value;
  std::string unit;
};

Shown ShownSetting(CtlSession& s, const std::string& name) {
  if (name == "rate") {
    const int code = s.Get(u"report_rate");
    const int hz = HzFromRateCode(code);
    // A code with no known rate is shown raw rather than as 0 Hz.
    return hz ? Shown{std::to_string(hz), "Hz"} : Shown{"code " + std::to_string(code), ""};
  }
  if (name == "dpi") {
    std::string text;
    // The stored count is clamped to 1..6, so at least one stage is shown even when the count is
    // missing or out of range.
    const int count = std::clamp(s.Get(u"dpi_count"), 1, 6);
    for (int k = 0; k < count; ++k) {
      if (k) text += ",";
      text += std::to_string(s.Get(DpiStageKey(k, u"_value").c_str())) + ":" +
              ColourText(s.Get(DpiStageKey(k, u"_rgb").c_str()));
    }
    return {text, ""};
  }
  // Stored from 0; shown from 1, as `set stage` takes it.
  if (name == "stage") return {std::to_string(s.Get(u"dpi_index") + 1), ""};
  if (name == "liftoff") return {std::to_string(s.Get(u"liftoff_height")), "mm"};
  if (name == "sensor") return {SensorOptionsText(s.Get(u"sensor_flag")), ""};
  if (name == "sleep") {
    // Stored in tens of seconds; `set sleep` takes minutes, so whole minutes read as such.
    const int sleep = s.Get(u"sleep_light");
    // Example: stored 6 gives 60 s, shown as "1 min"; stored 3 gives 30 s, shown as "30 s" because
    // it is not a whole minute.
    if (sleep * 10 % 60 == 0) return {std::to_string(sleep * 10 / 60), "min"};
    return {std::to_string(sleep * 10), "s"};
  }
  if (name == "wake") return {s.Get(u"move_wakeup") == 1 ? "on" : "off", ""};
  if (name == "lights-off") return {s.Get(u"move_closelight") == 1 ? "on" : "off", ""};
  if (name == "response") return {std::to_string(s.Get(u"button_respondtime")), "ms"};
  return {};
}

std::string WithUnit(const Shown& v) { return v.unit.empty() ? v.value : v.value + " " + v.unit; }

std::string FirmwareText(const std::u16string& version) {
  // Shorter versions give an empty text, and show then leaves the firmware line out, or writes
  // null in JSON.
  if (version.size() < 3) return {};
  // The first character and the last two: "105" becomes "1.05".
  return ToUtf8(version.substr(0, 1)) + "." + ToUtf8(version.substr(version.size() - 2));
}

std::string BatteryText(int level, int status) {
  std::string text = std::to_string(level) + " %";
  if (status == 1) return text + " (charging)";
  // Status 0 adds nothing; other values besides 1 are shown as numbers.
  if (status != 0) return text + " (status " + std::to_string(status) + ")";
  return text;
}

// The order of show's lines and the only setting names set accepts.
const char* const kSettingNames[] = {"rate", "dpi", "stage", "liftoff", "sensor",
                                     "sleep", "wake", "lights-off", "response"};

}  // namespace

std::string CtlShowUsage() {
  return "usage: rodentctl show [--type=N] [--json]\n"
         "  the selected mouse's settings as read from it, with names and units:\n"
         "  model, type, connection, firmware, sensor-code, rates-offered, battery, rate (Hz),\n"
         "  dpi (the stages as set takes them), stage, liftoff (mm), sensor (the options by name),\n"
         "  sleep, wake, lights-off, response (ms)\n"
         "  --type=N  the attached model to read when several are attached\n"
         "  --json    one object: model, type, connection, firmware, sensor_code, dpi_min, dpi_max,\n"
         "            rates_offered_hz, battery_percent, charging, rate_hz, dpi [{dpi, colour}],\n"
         "            stage, liftoff_mm, sensor_options, sleep_s, wake, lights_off, response_ms\n"
         "  example: rodentctl show --type=2\n";
}

std::string CtlSetUsage() {
  return "usage: rodentctl set [--type=N] SETTING VALUE [SETTING VALUE ...]\n"
         "  rate HZ                125, 250, 500, 1000 (2000, 4000, 8000 where the mouse offers them)\n"
         "  dpi V[:#RRGGBB][,...]  1 to 6 stages, each within the sensor's range, optional colour\n"
         "  stage N                the active stage, 1 .. number of stages\n"
         "  liftoff 1|2            lift-off distance in mm\n"
         "  sensor OPTIONS         motion-sync, angle-snapping, ripple-control joined by ',',\n"
         "                         or none, or their bit sum (4, 8, 16)\n"
         "  sleep MIN              lighting sleeps after 1, 2, 5, 6, 10, 20 or 30 minutes\n"
         "  wake on|off            wake the mouse by moving it\n"
         "  lights-off on|off      lighting off while moving\n"
         "  response MS            button response time, 4 .. 20 ms\n"
         "  Every value is checked before anything is stored; each change is printed\n"
         "  (\"rate: 1000 -> 500 Hz\"). A refused value changes nothing (exit status 2).\n"
         "  --type=N               the attached model to work on (see rodentctl list)\n"
         "  example: rodentctl set rate 500 dpi 400:#FF0000,1600 stage 2\n";
}

int CtlShow(CtlContext& ctx, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  Session s(ctx);
  // Open removes `--type=` words first, so any word left over is an argument show does not take.
  if (const int status = s.Open(args); status != kCtlOk) return status;
  if (!args.empty()) {
    ctx.err << "rodentctl: show takes no argument but --type=N\n";
    return kCtlUsage;
  }
  DeviceWorker& w = s.worker->worker;
  const int type = w.current_type();
  const DeviceModelEntry* model = ctx.config.FindModel(type);
  const SensorInfo& sensor = SensorByCode(w.sensor_code());
  const std::string model_name = model ? ToUtf8(model->name) : std::string("(unknown)");
  const std::string firmware = FirmwareText(w.firmware_version());
  char code[8];
  // Only the low byte of the sensor code is printed, in hex.
  std::snprintf(code, sizeof code, "0x%02X", w.sensor_code() & 0xFF);

  if (ctx.json) {
    CtlJson doc;
    doc["model"] = model_name;
    doc["type"] = type;
    doc["connection"] = CtlModeName(ctx.dm.AttachmentOfSelected());
    doc["firmware"] = firmware.empty() ? CtlJson() : CtlJson(firmware);
    doc["sensor_code"] = code;
    doc["dpi_min"] = sensor.step;
    doc["dpi_max"] = sensor.max_dpi;
    doc["rates_offered_hz"] = CtlJson::array();
    for (const ReportRate& r : RatesOfClass(w.rate_class())) doc["rates_offered_hz"].push_back(r.hz);
    doc["battery_percent"] = w.battery_level();
    doc["charging"] = w.battery_status() == 1;
    const int rate = HzFromRateCode(s.Get(u"report_rate"));
    // A rate code with no known Hz value becomes null rather than 0.
    doc["rate_hz"] = rate ? CtlJson(rate) : CtlJson();
    doc["dpi"] = CtlJson::array();
    for (int k = 0; k < std::clamp(s.Get(u"dpi_count"), 1, 6); ++k) {
      doc["dpi"].push_back({{"dpi", s.Get(DpiStageKey(k, u"_value").c_str())},
                            {"colour", ColourText(s.Get(DpiStageKey(k, u"_rgb").c_str()))}});
    }
    doc["stage"] = s.Get(u"dpi_index") + 1;
    doc["liftoff_mm"] = s.Get(u"liftoff_height");
    doc["sensor_options"] = SensorOptionNames(s.Get(u"sensor_flag"));
    // Stored in tens of seconds; JSON gives seconds.
    doc["sleep_s"] = s.Get(u"sleep_light") * 10;
    doc["wake"] = s.Get(u"move_wakeup") == 1;
    doc["lights_off"] = s.Get(u"move_closelight") == 1;
    doc["response_ms"] = s.Get(u"button_respondtime");
    CtlWriteJson(ctx.out, doc);
    return kCtlOk;
  }

  std::ostream& out = ctx.out;
  out << "model: " << model_name << "\n";
  out << "type: " << type << "\n";
  out << "connection: " << CtlModeName(ctx.dm.AttachmentOfSelected()) << "\n";
  if (!firmware.empty()) out << "firmware: " << firmware << "\n";
  out << "sensor-code: " << code << " (" << sensor.step << ".." << sensor.max_dpi << " DPI)\n";
  out << "rates-offered: " << RatesText(w.rate_class()) << "\n";
  out << "battery: " << BatteryText(w.battery_level(), w.battery_status()) << "\n";
  for (const char* name : kSettingNames) out << name << ": " << WithUnit(ShownSetting(s, name)) << "\n";
  return kCtlOk;
}

int CtlSet(CtlContext& ctx, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  // The words are checked before the mouse is touched.
  for (const std::string& a : args) {
    // Checked on the raw words before a session opens, so a bad option never reaches the mouse.
    if (a.rfind("--", 0) == 0 && a.rfind("--type=", 0) != 0) {
      ctx.err << "rodentctl: set: unknown option " << PrintableText(a) << "\n";
      return kCtlUsage;
    }
  }
  std::vector<std::string> words;
  for (const std::string& a : args) {
    if (a.rfind("--type=", 0) != 0) words.push_back(a);
  }
  // An odd count means a setting without a value.
  if (words.empty() || words.size() % 2 != 0) {
    ctx.err << "rodentctl: set needs SETTING VALUE pairs (rate, dpi, stage, liftoff, sensor, sleep, wake, "
               "lights-off, response)\n";
    return kCtlUsage;
  }
  for (size_t i = 0; i < words.size(); i += 2) {
    if (std::find(std::begin(kSettingNames), std::end(kSettingNames), words[i]) == std::end(kSettingNames)) {
      ctx.err << "rodentctl: set: unknown setting " << PrintableText(words[i]) << "\n";
      return kCtlUsage;
    }
  }

  // Opened only after every setting name is known, so usage errors need no mouse.
  Session s(ctx);
  if (const int status = s.Open(args); status != kCtlOk) return status;
  DeviceWorker& w = s.worker->worker;
  const SensorInfo& sensor = SensorByCode(w.sensor_code());
  auto accepts = [&w](const std::u16string& key, long long value) {
    return Accepts(w.sensor_code(), w.rate_class(), key, value);
  };

  // What each named setting was, for the lines that tell the changes.
  std::vector<std::pair<std::string, Shown>> before;
  for (size_t i = 0; i < words.size(); i += 2) {
    bool seen = false;
    // A setting named twice keeps the value it had before the first change.
    for (const auto& b : before) seen = seen || b.first == words[i];
    if (!seen) before.push_back({words[i], ShownSetting(s, words[i])});
  }
  const bool stage_named =
      std::any_of(before.begin(), before.end(), [](const auto& b) { return b.first == "stage"; });
  if (!stage_named) {
    before.push_back({"stage", ShownSetting(s, "stage")});  // a shorter stage list may move it
  }

  // Check everything first; `values` collects what will be stored.
  std::vector<std::pair<std::u16string, int>> values;
  std::vector<TaskId> tasks;
  auto need = [&tasks](TaskId id) {
    if (std::find(tasks.begin(), tasks.end(), id) == tasks.end()) tasks.push_back(id);
  };
  auto refuse = [&ctx](const std::string& what) {
    ctx.err << "rodentctl: " << what << "; nothing was changed\n";
    return kCtlUsage;
  };
  // Start from what is stored; a dpi list replaces `count`, and a stage word replaces `index`, for
  // the range check after the loop.
  int count = s.Get(u"dpi_count");
  int index = s.Get(u"dpi_index");
  bool index_given = false;
  for (size_t i = 0; i < words.size(); i += 2) {
    const std::string& name = words[i];
    const std::string& word = words[i + 1];
    const std::string text = PrintableText(word);  // as messages show it
    const std::optional<long long> n = Number(word);
    if (name == "rate") {
      // RateCodeFromHz gives 0 for a rate it does not know, and a word that is not a number also
      // gives 0, so both are refused with the rates this mouse offers.
      const int code = n ? RateCodeFromHz(static_cast<int>(*n)) : 0;
      if (!code || !accepts(u"report_rate", code)) {
        return refuse("rate " + text + " is not offered by this mouse (" + RatesText(w.rate_class()) + ")");
      }
      // Both the wired and the wireless rate take the new code.
      values.push_back({u"report_rate", code});
      values.push_back({u"report_rate_wireless", code});
      need(TaskId::kWriteReportRate);
    } else if (name == "dpi") {
      std::vector<std::string> stages;
      std::stringstream list(word);
      // getline yields no item for an empty word and drops a trailing empty item, so "" is refused
      // below as zero stages.
      for (std::string item; std::getline(list, item, ',');) stages.push_back(item);
      if (stages.empty() || stages.size() > 6) return refuse("dpi takes 1 to 6 stages");
      for (size_t k = 0; k < stages.size(); ++k) {
        const std::string raw = stages[k];
        const std::string item = PrintableText(raw);
        const size_t colon = item.find(':');
        // The number is parsed from the raw text up to its first ':', and the colour from after
        // it.
        const std::optional<long long> dpi = Number(raw.substr(0, raw.find(':')));
        // The sensor's step is its lowest value: a stage below it or above max_dpi is refused
        // before the value rules are asked.
        if (!dpi || *dpi < sensor.step || *dpi > sensor.max_dpi) {
          return refuse("dpi " + item.substr(0, colon) + " is outside the sensor's range " +
                        std::to_string(sensor.step) + ".." + std::to_string(sensor.max_dpi));
        }
        if (!accepts(DpiStageKey(static_cast<int>(k), u"_value"), *dpi)) {
          // Quoted to the user as the nearest value below that the sensor takes.
          const int accepted = ValidateTypedDpi(w.sensor_code(), *dpi);
          return refuse("dpi " + item.substr(0, colon) + " is not a value of this sensor (nearest below: " +
                        std::to_string(accepted) + ")");
        }
        values.push_back({DpiStageKey(static_cast<int>(k), u"_value"), static_cast<int>(*dpi)});
        if (colon != std::string::npos) {
          const std::optional<int> colour = Colour(raw.substr(raw.find(':') + 1));
          if (!colour) return refuse("colour " + item.substr(colon + 1) + " is not #RRGGBB");
          values.push_back({DpiStageKey(static_cast<int>(k), u"_rgb"), *colour});
          need(TaskId::kWriteDpiColours);
        }
      }
      // The stage count becomes the length of the list; stages beyond it are not cleared.
      count = static_cast<int>(stages.size());
      values.push_back({u"dpi_count", count});
      need(TaskId::kWriteDpiStages);
    } else if (name == "stage") {
      // Only 1..6 here; whether the stage lies within the stage count is checked after the loop,
      // once the count is final.
      if (!n || *n < 1 || *n > 6) return refuse("stage " + text + " is not a stage number 1..6");
      index = static_cast<int>(*n) - 1;
      index_given = true;
      need(TaskId::kWriteDpiStages);
    } else if (name == "liftoff") {
      if (!n || !accepts(u"liftoff_height", *n)) return refuse("liftoff " + text + " is not 1 or 2 (mm)");
      values.push_back({u"liftoff_height", static_cast<int>(*n)});
      need(TaskId::kWriteSensorParameters);
    } else if (name == "sensor") {
      const std::optional<long long> flag = SensorOptions(word);
      if (!flag || !accepts(u"sensor_flag", *flag)) {
        return refuse("sensor " + text +
                      " is not motion-sync, angle-snapping, ripple-control (joined by ','), none, or a sum of 4, "
                      "8 and 16");
      }
      values.push_back({u"sensor_flag", static_cast<int>(*flag)});
      need(TaskId::kWriteSensorParameters);
    } else if (name == "sleep") {
      int data = 0;
      // Minutes are mapped to the stored value through the page's choices; no match leaves 0,
      // which refuses the word.
      for (const SleepChoice& choice : SleepChoices()) {
        if (n && *n == choice.minutes) data = choice.stored;
      }
      if (!data || !accepts(u"sleep_light", data)) return refuse("sleep " + text + " is not one of 1, 2, 5, 6, 10, 20, 30 (minutes)");
      values.push_back({u"sleep_light", data});
      need(TaskId::kWritePowerParameters);
    } else if (name == "wake" || name == "lights-off") {
      const std::optional<int> on = OnOff(word);
      if (!on) return refuse(name + " " + text + " is not on or off");
      values.push_back({name == "wake" ? u"move_wakeup" : u"move_closelight", *on});
      need(TaskId::kWritePowerParameters);
    } else if (name == "response") {
      if (!n || !accepts(u"button_respondtime", *n)) return refuse("response " + text + " is not within 4..20");
      values.push_back({u"button_respondtime", static_cast<int>(*n)});
      need(TaskId::kWritePowerParameters);
    }
  }
  // The active stage must lie inside the stage count (as the page keeps it).
  if (index_given && index >= count) {
    return refuse("stage " + std::to_string(index + 1) + " is beyond the " + std::to_string(count) + " stages");
  }
  // A stage left beyond a shorter list moves to the last one: stored index 4 with a new list of 3
  // stages becomes index 2, and the report shows "stage: 5 -> 3".
  if (index >= count) {
    index = count - 1;
    index_given = true;
  }
  if (index_given) values.push_back({u"dpi_index", index});

  // What the settings file held, for what the mouse does not take (below).
  std::map<std::u16string, std::u16string> held;
  // The old values are read before anything is stored, so a mouse that does not answer can have
  // them put back.
  for (const auto& [key, value] : values) s.db.GetConfigValue(w.current_profile(), key, held[key]);
  for (const auto& [key, value] : values) {
    // Each value is checked by reading it back; the first one the file does not keep stops the
    // command before any task is queued.
    if (!s.Put(key, value)) {
      ctx.err << "rodentctl: the settings file " << s.db.path() << " did not keep " << ToUtf8(key)
              << " (read-only, locked by another program, or damaged); nothing was sent\n";
      return kCtlStoreError;
    }
  }
  // In the order of the full write, so that stages precede their colours. Each
  // task carries the values just stored, so the mouse gets exactly those.
  std::sort(tasks.begin(), tasks.end());
  // Built from `values` keyed by setting; each task gets the whole map of stored changes.
  std::map<std::u16string, int> sent(values.begin(), values.end());
  for (size_t t = 0; t < tasks.size(); ++t) {
    DeviceTask task = MakeTask(tasks[t]);
    task.values = sent;
    if (s.worker->RunAndWait(task)) continue;
    // A settings-file failure during the task is reported as such, whatever the mouse did.
    if (s.worker->events.store_failed()) return kCtlStoreError;
    if (ctx.host) {
      // The window keeps what its mouse did not take and sends it when the mouse answers again.
      ctx.err << "rodentctl: the mouse did not answer; the change is kept and is sent when the mouse answers "
                 "again (the window says so while it waits)\n";
      // With the mouse away, the kept change is reported as no mouse rather than as a device
      // failure.
      return s.away ? kCtlNoMouse : kCtlDeviceError;
    }
    // Nothing here keeps it for the mouse, and the window's first read of the
    // mouse would replace it: the settings file takes back what the mouse holds.
    bool restored = true;
    for (const auto& [key, value] : values) {
      // Only values whose write task is this one or a later one are put back; values already sent
      // by an earlier task stay stored, matching the mouse.
      if (std::find(tasks.begin() + static_cast<std::ptrdiff_t>(t), tasks.end(), WriteOf(key)) == tasks.end()) continue;
      restored = s.db.SetConfigValue(w.current_profile(), key, held[key]) && restored;
    }
    ctx.err << "rodentctl: the mouse did not answer; "
            << (t == 0 ? "nothing was changed" : "only part of the change reached it, the rest was not kept");
    if (!restored) ctx.err << " (the settings file " << s.db.path() << " could not take back its old values)";
    ctx.err << "\n";
    return kCtlDeviceError;
  }
  for (const auto& [name, old] : before) {
    const Shown now = ShownSetting(s, name);
    // Values are compared as shown, so a setting set to what it already was reads "(unchanged)".
    if (now.value == old.value) {
      // The stage line is only there when the stage moved without being named.
      if (name != "stage" || stage_named) {
        ctx.out << name << ": " << WithUnit(now) << " (unchanged)\n";
      }
    } else if (now.unit == old.unit) {
      ctx.out << name << ": " << old.value << " -> " << WithUnit(now) << "\n";
    } else {
      ctx.out << name << ": " << WithUnit(old) << " -> " << WithUnit(now) << "\n";
    }
  }
  return kCtlOk;
}

}  // namespace rodent
