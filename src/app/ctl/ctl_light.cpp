// rodentctl light on the device worker.
#include "app/ctl/ctl_light.h"

#include "app/ctl/ctl_json.h"

#include <cstdio>
#include <optional>
#include <sstream>

#include "app/ctl/ctl_session.h"
#include "common/file_read.h"
#include "device/device_worker.h"
#include "store/light_defaults.h"
#include "store/settings_db.h"

namespace rodent {
namespace {

struct ModeWord {
  const char* word;
  int mode;
};
// Mode words and the mode numbers that are stored and sent for them. GetLight and
// SetActiveLightMode take these numbers, and GetActiveLightMode returns them.
constexpr ModeWord kModeWords[] = {{"off", 0}, {"flow", 1}, {"breathing", 2}, {"steady", 3}, {"neon", 4}, {"wave", 5}};
// A mode with colour slots has seven, so colours= takes at most this many.
constexpr int kMaxColours = 7;

// Returns nullptr for a mode number with no word; callers then print "mode N".
const char* WordOfMode(int mode) {
  for (const ModeWord& m : kModeWords) {
    if (m.mode == mode) return m.word;
  }
  return nullptr;
}

// "#RRGGBB" -> Windows colour value (red in the lowest byte).
std::optional<int> Colour(const std::string& text) {
  // Takes exactly seven characters. The six hex digits build 0xRRGGBB, and then the outer bytes
  // are swapped, so "#FF8000" gives 0x0080FF.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int value = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char ch = text[i];
    int d = -1;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * 16 + d;
  }
  return ((value >> 16) & 0xFF) | (value & 0xFF00) | ((value & 0xFF) << 16);
}

std::string ColourText(int colour) {
  char text[8];
  // The reverse of Colour, always in upper-case hex: 0x0080FF prints as "#FF8000", so an input of
  // "#ff8000" comes back as "#FF8000".
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  return text;
}

// What `light set` asks for, checked before the mouse is touched.
struct SetRequest {
  // Stays -1 until a mode word matches.
  int mode = -1;
  // Empty when not given; set then keeps the stored value.
  std::optional<int> brightness, speed;
  std::vector<int> colours;  // colour= gives one, colours= one to seven
  bool many = false;         // colours= was given
};

int Usage(CtlContext& ctx, const std::string& why) {
  ctx.err << "rodentctl: light: " << why
          << " (light | light set off|flow|breathing|steady|neon|wave [brightness=0..4] [speed=0..4] "
             "[colour=#RRGGBB] [colours=#RRGGBB,...] | light reset)\n";
  return kCtlUsage;
}

// Reads MODE, then NAME=VALUE words in any order. A repeated brightness or speed keeps the last
// value, but colour= and colours= may appear only once between them. Returns the usage code on the
// first bad word.
int ParseSet(CtlContext& ctx, const std::vector<std::string>& words, SetRequest& r) {
  if (words.size() < 2) return Usage(ctx, "set needs a mode");
  for (const ModeWord& m : kModeWords) {
    if (words[1] == m.word) r.mode = m.mode;
  }
  if (r.mode < 0) return Usage(ctx, "unknown mode " + PrintableText(words[1]));
  bool colour_given = false;
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    const size_t eq = w.find('=');
    const std::string name = w.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : w.substr(eq + 1);
    if (eq == std::string::npos) return Usage(ctx, PrintableText(w) + " is not NAME=VALUE");
    if (name == "brightness" || name == "speed") {
      const std::optional<long long> n = CtlNumber(value);
      if (!n || *n < 0 || *n > kLightLevelMax) return Usage(ctx, name + " " + PrintableText(value) + " is not within 0..4");
      (name == "brightness" ? r.brightness : r.speed) = static_cast<int>(*n);
    } else if (name == "colour" || name == "colours") {
      if (colour_given) return Usage(ctx, "give colour= or colours= once");
      colour_given = true;
      r.many = name == "colours";
      // Splits the list at commas. An empty value yields no item and is refused below.
      // "#FF0000,,#00FF00" yields an empty item that Colour refuses. A trailing comma yields no
      // item of its own, so the back() check below catches it.
      std::stringstream list(value);
      for (std::string item; std::getline(list, item, ',');) {
        const std::optional<int> c = Colour(item);
        if (!c) return Usage(ctx, "colour " + PrintableText(item) + " is not #RRGGBB");
        r.colours.push_back(*c);
      }
      if (r.colours.empty() || (!r.many && r.colours.size() != 1) || r.colours.size() > kMaxColours ||
          (!value.empty() && value.back() == ',')) {
        return Usage(ctx, r.many ? "colours takes 1 to 7 colours" : "colour takes one colour");
      }
    } else {
      return Usage(ctx, "unknown value " + PrintableText(name));
    }
  }
  return kCtlOk;
}

// Sends the stored active mode (task 8).
int Send(CtlSession& s, int mode) {
  // The mode must already be stored, because the failure message says the stored lighting is sent
  // again with the next write.
  DeviceTask task = MakeTask(TaskId::kWriteLightMode);
  task.light_mode = mode;
  if (s.worker->RunAndWait(task)) return kCtlOk;
  if (s.worker->events.store_failed()) return kCtlStoreError;
  s.ctx.err << "rodentctl: the mouse did not take the lighting (it is stored and is sent again with the next "
               "write)\n";
  return kCtlDeviceError;
}

int StoreFailure(CtlSession& s) {
  // Used when the settings file fails a write or a read-back, before anything is sent.
  s.ctx.err << "rodentctl: the settings file " << s.db.path()
            << " did not keep the lighting (read-only, locked by another program, or damaged); nothing was sent\n";
  return kCtlStoreError;
}

}  // namespace

int CtlLight(CtlContext& ctx, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  std::vector<std::string> words;
  // --type= options are skipped as words but stay in args for the session; any other option
  // starting with -- is refused.
  for (const std::string& a : args) {
    if (a.rfind("--type=", 0) == 0) continue;
    if (a.rfind("--", 0) == 0) return Usage(ctx, "unknown option " + PrintableText(a));
    words.push_back(a);
  }
  // No words means show. A typed "show" still counts as a word, so it fails below as an unknown
  // action.
  const std::string action = words.empty() ? std::string("show") : words[0];
  SetRequest request;
  if (action == "set") {
    if (const int status = ParseSet(ctx, words, request); status != kCtlOk) return status;
  } else if (action == "reset") {
    if (words.size() != 1) return Usage(ctx, "reset takes no argument");
  } else if (action != "show" || !words.empty()) {
    return Usage(ctx, "unknown action " + PrintableText(words[0]));
  }
  // --json is accepted only for show.
  if (ctx.json && action != "show") return Usage(ctx, "--json is for light without an action");

  CtlSession s(ctx);
  if (const int status = s.Open(args); status != kCtlOk) return status;
  DeviceWorker& w = s.worker->worker;
  // Refused before any setting is read or written.
  if (!w.supports_lighting()) {
    ctx.err << "rodentctl: light: this mouse has no lighting\n";
    return kCtlUsage;
  }
  const int profile = w.current_profile();
  SettingsDb& db = s.db;

  if (action == "reset") {
    // As the page's reset: every profile's rows go, the current one gets its
    // defaults again, and the mouse resets its lighting (task 17).
    bool stored = true;
    // Every profile from 1 to the profile count is cleared, and one failed delete is enough for a
    // store failure. Only the current profile gets default rows back here.
    for (int p = 1; p <= DeviceWorker::kKeyProfileCount; ++p) stored &= db.DeleteLights(p);
    s.worker->catalog.CreateDefaultLights(db, profile);
    // Checked after the rows are recreated: the current profile must have rows again before the
    // mouse is asked to reset.
    if (!stored || db.CountLights(profile) == 0) return StoreFailure(s);
    // A device failure here leaves the settings already reset.
    if (!s.worker->RunAndWait(TaskId::kResetLighting)) {
      if (s.worker->events.store_failed()) return kCtlStoreError;
      ctx.err << "rodentctl: the mouse did not reset its lighting\n";
      return kCtlDeviceError;
    }
    // The mode printed is the one the fresh defaults make active.
    const int mode = db.GetActiveLightMode(profile);
    const char* word = WordOfMode(mode);
    ctx.out << "the lighting of every profile is back to its defaults (now: "
            << (word ? word : ("mode " + std::to_string(mode)).c_str()) << ")\n";
    return kCtlOk;
  }

  // Called before both show and set, so they find the current profile's rows even when none were
  // stored yet.
  s.worker->catalog.CreateDefaultLights(db, profile);
  if (action == "show") {
    const int mode = db.GetActiveLightMode(profile);
    LightSetting row;
    // The row of the active mode must exist with status 1; otherwise show stops with a store
    // error.
    if (!db.GetLight(profile, mode, row) || row.status != 1) {
      ctx.err << "rodentctl: light: the current profile has no active lighting mode\n";
      return kCtlStoreError;
    }
    const char* word = WordOfMode(mode);
    // The colours the mode uses: its seven slots, or its one colour.
    const int used = (row.config_func & light_func::kColourSlots) ? kMaxColours
                     : (row.config_func & light_func::kSingleColour) ? 1
                                                                    : 0;
    // JSON gives null for a mode number with no word, while mode_number is always present. colours
    // is an array that is empty when the mode uses no colour; colour slots take precedence over a
    // single colour when both bits are set.
    if (ctx.json) {
      CtlJson doc;
      doc["profile"] = profile;
      doc["mode"] = word ? CtlJson(word) : CtlJson(nullptr);
      doc["mode_number"] = mode;
      doc["brightness"] = row.brightness;
      doc["speed"] = row.speed;
      doc["colours"] = CtlJson::array();
      for (int i = 0; i < used; ++i) doc["colours"].push_back(ColourText(row.color_value[i]));
      CtlWriteJson(ctx.out, doc);
      return kCtlOk;
    }
    ctx.out << "mode: " << (word ? word : ("mode " + std::to_string(mode)).c_str()) << "\n";
    ctx.out << "brightness: " << row.brightness << "\n";
    ctx.out << "speed: " << row.speed << "\n";
    ctx.out << "colours: ";
    if (used == 0) ctx.out << "none";
    for (int i = 0; i < used; ++i) ctx.out << (i ? "," : "") << ColourText(row.color_value[i]);
    ctx.out << "\n";
    return kCtlOk;
  }

  // set
  LightSetting row;
  // A missing row for the mode means this model lacks it, so the request is refused before
  // anything changes.
  if (!db.GetLight(profile, request.mode, row)) {
    ctx.err << "rodentctl: light: this mouse has no mode " << WordOfMode(request.mode) << "; nothing was changed\n";
    return kCtlUsage;
  }
  const char* word = WordOfMode(request.mode);
  auto refuse = [&](const std::string& what) {
    ctx.err << "rodentctl: light: mode " << word << " has no " << what << "; nothing was changed\n";
    return kCtlUsage;
  };
  // Each value given needs its control bit in the mode's config_func. One missing bit refuses the
  // whole set, and nothing is stored.
  if (request.brightness && !(row.config_func & light_func::kBrightness)) return refuse("brightness");
  if (request.speed && !(row.config_func & light_func::kSpeed)) return refuse("speed");
  if (!request.colours.empty()) {
    if (request.many && !(row.config_func & light_func::kColourSlots)) return refuse("colour slots");
    if (!request.many && !(row.config_func & light_func::kSingleColour)) return refuse("colour");
  }
  // The active mode and the row are taken before the change, for the OLD side of the printed
  // lines. The old brightness, speed and colours come from the requested mode's row, not from the
  // mode that was active before.
  const int old_mode = db.GetActiveLightMode(profile);
  const LightSetting old = row;
  if (request.brightness) row.brightness = *request.brightness;
  if (request.speed) row.speed = *request.speed;
  // Only the first N slots are replaced: colour= replaces slot 0, and later slots keep their
  // stored colours.
  for (size_t i = 0; i < request.colours.size(); ++i) row.color_value[i] = request.colours[i];
  // The row and the active mode are stored before anything is sent, and if either fails nothing is
  // sent. The worker's current mode is then set to match what was stored.
  if (!db.UpdateLight(request.mode, row) || !db.SetActiveLightMode(profile, request.mode)) return StoreFailure(s);
  w.set_current_light_mode(request.mode);
  if (const int status = Send(s, request.mode); status != kCtlOk) return status;
  // What changed, in set's words: "NAME: OLD -> NEW", or "NAME: VALUE (unchanged)".
  auto line = [&ctx](const char* name, const std::string& was, const std::string& now) {
    ctx.out << name << ": " << (was == now ? now + " (unchanged)" : was + " -> " + now) << "\n";
  };
  const char* old_word = WordOfMode(old_mode);
  // The mode line is always printed and shows "(unchanged)" when MODE was already active; the
  // other lines are printed only for values given. Switching from breathing to steady with
  // brightness=3, where steady's stored brightness was 2, prints "mode: breathing -> steady" and
  // "brightness: 2 -> 3".
  line("mode", old_word ? old_word : "mode " + std::to_string(old_mode), word);
  if (request.brightness) line("brightness", std::to_string(old.brightness), std::to_string(row.brightness));
  if (request.speed) line("speed", std::to_string(old.speed), std::to_string(row.speed));
  if (!request.colours.empty()) {
    std::string was, now;
    for (size_t i = 0; i < request.colours.size(); ++i) {
      was += (i ? "," : "") + ColourText(old.color_value[i]);
      now += (i ? "," : "") + ColourText(row.color_value[i]);
    }
    line(request.many ? "colours" : "colour", was, now);
  }
  return kCtlOk;
}

std::string CtlLightUsage() {
  // Help for the three forms of light, the values each mode may take, and the fields of the JSON
  // output.
  return "usage: rodentctl light [--type=N] [--json]\n"
         "       rodentctl light [--type=N] set MODE [brightness=0..4] [speed=0..4] [colour=#RRGGBB]\n"
         "                                      [colours=#RRGGBB,...]\n"
         "       rodentctl light [--type=N] reset\n"
         "  The lighting of the selected mouse's current profile, as the lighting page shows it:\n"
         "  light                   the active mode, brightness, speed and colours\n"
         "  light set MODE ...      make MODE active with the given values, store and send it;\n"
         "                          prints what changed. MODE: off flow breathing steady neon wave\n"
         "    brightness=0..4       brightness, 0 (dark) to 4 (full), as the page's slider\n"
         "    speed=0..4            speed of the moving modes\n"
         "    colour=#RRGGBB        the one colour of steady and breathing\n"
         "    colours=#RRGGBB,...   1 to 7 colours breathing cycles through\n"
         "                          a value the mode has no control for is refused (exit status 2)\n"
         "  light reset             every profile's lighting back to its defaults, and the mouse's\n"
         "  --type=N                the attached model to work on (see rodentctl list)\n"
         "  --json                  light as one object: profile, mode, mode_number, brightness, speed, colours\n"
         "  example: rodentctl light set breathing brightness=3 colours=#FF0000,#0000FF\n";
}

}  // namespace rodent
