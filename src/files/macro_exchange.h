#pragma once
// Macro exchange files, in two layouts (UTF-8 without byte-order mark, CR LF
// line ends, no indentation, numbers in decimal, attributes in this order):
//
// One macro:                         All macros:
//   <?xml version="1.0" encoding="UTF-8"?>   <?xml version="1.0" encoding="UTF-8"?>
//   <macro>                            <macro>
//   <macroinfo HEADER/>                <macro_item HEADER>     (one per macro)
//   <macroitems>                       <record_item>          (only with events)
//   <item EVENT/>                      <item EVENT/>
//   </macroitems>                      </record_item>
//   </macro>                           </macro_item>
//                                      </macro>
// HEADER: macro_name macro_type play_times delay_type delay_time
// EVENT:  desc index type value timestamp   (in record_index order)
//
// Imports are bounded and all-or-nothing. A real macro holds at most a few
// hundred events (the recorder stops at 30, the editor at 200 items, the
// mouse takes 101), so a file is refused before anything is stored when it is
// larger than kMaxMacroFileBytes, holds more than kMaxImportMacros macros,
// more than kMaxEventsPerMacro events in one macro or more than
// kMaxImportEvents events in all. Every macro and event of a file is stored in
// one transaction: a malformed file, or a failure halfway, stores nothing.
//
// A file is untrusted: only what the macro page could have stored is taken,
// by the page's own value rules (store/value_rules.h). A header value it does
// not offer (a play mode of 2147483647, a count of 256) is skipped and the
// macro keeps a new macro's value; a refused name (empty, too long, control or
// bidirectional formatting characters) gives it a new name ("Custom N"); an
// event of an unknown type or value (a delay of -1 ms, button 257) is skipped.
// Events get the editor's own text and are numbered in the file's order of
// indexes. A macro with neither a usable name nor a usable event is not
// imported, and a file of which nothing is usable changes nothing.
#include <filesystem>
#include <string>
#include <vector>

#include "store/settings_db.h"

namespace rodent {

class XmlDocument;

inline constexpr std::uintmax_t kMaxMacroFileBytes = 8u * 1024u * 1024u;
inline constexpr int kMaxImportMacros = 1000;
inline constexpr int kMaxEventsPerMacro = 1000;
inline constexpr int kMaxImportEvents = 50000;

struct MacroExchangeResult {
  bool ok = false;
  std::string refused;         // why nothing was stored or written (English)
  std::vector<int> macro_ids;  // the new macros, in file order
  int skipped_events = 0;      // events of an unknown type or value
  int skipped_values = 0;      // header values and names the page does not offer
  int skipped_macros = 0;      // macros with nothing usable
  // One line per skipped thing (at most 50), for logs and rodentctl.
  std::vector<std::string> notes;

  int skipped() const { return skipped_events + skipped_values + skipped_macros; }

  explicit operator bool() const { return ok; }
};

// The single-macro document of `macro_id` (its header and events from the database).
bool BuildMacroDocument(SettingsDb& db, int macro_id, XmlDocument& doc);
// The all-macros document, macros in database order.
bool BuildAllMacrosDocument(SettingsDb& db, XmlDocument& doc);

MacroExchangeResult ExportMacro(SettingsDb& db, int macro_id, const std::filesystem::path& file);
MacroExchangeResult ExportAllMacros(SettingsDb& db, const std::filesystem::path& file);

// The single-macro layout: one new macro from "macroinfo" (a new macro's
// name and numbers when the file has none) with the events of "macroitems";
// nothing when it has neither a name nor an event to keep.
MacroExchangeResult ImportMacro(SettingsDb& db, const std::filesystem::path& file);
// The all-macros layout: one new macro per "macro_item" (none for a
// single-macro file).
MacroExchangeResult ImportMacros(SettingsDb& db, const std::filesystem::path& file);
// Either layout, told apart by its first child ("macroinfo" or "macro_item").
MacroExchangeResult ImportMacroFile(SettingsDb& db, const std::filesystem::path& file);

}  // namespace rodent
