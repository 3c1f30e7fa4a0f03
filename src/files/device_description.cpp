/*
 * Reads a mouse model's XML description into a DeviceDescription and copies its factory values
 * into settings profiles. LoadDeviceDescription finds the model by type and builds the file path
 * through DescriptionFile. It then switches the settings database and lets EnsureProfiles fill
 * profiles through ApplyDeviceDefaults, and only after that walks the XML. Each reader moves one
 * XmlDocument cursor forward with FindNext and EnterElement, and the LeaveElement calls after the
 * inner loops bring the cursor back to the outer level before later siblings are searched.
 * Attribute text is read leniently through Decimal, IsOn and HexPrefix, which turn unusable text
 * into 0 instead of failing.
 */
#include "files/device_description.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "common/log.h"
#include "common/text.h"
#include "common/texts.h"
#include "files/xml_document.h"
#include "store/value_rules.h"

namespace rodent {
namespace {

// Decimal attribute: 0 for missing or non-numeric text.
int Decimal(std::u16string_view text) {
  // ParseDecimal yields a long long, so the value is clamped rather than narrowed: "99999999999"
  // gives INT_MAX instead of a wrapped number.
  const long long v = ParseDecimal(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// A switch is on only when it reads as 1.
bool IsOn(std::u16string_view text) { return Decimal(text) == 1; }

// -1 marks a non-hex character, which is where HexPrefix stops.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Hexadecimal digits up to the first other character; none gives 0.
int HexPrefix(std::u16string_view text) {
  // No limit on the digit count here; ColorFromText only passes one or two characters. "8z" gives
  // 8 and "FF" gives 255.
  int v = 0;
  for (char16_t c : text) {
    const int d = HexDigit(c);
    if (d < 0) break;
    v = v * 16 + d;
  }
  return v;
}

// Text before the first '#' and after it; without '#' the first part is empty.
std::pair<std::u16string_view, std::u16string_view> SplitAtHash(std::u16string_view text) {
  const size_t at = text.find(u'#');
  // "12#30" gives ("12", "30"), but "5" gives ("", "5"), so a text without '#' lands in the second
  // part.
  if (at == std::u16string_view::npos) return {std::u16string_view(), text};
  return {text.substr(0, at), text.substr(at + 1)};
}

// Numbered(u"light_", 3) gives "light_3" and Numbered(u"dpi_group", 0) gives "dpi_group0".
std::u16string Numbered(std::u16string_view prefix, int n) {
  return std::u16string(prefix) + ToU16(n);
}

// Reads the <key> under the cursor and appends to both lists at once, so buttons[i] and
// default_keys[i] always describe the same button.
void ReadKey(const XmlDocument& doc, DeviceDescription& description) {
  DeviceButton button;
  button.name_text = Decimal(doc.Attribute(u"name"));
  button.name = LanText(TextId{button.name_text});
  button.key_code = Decimal(doc.Attribute(u"key_value"));
  button.direction = Decimal(doc.Attribute(u"direction"));
  const LabelLine line = ParseLabelLine(doc.Attribute(u"rect"));
  button.left_x = line.left_x;
  button.right_x = line.right_x;
  button.y = line.y;
  // A missing or non-numeric dashed attribute reads as 0, giving a solid line; any other number
  // gives a dashed one.
  button.solid = Decimal(doc.Attribute(u"dashed")) == 0;
  button.func_text = Decimal(doc.Attribute(u"func_desc"));
  button.func_name = LanText(TextId{button.func_text});
  description.buttons.push_back(std::move(button));

  KeyAssignment key;
  key.key_code = Decimal(doc.Attribute(u"key_value"));
  // The factory layout maps each button to its own code.
  key.layout_value = key.key_code;
  // Kept as raw attribute text (the text number), while the button's name above is resolved
  // through LanText.
  key.layout_desc = doc.Attribute(u"name");
  key.macro_type = Decimal(doc.Attribute(u"func_type"));
  key.macro_value = Decimal(doc.Attribute(u"func_value"));
  key.macro_desc = doc.Attribute(u"func_desc");
  description.default_keys.push_back(std::move(key));
}

}  // namespace

bool IsPlainDeviceAttr(std::u16string_view device_attr) {
  // Empty, "." and ".." are rejected before the character scan.
  if (device_attr.empty() || device_attr == u"." || device_attr == u"..") return false;
  for (char16_t c : device_attr) {
    // A separator would add path components under the device folder or leave it, and a NUL would
    // end the name early in system calls.
    if (c == u'/' || c == u'\\' || c == 0) return false;
  }
  return true;
}

std::filesystem::path DescriptionFile(const std::filesystem::path& program_folder,
                                      std::u16string_view device_attr) {
  // An unknown model leaves device_attr empty, which is rejected here too, so it also gives an
  // empty path.
  if (!IsPlainDeviceAttr(device_attr)) return {};  // never a file outside the device folder
  return program_folder / "device" / (ToUtf8(device_attr) + ".xml");
}

// Linear search where the first match wins, so a later model with a duplicate type is never found.
const DeviceModelEntry* FindModelByType(const std::vector<DeviceModelEntry>& models,
                                        int device_type) {
  for (const DeviceModelEntry& m : models) {
    if (m.device_type == device_type) return &m;
  }
  return nullptr;
}

DescriptionLoad LoadDeviceDescription(const std::vector<DeviceModelEntry>& models,
                                      int device_type,
                                      const std::filesystem::path& program_folder,
                                      const std::filesystem::path& data_folder, SettingsDb& db,
                                      DeviceDescription& description) {
  DescriptionLoad result;
  const DeviceModelEntry* model = FindModelByType(models, device_type);
  // An unknown type clears the name and attribute but leaves every other field of the previous
  // model in place.
  description.model_name = model ? model->name : std::u16string();
  description.device_attr = model ? model->device_attr : std::u16string();
  const std::filesystem::path file = DescriptionFile(program_folder, description.device_attr);

  // The settings file follows the selected model (one switch under the store's lock).
  result.database = db.OpenForDevice(data_folder, description.device_attr);
  if (result.database) {
    result.current_profile = db.EnsureProfiles(
        [&](int profile) { ApplyDeviceDefaults(file, db, profile, DefaultsScope::kFull); });
  }

  XmlDocument doc;
  // file_loaded stays false; the description keeps the earlier model's data apart from name and
  // device_attr.
  if (!doc.LoadFile(file.string())) return result;
  result.file_loaded = true;
  // From here FindNext searches the children of <mouse> in document order.
  if (!doc.FindNext(u"mouse") || !doc.EnterElement()) {
    LogWarn(file.string() + ": no <mouse> element; the model's pages stay as they were");
    return result;
  }
  // Elements are found in document order: one that is missing (or out of
  // order) leaves its part of the description at its default.
  auto missing = [&](const char* element) { LogWarn(file.string() + ": element <" + element + "> not found"); };

  if (doc.FindNext(u"image_file")) {
    // An empty mouse_img still gives the bare "device/" prefix.
    description.mouse_picture = u"device/" + doc.Attribute(u"mouse_img");
  }
  if (doc.FindNext(u"menu")) description.has_lighting = IsOn(doc.Attribute(u"light"));
  if (doc.FindNext(u"custom")) {
    description.show_dpitips = IsOn(doc.Attribute(u"show_dpitips"));
    description.show_savetips = IsOn(doc.Attribute(u"show_savetips"));
    description.show_lod = IsOn(doc.Attribute(u"show_lod"));
    description.show_sensor = IsOn(doc.Attribute(u"show_sensor"));
    description.show_respondtime = IsOn(doc.Attribute(u"show_respondtime"));
  }
  if (doc.FindNext(u"firmware")) description.firmware_url = doc.Attribute(u"url");
  if (!doc.FindNext(u"mouse_key")) {
    missing("mouse_key");
  } else {
    // Lists are cleared only when <mouse_key> exists, so a file without it keeps the previous
    // model's buttons, while an empty <mouse_key> leaves both lists empty.
    description.buttons.clear();
    description.default_keys.clear();
    if (doc.EnterElement()) {
      while (doc.FindNext(u"key")) ReadKey(doc, description);
      // Leaving returns the cursor to the <mouse_key> level so that <mouse_info> is looked for
      // among its later siblings.
      doc.LeaveElement();
    }
  }
  // Short-circuits: a <mouse_info> without <light_info> also logs the warning. light_modes is not
  // reset, so a mode the file does not list keeps the previous model's value.
  if (doc.FindNext(u"mouse_info") && doc.EnterElement() && doc.FindNext(u"light_info") &&
      doc.EnterElement()) {
    for (int n = 1; n <= 6; ++n) {
      // Modes are looked for in 1..6 order; a light_2 placed after light_3 in the file is not
      // found.
      if (doc.FindNext(Numbered(u"light_", n))) {
        description.light_modes[n - 1] = IsOn(doc.Attribute(u"enable"));
      }
    }
  } else {
    missing("mouse_info/light_info");
  }
  return result;
}

// False only when the file cannot be loaded; a file without mouse/mouse_info returns true with
// nothing written.
bool ApplyDeviceDefaults(const std::filesystem::path& description_file, SettingsDb& db,
                         int profile, DefaultsScope scope, std::vector<std::string>* refused) {
  XmlDocument doc;
  if (!doc.LoadFile(description_file.string())) return false;
  if (!doc.FindNext(u"mouse") || !doc.EnterElement() || !doc.FindNext(u"mouse_info") ||
      !doc.EnterElement()) {
    return true;  // nothing to apply
  }
  // The mouse is not known yet: a value that no mouse of the family could take
  // is not stored, and the profile keeps what it had.
  ValueContext context;
  // Writes the normalised check.value rather than the raw text. `context` is captured by
  // reference, so the stage count set further down affects every later check.
  auto store = [&](std::u16string_view key, std::u16string_view element, std::u16string_view attribute) {
    const std::u16string text = doc.Attribute(attribute);
    const ValueCheck check = CheckConfigValue(key, text, context, RuleMode::kStrict);
    if (check.accepted) {
      db.SetConfigValue(profile, key, check.value);
      return;
    }
    std::u16string kept;
    db.GetConfigValue(profile, key, kept);
    // Gives a line of the form "m.xml: dpi_info dpi_count \"99\" <reason>; dpi_count keeps 4".
    const std::string line = description_file.filename().string() + ": " + ToUtf8(element) + " " +
                             ToUtf8(attribute) + " \"" + ToUtf8(text) + "\" " + check.reason + "; " +
                             ToUtf8(key) + " keeps " + ToUtf8(kept);
    std::fprintf(stderr, "rodent: device description %s\n", line.c_str());
    if (refused) refused->push_back(line);
  };
  if (doc.FindNext(u"dpi_info")) {
    store(u"dpi_count", u"dpi_info", u"dpi_count");
    // dpi_flag is taken from the same dpi_count attribute.
    store(u"dpi_flag", u"dpi_info", u"dpi_count");
    std::u16string count;
    // The count is read back from the profile, so a refused attribute leaves the context with the
    // count the profile kept.
    db.GetConfigValue(profile, u"dpi_count", count);
    context.dpi_count = Decimal(count);
    // Checked only after context.dpi_count is set, so the index is judged against the count.
    store(u"dpi_index", u"dpi_info", u"default_dpi");
    if (doc.EnterElement()) {
      for (int n = 1; n <= 6; ++n) {
        const std::u16string element = Numbered(u"dpi_", n);
        if (!doc.FindNext(element)) continue;
        // Stage numbers are one-based in the file and zero-based in the keys: dpi_1 fills
        // dpi_group0_value and dpi_group0_rgb.
        const std::u16string group = Numbered(u"dpi_group", n - 1);
        store(group + u"_value", element, u"value");
        // The colour is written as "#RRGGBB"; any text converts to some colour.
        db.SetConfigValue(profile, group + u"_rgb", ToU16(ColorFromText(doc.Attribute(u"color"))));
      }
      // Leaving lets the items below be found as siblings of <dpi_info>.
      doc.LeaveElement();
    }
    // The active stage stays inside the stage count.
    std::u16string index;
    db.GetConfigValue(profile, u"dpi_index", index);
    // With a count of 4, an index of 5 becomes 3 and an index of -1 becomes 0; a count outside the
    // allowed range is first clamped into it.
    const int stages = std::clamp(context.dpi_count, kMinDpiStages, kMaxDpiStages);
    if (Decimal(index) >= stages || Decimal(index) < 0) {
      db.SetConfigValue(profile, u"dpi_index", ToU16(Decimal(index) < 0 ? 0 : stages - 1));
    }
  }
  // kDpiOnly stops after the DPI stages.
  if (scope != DefaultsScope::kFull) return true;
  struct Item {
    const char16_t* element;
    const char16_t* attribute;
    const char16_t* key;
  };
  // Element, attribute and key do not always share a name: <lod> fills liftoff_height and
  // <report_rate> is read from default_value.
  static constexpr Item kItems[] = {
      {u"report_rate", u"default_value", u"report_rate"},
      {u"sleep_light", u"value", u"sleep_light"},
      {u"move_wakeup", u"value", u"move_wakeup"},
      {u"move_closelight", u"value", u"move_closelight"},
      {u"lod", u"value", u"liftoff_height"},
      {u"button_respondtime", u"value", u"button_respondtime"},
  };
  for (const Item& item : kItems) {
    // Read in table order; an element that is missing or placed before the cursor is skipped and
    // its key keeps its value.
    if (doc.FindNext(item.element)) store(item.key, item.element, item.attribute);
  }
  return true;
}

bool ApplyDeviceDefaults(const std::vector<DeviceModelEntry>& models, int device_type,
                         const std::filesystem::path& program_folder, SettingsDb& db,
                         int profile, DefaultsScope scope, std::vector<std::string>* refused) {
  const DeviceModelEntry* model = FindModelByType(models, device_type);
  const std::u16string attr = model ? model->device_attr : std::u16string();
  // An unknown type gives an empty path, which is handed on unchanged.
  return ApplyDeviceDefaults(DescriptionFile(program_folder, attr), db, profile, scope, refused);
}

bool ReadDefaultReportRate(const std::filesystem::path& description_file, int& value) {
  // Zeroed first, so every false return leaves 0.
  value = 0;
  XmlDocument doc;
  if (!doc.LoadFile(description_file.string())) return false;
  if (!doc.FindNext(u"mouse") || !doc.EnterElement() || !doc.FindNext(u"mouse_info") ||
      !doc.EnterElement() || !doc.FindNext(u"report_rate")) {
    return false;
  }
  // Only a code that some mouse of the family takes.
  const ValueCheck check = CheckConfigValue(u"report_rate", doc.Attribute(u"default_value"), ValueContext{});
  // A refused code reads as no default, not as a clamped one.
  if (!check.accepted) return false;
  value = Decimal(check.value);
  return true;
}

int ColorFromText(std::u16string_view text) {
  // The first character is dropped unchecked, whatever it is.
  if (text.empty()) return 0;
  const std::u16string_view rest = text.substr(1);
  const size_t n = rest.size();
  // "#FFFFFFFF" (rest of 8) gives 0.
  if (n < 3 || n > 6) return 0;
  const int red = HexPrefix(rest.substr(0, 2));
  // "#F80": rest of 3, red F8 = 248, green "0" = 0, no blue, result 248.
  const int green = HexPrefix(rest.substr(2, n == 3 ? 1 : 2));
  int blue = 0;
  if (n == 5) blue = HexPrefix(rest.substr(4, 1));
  // "#12345": red 0x12 = 18, green 0x34 = 52, blue "5" = 5, result 18 + 13312 + 327680 = 341010.
  if (n == 6) blue = HexPrefix(rest.substr(4, 2));
  return red + 256 * green + 65536 * blue;
}

LabelLine ParseLabelLine(std::u16string_view rect) {
  // "10#200#45" gives (10, 200, 45); "200#45" gives left 200, then "45" has no '#', so right is 0
  // and y is 45.
  const auto [left, rest] = SplitAtHash(rect);
  const auto [right, y] = SplitAtHash(rest);
  return LabelLine{Decimal(left), Decimal(right), Decimal(y)};
}

ButtonListRect ButtonListPlacement(double scale, int key_count) {
  // Truncates toward zero: at scale 1.5, scaled(15) is 22.
  auto scaled = [scale](int v) { return static_cast<int>(v * scale); };
  ButtonListRect r;
  // The base offsets stay unscaled and only the margins grow. At scale 1.0 with 4 keys: left 255,
  // top 170, right 465, bottom 170 + 45 * 4 + 210 = 560; at 1.5: left 267, top 215, right 582,
  // bottom 215 + 60 * 4 + 215 = 670.
  r.left = 230 + scaled(15) + scaled(10);
  r.top = 80 + scaled(50) + scaled(40);
  r.right = 230 + scaled(15) + scaled(220);
  r.bottom = r.top + (15 + scaled(30)) * key_count + 200 + scaled(10);
  return r;
}

}  // namespace rodent
