/*
 * Checks the configuration and each model's description file and returns the problems as texts; an
 * empty list means nothing was found. CheckDescriptionFile walks a description in the required
 * element order, testing the keys, the DPI stages, the report rate and the required settings.
 * CheckConfigData compares every connection row with the later ones and checks the upgrade address
 * and each model. For models that pass, it runs CheckDescriptionFile on
 * folder/device/<device_attr>.xml and returns those problems prefixed with the model name.
 */
#include "files/config_check.h"

#include <cstdio>
#include <set>
#include <utility>

#include "common/text.h"
#include "files/device_description.h"
#include "files/xml_document.h"

namespace rodent {
namespace {

// Masks the value to 24 bits and pads it to at least four uppercase digits, so 0xAB becomes "00AB"
// and PairText(0x1234, 0xAB) is "1234:00AB".
std::string Hex4(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v) & 0xFFFFFFu);
  return buf;
}

std::string PairText(int vid, int pid) { return Hex4(vid) + ":" + Hex4(pid); }

std::string Quoted(const std::u16string& s) {
  // Characters inside are not escaped, so a quote within the text appears as it is.
  std::string out(1, '"');
  out += ToUtf8(s);
  out += '"';
  return out;
}

// "#RRGGBB".
bool IsColourText(const std::u16string& s) {
  // The text must be exactly a '#' and six hex digits of either case: "#1a2B3c" passes and
  // "#1a2B3" fails.
  if (s.size() != 7 || s[0] != '#') return false;
  for (size_t i = 1; i < 7; ++i) {
    const char16_t c = s[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool IsHttpsText(const std::u16string& url) {
  std::u16string head = url.substr(0, 8);
  for (char16_t& c : head) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return head == u"https://" && url.size() > 8;
}

}  // namespace

std::vector<std::string> CheckDescriptionFile(const std::string& path) {
  std::vector<std::string> problems;
  XmlDocument doc;
  if (!doc.LoadFile(path)) {
    problems.push_back(path + ": cannot be read (" + doc.LastResult() + ")");
    return problems;
  }
  if (!doc.FindNext(u"mouse") || !doc.EnterElement()) {
    problems.push_back(path + ": no root element \"mouse\"");
    return problems;
  }
  // The reader finds elements in document order: a missing or misplaced one is lost.
  auto need = [&](const char16_t* name, const std::string& where) {
    if (doc.FindNext(name)) return true;
    problems.push_back(path + ": " + where + "\"" + ToUtf8(name) + "\" missing or out of order");
    return false;
  };
  // The results are not used, because only presence and order are checked here.
  need(u"image_file", "");
  need(u"menu", "");
  need(u"custom", "");
  // The firmware address is optional (Rodent ships none); one that is given is https.
  if (doc.FindNext(u"firmware")) {
    const std::u16string url = doc.Attribute(u"url");
    if (url.empty()) {
      problems.push_back(path + ": \"firmware\" has no url (leave the element out for none)");
    } else if (!IsHttpsText(url)) {
      problems.push_back(path + ": \"firmware\" url " + Quoted(url) + " is not https");
    }
  }
  if (need(u"mouse_key", "")) {
    doc.EnterElement();
    int keys = 0;
    std::set<long long> codes;
    while (doc.FindNext(u"key")) {
      ++keys;
      const std::u16string rect = doc.Attribute(u"rect");
      // A rect needs at least two '#': "10#40#25" passes and "10#40" is reported.
      const size_t first = rect.find(u'#');
      if (first == std::u16string::npos || rect.find(u'#', first + 1) == std::u16string::npos) {
        problems.push_back(path + ": key " + std::to_string(keys) + " has rect " + Quoted(rect) +
                           ", not \"left#right#y\"");
      }
      if (!doc.HasAttribute(u"key_value") || !doc.HasAttribute(u"name")) {
        problems.push_back(path + ": key " + std::to_string(keys) + " lacks name or key_value");
      }
      // Keys are compared by their parsed key_value, not by their text.
      if (!codes.insert(ParseDecimal(doc.Attribute(u"key_value"))).second) {
        problems.push_back(path + ": key_value " + ToUtf8(doc.Attribute(u"key_value")) + " used twice");
      }
    }
    if (keys == 0) problems.push_back(path + ": \"mouse_key\" has no key");
    doc.LeaveElement();
  }
  if (need(u"mouse_info", "")) {
    doc.EnterElement();
    if (need(u"light_info", "mouse_info/")) {
      doc.EnterElement();
      for (const char16_t* n : {u"light_1", u"light_2", u"light_3", u"light_4", u"light_5", u"light_6"}) {
        need(n, "light_info/");
      }
      doc.LeaveElement();
    }
    if (need(u"dpi_info", "mouse_info/")) {
      const long long count = ParseDecimal(doc.Attribute(u"dpi_count"));
      const long long current = ParseDecimal(doc.Attribute(u"default_dpi"));
      // default_dpi is a 0-based index, so with dpi_count 4 it must be 0..3.
      if (count < 1 || count > 6) problems.push_back(path + ": dpi_count must be 1..6");
      if (current < 0 || current >= count) problems.push_back(path + ": default_dpi must be below dpi_count");
      doc.EnterElement();
      const char16_t* stages[] = {u"dpi_1", u"dpi_2", u"dpi_3", u"dpi_4", u"dpi_5", u"dpi_6"};
      // All six stages are searched, but a missing one is reported only below dpi_count. So count
      // 4 without dpi_5 and dpi_6 passes, while stages present past the count are still checked.
      for (long long i = 0; i < 6; ++i) {
        if (!doc.FindNext(stages[i])) {
          if (i < count) problems.push_back(path + ": " + ToUtf8(stages[i]) + " missing or out of order");
          continue;
        }
        if (ParseDecimal(doc.Attribute(u"value")) <= 0) {
          problems.push_back(path + ": " + ToUtf8(stages[i]) + " has no DPI value");
        }
        if (!IsColourText(doc.Attribute(u"color"))) {
          problems.push_back(path + ": " + ToUtf8(stages[i]) + " colour is not #RRGGBB");
        }
      }
      doc.LeaveElement();
    }
    if (need(u"report_rate", "mouse_info/")) {
      const long long rate = ParseDecimal(doc.Attribute(u"default_value"));
      // The allowed codes are the powers of two from 1 to 64.
      if (rate != 1 && rate != 2 && rate != 4 && rate != 8 && rate != 16 && rate != 32 && rate != 64) {
        problems.push_back(path + ": report_rate default_value is not a rate code");
      }
    }
    for (const char16_t* n : {u"sleep_light", u"move_wakeup", u"move_closelight", u"lod", u"button_respondtime"}) {
      need(n, "mouse_info/");
    }
    doc.LeaveElement();
  }
  return problems;
}

std::vector<std::string> CheckConfigData(const AppConfig& config, const std::string& program_folder) {
  std::vector<std::string> problems;
  const auto& rows = config.connections;
  // Each row is compared only with later rows, so a clashing pair is reported once, from its
  // earlier row.
  for (size_t i = 0; i < rows.size(); ++i) {
    const DeviceModelEntry& a = rows[i];
    const std::string pair = PairText(a.vid, a.pid);
    if (a.mode != 0 && a.mode != 1) {
      problems.push_back("connection " + pair + " of " + Quoted(a.name) + " has mode " +
                         std::to_string(a.mode) + " (0 cable or 1 receiver)");
    }
    bool later_rows = false;
    for (size_t j = i + 1; j < rows.size(); ++j) {
      const DeviceModelEntry& b = rows[j];
      if (a.vid != b.vid || a.pid != b.pid) continue;
      later_rows = true;
      // The same vid:pid with the same device code is a plain duplicate; the same vid:pid with
      // different modes is reported separately below.
      if (a.dev_id == b.dev_id) {
        problems.push_back("connection " + pair + " with device code " + Quoted(a.dev_id) +
                           " is listed twice (" + Quoted(a.name) + ", " + Quoted(b.name) + ")");
      }
      if (a.mode != b.mode) {
        problems.push_back("connection " + pair + " is listed both as cable and as receiver");
      }
    }
    // This is checked only when later rows share the pair, so a short code on the last row of its
    // pair passes.
    if (a.dev_id.size() < 4 && later_rows) {
      problems.push_back("connection " + pair + " of " + Quoted(a.name) + " has the short device code " +
                         Quoted(a.dev_id) + " before other rows of its pair: every mouse of it would be type 101");
    }
  }

  // The update service address is optional (Rodent ships none); one that is given is https.
  if (!config.upgrade_url.empty() && !IsHttpsText(config.upgrade_url)) {
    problems.push_back("the upgrade url " + Quoted(config.upgrade_url) + " is not https");
  }

  // Collects the device types seen so far, to find two models with the same type; types 0 and 101
  // are rejected outright.
  std::set<int> types;
  std::string folder = program_folder;
  // An empty folder stays empty, so description files are then looked for under a relative
  // "device/".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (const DeviceModelEntry& m : config.models) {
    if (m.device_type == 0 || m.device_type == 101) {
      problems.push_back("model " + Quoted(m.name) + " has the reserved device type " +
                         std::to_string(m.device_type));
    }
    if (!types.insert(m.device_type).second) {
      problems.push_back("device type " + std::to_string(m.device_type) + " is used by two models");
    }
    bool has_rows = false;
    for (const DeviceModelEntry& c : rows) has_rows = has_rows || c.device_type == m.device_type;
    if (!has_rows) problems.push_back("model " + Quoted(m.name) + " has no connection (mode) rows");
    if (m.device_attr.empty()) {
      problems.push_back("model " + Quoted(m.name) + " has no device_attr");
      // Without a usable device_attr there is no file to check, so the model's description check
      // is skipped.
      continue;
    }
    if (!IsPlainDeviceAttr(m.device_attr)) {
      problems.push_back("model " + Quoted(m.name) + ": device_attr " + Quoted(m.device_attr) +
                         " is not a plain file name");
      continue;
    }
    for (const std::string& p : CheckDescriptionFile(folder + "device/" + ToUtf8(m.device_attr) + ".xml")) {
      problems.push_back("model " + Quoted(m.name) + ": " + p);
    }
  }
  return problems;
}

}  // namespace rodent
