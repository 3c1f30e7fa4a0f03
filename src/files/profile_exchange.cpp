/*
 * Exports one profile's button assignments, lighting rows and DPI and mouse settings to an XML
 * file, and imports such a file into an existing profile. Export walks the database straight into
 * an XmlDocument. Import checks the file and lets an Importer read every section into an
 * ImportPlan without writing anything. Then, in one transaction, it renames the profile after the
 * file and applies the plan: keys first, then lighting, then configuration values. Each value
 * passes the same checks the settings pages use, and refused values are counted and noted in the
 * ProfileExchangeResult shared with the Importer instead of stopping the import.
 */
#include "files/profile_exchange.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <system_error>

#include "common/file_read.h"
#include "common/text.h"
#include "common/texts.h"
#include "files/xml_document.h"
#include "store/schema.h"

namespace rodent {
namespace {

// These are the Mouse children in the order that export writes them and import looks for them, and
// each is stored under the configuration key of the same name.
constexpr const char16_t* kMouseKeys[] = {u"button_respondtime", u"report_rate",   u"sensor_flag",
                                          u"liftoff_height",     u"scroll_flag",   u"e-sports_flag",
                                          u"sleep_light",        u"move_wakeup",   u"move_closelight"};
// The stages are written as DPI1 to DPI6 and stored under DpiStageKey(0) to DpiStageKey(5).
constexpr int kStages = 6;
constexpr size_t kMaxNotes = 50;

// For example, Numbered(u"DPI", 3) gives DPI3.
std::u16string Numbered(std::u16string_view prefix, int n) { return std::u16string(prefix) + ToU16(n); }

// Returns the stored text for the key instead of filling an out parameter, so it can be used
// inside attribute chains.
std::u16string ConfigText(SettingsDb& db, int profile, std::u16string_view key) {
  std::u16string value;
  db.GetConfigValue(profile, key, value);
  return value;
}

// ---- Import -------------------------------------------------------------------------

// What the file asks for, read completely before anything is stored.
struct KeyItem {
  std::optional<KeyAssignment> assignment;  // none: not usable
  std::optional<int> key_code;              // the button, when readable
  std::string problem;
};

struct LightItem {
  std::u16string mode;
  std::u16string values[12];  // brightness, speed, direction, colorful, colorindex, colour 1..7
};

// dpi_head is kept apart from values because its entries are applied first, and dpi_index must be
// judged against a dpi_count that may have just been stored.
struct ImportPlan {
  bool has_keyitems = false;
  std::vector<KeyItem> keys;
  bool has_lights = false;
  std::optional<std::u16string> light_mode;
  std::vector<LightItem> lights;
  // Configuration values in the order they are applied; an absent attribute
  // or element is not listed.
  std::vector<std::pair<std::u16string, std::u16string>> dpi_head;  // dpi_count, dpi_flag, dpi_index
  std::vector<std::pair<std::u16string, std::u16string>> values;
};

// Index i here matches LightItem::values[i] and the fields array in ApplyLights.
constexpr const char16_t* kLightFields[] = {u"brightness",   u"speed",        u"direction",    u"colorful",
                                            u"colorindex",   u"color_value1", u"color_value2", u"color_value3",
                                            u"color_value4", u"color_value5", u"color_value6", u"color_value7"};

// Holds the target profile, the model's value context and the shared result. Read fills a plan
// without touching the database, and Apply must run after it, inside the caller's transaction,
// writing through db_.
class Importer {
 public:
  Importer(SettingsDb& db, int profile, bool has_lighting, const ValueContext& context,
           ProfileExchangeResult& result)
      : db_(db), profile_(profile), has_lighting_(has_lighting), context_(context), result_(result) {}

  // Reads the sections below "profileinfo"; false when the file has too many items.
  bool Read(XmlDocument& doc, ImportPlan& plan) {
    if (doc.FindNext(u"keyitems")) {
      plan.has_keyitems = true;
      if (doc.EnterElement()) {
        while (doc.FindNext(u"item")) {
          // items_ counts key items and light items together against one kMaxProfileItems bound,
          // so a file over it is refused before any write.
          if (++items_ > kMaxProfileItems) return false;
          plan.keys.push_back(ReadKey(doc));
        }
        doc.LeaveElement();
      }
    }
    // The sections are searched in the same order that BuildProfileDocument writes them.
    if (doc.FindNext(u"Lightitems")) {
      plan.has_lights = true;
      if (doc.HasAttribute(u"lightmode")) plan.light_mode = doc.Attribute(u"lightmode");
      if (doc.EnterElement()) {
        while (doc.FindNext(u"item")) {
          if (++items_ > kMaxProfileItems) return false;
          LightItem item;
          item.mode = doc.Attribute(u"light_mode");
          for (size_t i = 0; i < std::size(kLightFields); ++i) item.values[i] = doc.Attribute(kLightFields[i]);
          plan.lights.push_back(std::move(item));
        }
        doc.LeaveElement();
      }
    }
    if (doc.FindNext(u"Mouse_DPI")) {
      for (const char16_t* key : {u"dpi_count", u"dpi_flag", u"dpi_index"}) {
        // Only the attributes that are present are listed, so an absent dpi_count keeps the stored
        // one.
        if (doc.HasAttribute(key)) plan.dpi_head.emplace_back(key, doc.Attribute(key));
      }
      if (doc.EnterElement()) {
        for (int n = 1; n <= kStages; ++n) {
          // A missing stage element is passed over, and the remaining stages are still read.
          if (!doc.FindNext(Numbered(u"DPI", n))) continue;
          if (doc.HasAttribute(u"value")) {
            plan.values.emplace_back(DpiStageKey(n - 1, u"_value"), doc.Attribute(u"value"));
          }
          if (doc.HasAttribute(u"color")) {
            plan.values.emplace_back(DpiStageKey(n - 1, u"_rgb"), doc.Attribute(u"color"));
          }
        }
        doc.LeaveElement();
      }
    }
    if (doc.FindNext(u"Mouse") && doc.EnterElement()) {
      for (const char16_t* key : kMouseKeys) {
        if (doc.FindNext(key) && doc.HasAttribute(u"value")) plan.values.emplace_back(key, doc.Attribute(u"value"));
      }
      doc.LeaveElement();
    }
    return true;
  }

  // Applies the plan inside the caller's transaction; false when a write failed.
  bool Apply(const ImportPlan& plan) {
    if (!ApplyKeys(plan)) return false;
    // Lighting is applied only when the model has it and the file has the section, so a file
    // without Lightitems leaves the rows untouched.
    if (has_lighting_ && plan.has_lights && !ApplyLights(plan)) return false;
    return ApplyValues(plan);
  }

 private:
  void Skip(const std::string& note) {
    ++result_.skipped;
    if (result_.notes.size() < kMaxNotes) result_.notes.push_back(note);
  }

  static KeyItem ReadKey(const XmlDocument& doc) {
    KeyItem item;
    static constexpr const char16_t* kNames[] = {u"key_code", u"macro_type", u"macro_value", u"macro_value2",
                                                 u"macro_value3"};
    int numbers[5] = {};
    // Any unparsable number leaves the item without an assignment, and problem then holds the last
    // such attribute.
    bool numeric = true;
    for (int i = 0; i < 5; ++i) {
      const std::u16string text = doc.Attribute(kNames[i]);
      // A missing value counts as 0, as the key page leaves it.
      if (text.empty()) continue;
      const std::optional<int> n = StrictDecimal(text);
      if (!n) {
        numeric = false;
        item.problem = ToUtf8(kNames[i]) + " \"" + ToUtf8(text) + "\" is not a whole number";
        continue;
      }
      numbers[i] = *n;
    }
    // key_code is parsed apart from the other numbers so that a refused item can still name its
    // button and keep that button's old assignment.
    const std::optional<int> code = StrictDecimal(doc.Attribute(u"key_code"));
    if (code && *code >= 0 && *code <= kMaxKeyCode) item.key_code = *code;
    if (!numeric) return item;
    KeyAssignment a;
    // Imported assignments only fill layer 0.
    a.fn_layer = 0;
    a.key_code = numbers[0];
    a.macro_type = numbers[1];
    a.macro_value = numbers[2];
    a.macro_value2 = numbers[3];
    a.macro_value3 = numbers[4];
    a.macro_desc = doc.Attribute(u"macro_desc");
    if (!CheckKeyAssignment(a, &item.problem)) return item;
    item.assignment = std::move(a);
    return item;
  }

  bool ApplyKeys(const ImportPlan& plan) {
    // Every key of the profile is deleted and rebuilt from the file, and old is the copy used to
    // restore refused buttons. A button the file does not mention is not restored, so a file with
    // no key items leaves the profile with no assignments.
    std::vector<KeyAssignment> old;
    db_.ListKeyAssignments(profile_, old);
    if (!db_.DeleteProfileKeys(profile_)) return false;
    std::vector<int> assigned;
    std::vector<int> kept;
    for (const KeyItem& item : plan.keys) {
      // A missing key_code reads as 0, as the other numbers do.
      const std::optional<int> code = item.assignment ? std::optional<int>(item.assignment->key_code) : item.key_code;
      if (code && !context_.AssignableButton(*code)) {
        // The first button keeps its click; a button the model lacks has no function.
        if (IsPrimaryButton(*code)) {
          // A primary button that carries the primary click is already in its stored state, so it
          // is passed over without a note.
          if (!item.assignment || !IsPrimaryClick(*item.assignment)) {
            Skip("keyitems/item 0: the first button keeps its click");
          }
        } else {
          Skip("keyitems/item " + std::to_string(*code) + ": this mouse has no button with that code");
        }
        continue;
      }
      if (item.assignment) {
        KeyAssignment a = *item.assignment;
        a.profile = profile_;
        MacroRecord macro;
        // A key macro must point to a macro that exists in this database, since a macro id in a
        // file need not.
        if (a.macro_type == kKeyMacro && !db_.GetMacro(a.macro_value, macro)) {
          Skip("keyitems/item " + std::to_string(a.key_code) + ": macro " + std::to_string(a.macro_value) +
               " does not exist here");
          if (item.key_code) kept.push_back(*item.key_code);
          continue;
        }
        db_.SaveKeyAssignment(a);
        assigned.push_back(a.key_code);
      } else {
        Skip("keyitems/item" + (item.key_code ? " " + std::to_string(*item.key_code) : std::string()) + ": " +
             item.problem);
        if (item.key_code) kept.push_back(*item.key_code);
      }
    }
    // A button whose new assignment was refused keeps the one it had.
    for (const KeyAssignment& a : old) {
      if (!context_.AssignableButton(a.key_code)) continue;
      const bool refused = std::find(kept.begin(), kept.end(), a.key_code) != kept.end();
      const bool replaced = std::find(assigned.begin(), assigned.end(), a.key_code) != assigned.end();
      if (refused && !replaced) db_.SaveKeyAssignment(a);
    }
    return true;
  }

  bool ApplyLights(const ImportPlan& plan) {
    // An empty or absent lightmode changes nothing, and the mode is switched only when this
    // profile has a row for it.
    if (plan.light_mode && !plan.light_mode->empty()) {
      const std::optional<int> mode = StrictDecimal(*plan.light_mode);
      LightSetting row;
      if (mode && LightValueValid(LightField::kMode, *mode) && db_.GetLight(profile_, *mode, row)) {
        if (!db_.SetActiveLightMode(profile_, *mode)) return false;
      } else if (!mode || *mode != db_.GetActiveLightMode(profile_)) {
        // A profile without lighting rows exports lightmode 0 (none); reading it back is no change.
        Skip("Lightitems/lightmode: \"" + ToUtf8(*plan.light_mode) + "\" is not a lighting mode of this profile");
      }
    }
    // Each item updates the stored row of its own mode: only the non-empty, valid fields change,
    // and the others keep the row's values.
    for (const LightItem& item : plan.lights) {
      const std::optional<int> mode = StrictDecimal(item.mode);
      LightSetting row;
      if (!mode || !LightValueValid(LightField::kMode, *mode) || !db_.GetLight(profile_, *mode, row)) {
        Skip("Lightitems/item: \"" + ToUtf8(item.mode) + "\" is not a lighting mode of this profile");
        continue;
      }
      // fields[i] points at the row member that kLightFields[i] names.
      int* fields[12] = {&row.brightness, &row.speed, &row.direction, &row.colorful, &row.colorindex};
      for (int c = 0; c < 7; ++c) fields[5 + c] = &row.color_value[c];
      for (size_t i = 0; i < std::size(kLightFields); ++i) {
        const std::u16string& text = item.values[i];
        if (text.empty()) continue;
        // This relies on the five LightField values from kBrightness onwards following the order
        // of kLightFields, while all seven colours share one rule.
        const LightField field = i < 5 ? static_cast<LightField>(static_cast<int>(LightField::kBrightness) + i)
                                       : LightField::kColour;
        const std::optional<int> n = StrictDecimal(text);
        if (n && LightValueValid(field, *n)) {
          *fields[i] = *n;
        } else {
          Skip("Lightitems/item " + std::to_string(*mode) + "/" + ToUtf8(kLightFields[i]) + ": \"" + ToUtf8(text) +
               "\" is out of range");
        }
      }
      if (!db_.UpdateLight(*mode, row)) return false;
    }
    return true;
  }

  bool Store(const std::u16string& key, const std::u16string& value) {
    return db_.SetConfigValue(profile_, key, value);
  }

  // Checks one value; true when stored or skipped, false when the write failed.
  bool Offer(const std::u16string& section, const std::u16string& key, const std::u16string& text,
             const ValueContext& context, bool* stored = nullptr) {
    if (stored) *stored = false;
    // No note is made either, so an exported key whose value is unset reads back as no change.
    if (text.empty()) return true;  // an empty value is no value
    // check.value is stored rather than text, so the database receives the checker's form of the
    // value.
    const ValueCheck check = CheckConfigValue(key, text, context, RuleMode::kStrict);
    if (!check.accepted) {
      Skip(ToUtf8(section) + "/" + ToUtf8(key) + ": \"" + ToUtf8(text) + "\" " + check.reason);
      return true;
    }
    if (!Store(key, check.value)) return false;
    if (stored) *stored = true;
    // The page always writes the wireless rate with the cable rate.
    if (key == u"report_rate" && !Store(u"report_rate_wireless", check.value)) return false;
    return true;
  }

  bool ApplyValues(const ImportPlan& plan) {
    // The context is a copy of the model's context with dpi_count taken from the database, so
    // stage values are checked against the profile's current count.
    ValueContext context = context_;
    context.dpi_count = ParseDecimalInt(ConfigText(db_, profile_, u"dpi_count"));
    for (const auto& [key, text] : plan.dpi_head) {
      bool stored = false;
      // dpi_head always holds dpi_count before dpi_index, whatever the file's attribute order. A
      // file that raises the count from 4 to 6 with dpi_index 5 is therefore judged against 6.
      if (key == u"dpi_index") context.dpi_count = ParseDecimalInt(ConfigText(db_, profile_, u"dpi_count"));
      if (!Offer(u"Mouse_DPI", key, text, context, &stored)) return false;
    }
    for (const auto& [key, text] : plan.values) {
      // Keys starting with dpi_group are noted under the Mouse_DPI section, and all others under
      // Mouse.
      const bool dpi = key.rfind(u"dpi_group", 0) == 0;
      if (!Offer(dpi ? u"Mouse_DPI" : u"Mouse", key, text, context)) return false;
    }
    // The active stage stays inside the stage count, as the page keeps it.
    const int count = std::clamp(ParseDecimalInt(ConfigText(db_, profile_, u"dpi_count")), kMinDpiStages,
                                 kMaxDpiStages);
    const int index = ParseDecimalInt(ConfigText(db_, profile_, u"dpi_index"));
    // With count 4, an index of 5 stores 3 and an index of -1 stores 0; a stored count outside the
    // allowed stages has already been clamped above.
    if (index >= count || index < 0) {
      if (!Store(u"dpi_index", ToU16(index < 0 ? 0 : count - 1))) return false;
    }
    return true;
  }

  SettingsDb& db_;
  int profile_;
  bool has_lighting_;
  ValueContext context_;
  ProfileExchangeResult& result_;
  // Shared by key items and light items in Read.
  int items_ = 0;
};

ProfileExchangeResult Refused(std::string why) {
  ProfileExchangeResult r;
  r.refused = std::move(why);
  return r;
}

}  // namespace

// Replaces a leading stored prefix with the current language's word. Only the first prefix_count
// entries of kPrefixes are tried, clamped to how many there are, and a name with none of them is
// returned as stored.
std::u16string ShownProfileName(std::u16string_view stored, int prefix_count) {
  static constexpr const char16_t* kPrefixes[] = {u"Profile",      u"配置",         u"Configuración",
                                                  u"Configuration", u"Конфигурация", u"لتكوين"};
  const int n = std::clamp(prefix_count, 0, static_cast<int>(std::size(kPrefixes)));
  for (int i = 0; i < n; ++i) {
    const std::u16string_view prefix = kPrefixes[i];
    if (stored.substr(0, prefix.size()) == prefix) {
      // "Profile 3" shows as "<text 61> 3": one blank, not two.
      const std::u16string_view rest = stored.substr(prefix.size());
      // With no blank after the prefix, one is added: "Profile3" shows as the word, a blank, then
      // 3.
      const bool blank = !rest.empty() && rest[0] == u' ';
      std::u16string word = LanText(kProfileNameText);
      if (word.empty()) word = kProfileFallbackWord;  // no language texts (rodentctl without files)
      return word + (blank ? u"" : u" ") + std::u16string(rest);
    }
  }
  return std::u16string(stored);
}

// The .xml ending is cut case-blind by hand, so "Work.XML" gives "Work". Other names fall back to
// the stem, so "a.b.json" gives "a.b". A name that is only ".xml" gives an empty name, which
// ImportProfile replaces with the current one.
std::u16string ProfileNameFromFile(const std::filesystem::path& file) {
  const std::u16string name = FromUtf8(file.filename().string());
  if (name.size() >= 4) {
    std::u16string tail = name.substr(name.size() - 4);
    for (char16_t& c : tail) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    if (tail == u".xml") return name.substr(0, name.size() - 4);
  }
  return FromUtf8(file.stem().string());
}

// Writes profile, then profileinfo with the shown name, and under profileinfo the keyitems,
// Lightitems (only with lighting), Mouse_DPI and Mouse elements. keyitems is written even when
// there are no keys.
bool BuildProfileDocument(SettingsDb& db, int profile, bool has_lighting, XmlDocument& doc) {
  std::u16string name;
  db.GetProfileName(profile, name);
  // A declaration alone is no well-formed document yet; the root follows.
  doc.SetText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  bool ok = doc.AppendElement(u"profile") && doc.EnterElement();
  ok = ok && doc.AppendElement(u"profileinfo") && doc.SetAttribute(u"name", ShownProfileName(name));
  ok = ok && doc.EnterElement() && doc.AppendElement(u"keyitems");
  std::vector<KeyAssignment> keys;
  db.ListKeyAssignments(profile, keys);
  if (ok && !keys.empty()) {
    ok = doc.EnterElement();
    for (const KeyAssignment& k : keys) {
      ok = ok && doc.AppendElement(u"item") && doc.SetAttribute(u"key_code", k.key_code) &&
           doc.SetAttribute(u"macro_type", k.macro_type) && doc.SetAttribute(u"macro_value", k.macro_value) &&
           doc.SetAttribute(u"macro_value2", k.macro_value2) && doc.SetAttribute(u"macro_value3", k.macro_value3) &&
           doc.SetAttribute(u"macro_desc", k.macro_desc);
    }
    ok = ok && doc.LeaveElement();
  }
  if (ok && has_lighting) {
    // lightmode is written whenever the model has lighting, even when the profile has no rows.
    ok = doc.AppendElement(u"Lightitems") && doc.SetAttribute(u"lightmode", db.GetActiveLightMode(profile));
    std::vector<LightSetting> lights;
    db.ListLights(profile, lights);
    if (ok && !lights.empty()) {
      ok = doc.EnterElement();
      for (const LightSetting& l : lights) {
        ok = ok && doc.AppendElement(u"item") && doc.SetAttribute(u"light_mode", l.mode) &&
             doc.SetAttribute(u"brightness", l.brightness) && doc.SetAttribute(u"speed", l.speed) &&
             doc.SetAttribute(u"direction", l.direction) && doc.SetAttribute(u"colorful", l.colorful) &&
             doc.SetAttribute(u"colorindex", l.colorindex);
        for (int c = 0; ok && c < 7; ++c) ok = doc.SetAttribute(Numbered(u"color_value", c + 1), l.color_value[c]);
      }
      ok = ok && doc.LeaveElement();
    }
  }
  ok = ok && doc.AppendElement(u"Mouse_DPI");
  // The attribute order differs from the order the importer applies them in, since Read lists them
  // in its own fixed order.
  for (const char16_t* key : {u"dpi_flag", u"dpi_index", u"dpi_count"}) {
    ok = ok && doc.SetAttribute(key, ConfigText(db, profile, key));
  }
  ok = ok && doc.EnterElement();
  // All six stages are written, whatever dpi_count holds.
  for (int n = 1; ok && n <= kStages; ++n) {
    ok = doc.AppendElement(Numbered(u"DPI", n)) &&
         doc.SetAttribute(u"value", ConfigText(db, profile, DpiStageKey(n - 1, u"_value"))) &&
         doc.SetAttribute(u"color", ConfigText(db, profile, DpiStageKey(n - 1, u"_rgb")));
  }
  ok = ok && doc.LeaveElement() && doc.AppendElement(u"Mouse") && doc.EnterElement();
  for (const char16_t* key : kMouseKeys) {
    ok = ok && doc.AppendElement(key) && doc.SetAttribute(u"value", ConfigText(db, profile, key));
  }
  return ok && doc.LeaveElement();
}

ProfileExchangeResult ExportProfile(SettingsDb& db, int profile, bool has_lighting,
                                    const std::filesystem::path& file) {
  std::u16string name;
  if (!db.GetProfileName(profile, name)) return Refused("the profile does not exist");
  XmlDocument doc;
  if (!BuildProfileDocument(db, profile, has_lighting, doc)) return Refused("the document could not be built");
  if (!doc.SaveFile(file.string())) return Refused("the file could not be written: " + doc.LastResult());
  ProfileExchangeResult r;
  r.ok = true;
  // The result carries the stored name, not the shown form written into the file.
  r.name = name;
  return r;
}

// Every check that needs no parsing, and the profile's existence, comes before LoadFile reads the
// file.
ProfileExchangeResult ImportProfile(SettingsDb& db, int profile, const std::filesystem::path& file,
                                    bool has_lighting, const ValueContext& context) {
  // A folder, a FIFO or a device is named as what it is.
  if (const std::string what = NotAFileReason(file.string()); !what.empty()) return Refused("the file " + what);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return Refused("the file cannot be read");
  if (size > kMaxProfileFileBytes) {
    // The KiB figure is rounded down by integer division.
    return Refused("the file is larger than " + std::to_string(kMaxProfileFileBytes / 1024) +
                   " KiB; a profile file is a few kilobytes");
  }
  std::u16string current_name;
  if (!db.GetProfileName(profile, current_name)) return Refused("the profile does not exist");

  XmlDocument doc;
  if (!doc.LoadFile(file.string())) return Refused("the file is not well-formed XML");
  if (!doc.FindNext(u"profile") || !doc.EnterElement()) return Refused("the file is not a profile file");

  ProfileExchangeResult result;
  Importer importer(db, profile, has_lighting, context, result);
  ImportPlan plan;
  // A file without profileinfo yields an empty plan, yet the transaction still renames the profile
  // and ApplyKeys still clears its keys.
  if (doc.FindNext(u"profileinfo") && doc.EnterElement() && !importer.Read(doc, plan)) {
    return Refused("the file has more than " + std::to_string(kMaxProfileItems) + " items");
  }
  // An unusable file name keeps the profile's name.
  std::u16string name = ProfileNameFromFile(file);
  if (name.empty()) name = current_name;

  // RenameProfile and every write of Apply share one transaction, so any false leaves the profile
  // as it was.
  const bool committed = db.RunTransaction([&] {
    if (!db.RenameProfile(profile, name)) return false;
    return importer.Apply(plan);
  });
  if (!committed) return Refused("the settings database could not be written; the profile is unchanged");
  result.ok = true;
  // This is the name actually stored, either the file's name or the unchanged current one.
  result.name = name;
  return result;
}

}  // namespace rodent
