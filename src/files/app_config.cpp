/*
 * Turns the application configuration XML into AppConfig fields and answers model lookups from
 * them. Both readers walk the document with FindNext, EnterElement and LeaveElement, so each
 * search only moves forward through siblings. ReadDeviceConfig copies each mouse element's fields
 * into one entry per mode child. The numeric parsers saturate to the int range instead of
 * wrapping.
 */
#include "files/app_config.h"

#include <climits>

#include "common/text.h"
#include "files/xml_document.h"

namespace rodent {

int ParseInt(std::u16string_view text) {
  const long long v = ParseDecimal(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Example: " 0x1A2b" skips the blank and the prefix, then gives 1*4096 + 10*256 + 2*16 + 11 =
// 6699. A leading '-' ends the digits at once and gives 0.
int ParseHex(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  long long v = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v * 16 + d;
    // v is at most INT_MAX before each step, so v * 16 + 15 cannot overflow long long; saturation
    // happens on the digit that crosses the limit.
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(v);
}

std::string AppConfig::ConfigPath(const std::string& program_folder) {
  if (program_folder.empty()) return "config.xml";
  if (program_folder.back() == '/') return program_folder + "config.xml";
  return program_folder + "/config.xml";
}

bool AppConfig::ReadStartupConfig(const std::string& path) {
  // The set is cleared before loading, so a failed load leaves no languages. A file without a
  // usable config root returns true with nothing read.
  offered_languages.clear();
  XmlDocument doc;
  if (!doc.LoadFile(path)) return false;
  if (!doc.FindNext(u"config") || !doc.EnterElement()) return true;
  if (doc.FindNext(u"language.info")) {
    default_language = ParseInt(doc.Attribute(u"default_lan"));
    doc.EnterElement();
    while (doc.FindNext(u"lan")) offered_languages.insert(ParseInt(doc.Attribute(u"value")));
    doc.LeaveElement();
  }
  if (doc.FindNext(u"software")) product_name = doc.Attribute(u"caption");
  return true;
}

bool AppConfig::ReadDeviceConfig(const std::string& path, const std::u16string& picture_folder) {
  models.clear();
  connections.clear();
  device_records.clear();
  support_rows.clear();
  XmlDocument doc;
  if (!doc.LoadFile(path)) return false;
  if (!doc.FindNext(u"config") || !doc.EnterElement()) return true;

  if (doc.FindNext(u"device")) {
    doc.EnterElement();
    while (doc.FindNext(u"mouse")) {
      DeviceModelEntry model;
      model.name = doc.Attribute(u"name");
      model.device_type = ParseInt(doc.Attribute(u"device_type"));
      model.device_attr = doc.Attribute(u"device_attr");
      model.image = picture_folder + doc.Attribute(u"image");
      models.push_back(model);

      doc.EnterElement();
      while (doc.FindNext(u"mode")) {
        // Each connection starts as a copy of the model, so it carries the name, type, attribute
        // and image beside its own mode fields.
        DeviceModelEntry c = model;
        c.mode = ParseInt(doc.Attribute(u"value"));
        c.desc = doc.Attribute(u"desc");
        c.vid = ParseHex(doc.Attribute(u"vid"));
        c.pid = ParseHex(doc.Attribute(u"pid"));
        c.dev_id = doc.Attribute(u"dev_id");
        c.hid_interface = doc.Attribute(u"hid_interface");
        connections.push_back(c);
        device_records.push_back(c);
        support_rows.push_back({c.vid, c.pid, c.device_type, c.mode, c.dev_id});
      }
      doc.LeaveElement();
    }
    doc.LeaveElement();
  }

  if (doc.FindNext(u"software")) {
    version = doc.Attribute(u"version");
    doc.EnterElement();
    // Children are searched in this order, so a child placed before one read earlier is not found.
    if (doc.FindNext(u"website")) website_url = doc.Attribute(u"url");
    if (doc.FindNext(u"feedback")) feedback_url = doc.Attribute(u"url");
    if (doc.FindNext(u"qa")) qa_url = doc.Attribute(u"url");
    if (doc.FindNext(u"store")) store_url = doc.Attribute(u"url");
    if (doc.FindNext(u"upgrade")) upgrade_url = doc.Attribute(u"url");
    if (doc.FindNext(u"copyright")) copyright = doc.Attribute(u"info");
    doc.LeaveElement();
  }
  return true;
}

const DeviceModelEntry* AppConfig::FindModel(int device_type) const {
  for (const DeviceModelEntry& m : models) {
    if (m.device_type == device_type) return &m;
  }
  return nullptr;
}

// Example: rows with modes 0 and 0 give true, 0 and 1 give false, and a type with no rows gives
// false.
bool AppConfig::CableOnly(int device_type) const {
  bool any = false;
  for (const ConfigSupportRow& r : support_rows) {
    if (r.device_type != device_type) continue;
    if (r.mode == 1) return false;  // a receiver row (mode 0 is the cable)
    any = true;
  }
  return any;
}

}  // namespace rodent
