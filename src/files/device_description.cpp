#include "files/device_description.h"

#include <climits>
#include <utility>

#include "common/log.h"
#include "common/text.h"
#include "common/texts.h"
#include "files/xml_document.h"

namespace rodent {
namespace {

// Decimal attribute: 0 for missing or non-numeric text.
int Decimal(std::u16string_view text) {
  const long long v = ParseDecimal(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// A switch is on only when it reads as 1.
bool IsOn(std::u16string_view text) { return Decimal(text) == 1; }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Hexadecimal digits up to the first other character; none gives 0.
int HexPrefix(std::u16string_view text) {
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
  if (at == std::u16string_view::npos) return {std::u16string_view(), text};
  return {text.substr(0, at), text.substr(at + 1)};
}

std::u16string Numbered(std::u16string_view prefix, int n) {
  return std::u16string(prefix) + ToU16(n);
}

void ReadKey(const XmlDocument& doc, DeviceDescription& description) {
  DeviceButton button;
  button.name_text = Decimal(doc.Attribute(u"name"));
  button.name = LanText(button.name_text);
  button.key_code = Decimal(doc.Attribute(u"key_value"));
  button.direction = Decimal(doc.Attribute(u"direction"));
  const LabelLine line = ParseLabelLine(doc.Attribute(u"rect"));
  button.left_x = line.left_x;
  button.right_x = line.right_x;
  button.y = line.y;
  button.solid = Decimal(doc.Attribute(u"dashed")) == 0;
  button.func_text = Decimal(doc.Attribute(u"func_desc"));
  button.func_name = LanText(button.func_text);
  description.buttons.push_back(std::move(button));

  KeyAssignment key;
  key.key_code = Decimal(doc.Attribute(u"key_value"));
  key.layout_value = key.key_code;
  key.layout_desc = doc.Attribute(u"name");
  key.macro_type = Decimal(doc.Attribute(u"func_type"));
  key.macro_value = Decimal(doc.Attribute(u"func_value"));
  key.macro_desc = doc.Attribute(u"func_desc");
  description.default_keys.push_back(std::move(key));
}

}  // namespace

std::filesystem::path DescriptionFile(const std::filesystem::path& program_folder,
                                      std::u16string_view device_attr) {
  return program_folder / "device" / (ToUtf8(device_attr) + ".xml");
}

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
  if (!doc.LoadFile(file.string())) return result;
  result.file_loaded = true;
  if (!doc.FindNext(u"mouse") || !doc.EnterElement()) {
    LogWarn(file.string() + ": no <mouse> element; the model's pages stay as they were");
    return result;
  }
  // Elements are found in document order: one that is missing (or out of
  // order) leaves its part of the description at its default.
  auto missing = [&](const char* element) { LogWarn(file.string() + ": element <" + element + "> not found"); };

  if (doc.FindNext(u"image_file")) {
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
    description.buttons.clear();
    description.default_keys.clear();
    if (doc.EnterElement()) {
      while (doc.FindNext(u"key")) ReadKey(doc, description);
      doc.LeaveElement();
    }
  }
  if (doc.FindNext(u"mouse_info") && doc.EnterElement() && doc.FindNext(u"light_info") &&
      doc.EnterElement()) {
    for (int n = 1; n <= 6; ++n) {
      if (doc.FindNext(Numbered(u"light_", n))) {
        description.light_modes[n - 1] = IsOn(doc.Attribute(u"enable"));
      }
    }
  } else {
    missing("mouse_info/light_info");
  }
  return result;
}

bool ApplyDeviceDefaults(const std::filesystem::path& description_file, SettingsDb& db,
                         int profile, DefaultsScope scope) {
  XmlDocument doc;
  if (!doc.LoadFile(description_file.string())) return false;
  if (!doc.FindNext(u"mouse") || !doc.EnterElement() || !doc.FindNext(u"mouse_info") ||
      !doc.EnterElement()) {
    return true;  // nothing to apply
  }
  auto store = [&](std::u16string_view key, int value) {
    db.SetConfigValue(profile, key, ToU16(value));
  };
  if (doc.FindNext(u"dpi_info")) {
    store(u"dpi_index", Decimal(doc.Attribute(u"default_dpi")));
    const int count = Decimal(doc.Attribute(u"dpi_count"));
    store(u"dpi_flag", count);
    store(u"dpi_count", count);
    if (doc.EnterElement()) {
      for (int n = 1; n <= 6; ++n) {
        if (!doc.FindNext(Numbered(u"dpi_", n))) continue;
        const std::u16string group = Numbered(u"dpi_group", n - 1);
        store(group + u"_value", Decimal(doc.Attribute(u"value")));
        store(group + u"_rgb", ColorFromText(doc.Attribute(u"color")));
      }
      doc.LeaveElement();
    }
  }
  if (scope != DefaultsScope::kFull) return true;
  struct Item {
    const char16_t* element;
    const char16_t* attribute;
    const char16_t* key;
  };
  static constexpr Item kItems[] = {
      {u"report_rate", u"default_value", u"report_rate"},
      {u"sleep_light", u"value", u"sleep_light"},
      {u"move_wakeup", u"value", u"move_wakeup"},
      {u"move_closelight", u"value", u"move_closelight"},
      {u"lod", u"value", u"liftoff_height"},
      {u"button_respondtime", u"value", u"button_respondtime"},
  };
  for (const Item& item : kItems) {
    if (doc.FindNext(item.element)) store(item.key, Decimal(doc.Attribute(item.attribute)));
  }
  return true;
}

bool ApplyDeviceDefaults(const std::vector<DeviceModelEntry>& models, int device_type,
                         const std::filesystem::path& program_folder, SettingsDb& db,
                         int profile, DefaultsScope scope) {
  const DeviceModelEntry* model = FindModelByType(models, device_type);
  const std::u16string attr = model ? model->device_attr : std::u16string();
  return ApplyDeviceDefaults(DescriptionFile(program_folder, attr), db, profile, scope);
}

bool ReadDefaultReportRate(const std::filesystem::path& description_file, int& value) {
  value = 0;
  XmlDocument doc;
  if (!doc.LoadFile(description_file.string())) return false;
  if (!doc.FindNext(u"mouse") || !doc.EnterElement() || !doc.FindNext(u"mouse_info") ||
      !doc.EnterElement() || !doc.FindNext(u"report_rate")) {
    return false;
  }
  value = Decimal(doc.Attribute(u"default_value"));
  return true;
}

int ColorFromText(std::u16string_view text) {
  if (text.empty()) return 0;
  const std::u16string_view rest = text.substr(1);
  const size_t n = rest.size();
  if (n < 3 || n > 6) return 0;
  const int red = HexPrefix(rest.substr(0, 2));
  const int green = HexPrefix(rest.substr(2, n == 3 ? 1 : 2));
  int blue = 0;
  if (n == 5) blue = HexPrefix(rest.substr(4, 1));
  if (n == 6) blue = HexPrefix(rest.substr(4, 2));
  return red + 256 * green + 65536 * blue;
}

LabelLine ParseLabelLine(std::u16string_view rect) {
  const auto [left, rest] = SplitAtHash(rect);
  const auto [right, y] = SplitAtHash(rest);
  return LabelLine{Decimal(left), Decimal(right), Decimal(y)};
}

ButtonListRect ButtonListPlacement(double scale, int key_count) {
  auto scaled = [scale](int v) { return static_cast<int>(v * scale); };
  ButtonListRect r;
  r.left = 230 + scaled(15) + scaled(10);
  r.top = 80 + scaled(50) + scaled(40);
  r.right = 230 + scaled(15) + scaled(220);
  r.bottom = r.top + (15 + scaled(30)) * key_count + 200 + scaled(10);
  return r;
}

}  // namespace rodent
