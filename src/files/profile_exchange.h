#pragma once
// Profile exchange files: one profile's button assignments, lighting, DPI
// stages and performance settings as XML, for keeping and sharing setups.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <profile>
//   <profileinfo name="...">
//   <keyitems>                       (an empty-element tag without assignments)
//   <item key_code macro_type macro_value macro_value2 macro_value3 macro_desc/>
//   </keyitems>
//   <Lightitems lightmode>           (only for models with lighting)
//   <item light_mode brightness speed direction colorful colorindex color_value1..7/>
//   </Lightitems>
//   <Mouse_DPI dpi_flag dpi_index dpi_count>
//   <DPI1 value color/> .. <DPI6 .../>
//   </Mouse_DPI>
//   <Mouse>
//   <button_respondtime value/> <report_rate/> <sensor_flag/> <liftoff_height/>
//   <scroll_flag/> <e-sports_flag/> <sleep_light/> <move_wakeup/> <move_closelight/>
//   </Mouse>
//   </profileinfo>
//   </profile>
// UTF-8 without byte-order mark, CR LF line ends, no indentation, numbers in
// decimal, attributes in the order shown. A configuration value without a row
// is written as an empty attribute value.
//
// An imported file is untrusted: the import overwrites the profile in place
// but stores only values that the pages could have produced (value_rules.h).
// A value that is out of range or not a whole number is not stored, the
// profile keeps its current value, and the result counts it. A button
// assignment naming a macro that does not exist here, one for the first
// button (which keeps its click) and one for a button the model lacks
// (ValueContext::button_codes) are skipped the same way.
// Files over kMaxProfileFileBytes or with more than kMaxProfileItems items are
// refused before anything is stored, and the whole import is one transaction:
// a failure halfway leaves the profile as it was.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/settings_db.h"
#include "store/value_rules.h"

namespace rodent {

class XmlDocument;

// A real profile file is a few kilobytes (some twenty buttons, six lighting
// modes); these bounds are far above that.
inline constexpr std::uintmax_t kMaxProfileFileBytes = 1024 * 1024;
inline constexpr int kMaxProfileItems = 256;

struct ProfileExchangeResult {
  bool ok = false;
  // Why the file was refused or could not be written (English; empty when ok).
  std::string refused;
  // Imported values and items that were not stored.
  int skipped = 0;
  // One line per skipped value ("Mouse/report_rate: 99 is not a report rate
  // code of this mouse"), for logs and rodentctl.
  std::vector<std::string> notes;
  // The profile's name after an import.
  std::u16string name;

  explicit operator bool() const { return ok; }
};

// A stored profile name as the window shows it: a name beginning with one of
// the default prefixes ("Profile", "配置", "Configuración", "Configuration",
// "Конфигурация", "لتكوين", exactly, in that order) shows language text 61 in
// its place, one blank before the rest ("Profile 3" -> "<text 61> 3").
// `prefix_count` limits the prefixes looked at (the profile list uses the
// first two).
std::u16string ShownProfileName(std::u16string_view stored, int prefix_count = 6);

// The name an imported file gives the profile: the file name without ".xml"
// (any letter case), or without its last extension for other names.
std::u16string ProfileNameFromFile(const std::filesystem::path& file);

// Builds the exchange document of `profile` (every section read from that
// profile). `has_lighting`: the model has lighting (the lighting section is
// written only then).
bool BuildProfileDocument(SettingsDb& db, int profile, bool has_lighting, XmlDocument& doc);
ProfileExchangeResult ExportProfile(SettingsDb& db, int profile, bool has_lighting,
                                    const std::filesystem::path& file);

// Imports `file` into `profile`: renames it after the file, replaces its
// button assignments, and applies the lighting (only when `has_lighting`),
// DPI and performance sections that the file has. `context` carries the
// mouse's sensor code and rate class (unknown values accept what any mouse
// accepts). The caller queues the full write of the profile when ok.
ProfileExchangeResult ImportProfile(SettingsDb& db, int profile, const std::filesystem::path& file,
                                    bool has_lighting, const ValueContext& context);

}  // namespace rodent
