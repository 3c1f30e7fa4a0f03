#pragma once
// Layout of a settings database file and the default rows of a new profile.
// The tables are created once, when the file is made, and never altered; a
// file made before an index was added gets it when it is next opened.
#include "common/texts.h"
#include <array>
#include <string>

namespace rodent {

// The 16 creation statements, tables and their indexes, in creation order.
const std::array<const char*, 16>& SchemaStatements();

// Counts how many of the 16 tables and indexes exist in a file (one row, one column).
extern const char* const kSchemaObjectCountSql;

// One default t_configdata row.
struct DefaultConfigRow {
  const char* key;
  const char* value;
};

// The 40 rows every new profile receives, in insertion order.  This is also
// the complete list of keys that can hold a value.
const std::array<DefaultConfigRow, 40>& DefaultConfigRows();

// The key of DPI stage `stage` (0..6): "dpi_group<stage>" + `suffix`
// ("_value" for its DPI, "_rgb" for its colour).
std::u16string DpiStageKey(int stage, const char16_t* suffix);

// Language text of the default profile names ("<text 61> 1" .. "<text 61> 4").
inline constexpr TextId kProfileNameText = text::kProfile;
inline constexpr int kDefaultProfileCount = 4;
// The word of the default profile names when no language text is installed
// (a program without language files), so that a name is never just " 1".
inline constexpr char16_t kProfileFallbackWord[] = u"Profile";
// "<text 61> <n>", or "Profile <n>" without a language text.
std::u16string DefaultProfileName(int n);

}  // namespace rodent
