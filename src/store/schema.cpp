/*
 * Defines the fixed layout of a settings file and the values a new profile starts with.
 * SchemaStatements gives the table and index statements, and kSchemaObjectCountSql counts the same
 * object names in sqlite_master. A count equal to the array's size therefore means a file's layout
 * is complete. DefaultConfigRows supplies the key/value rows written for each new profile. The two
 * string helpers build the DPI stage keys and the default profile names.
 */
#include "store/schema.h"

#include "common/text.h"
#include "common/texts.h"

namespace rodent {

// The array is a function-local static, built on first use, so callers in other translation units
// cannot reach it before it is initialized.
const std::array<const char*, 16>& SchemaStatements() {
  // Every statement uses IF NOT EXISTS, so CompleteSchemaLocked can run the whole list again on a
  // file that has only some of these objects.
  static const std::array<const char*, 16> kStatements = {
      "CREATE TABLE IF NOT EXISTS t_configdata("
      "config_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, key TEXT, value TEXT)",

      "CREATE TABLE IF NOT EXISTS t_profile_data("
      "profile INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, status INTEGER, app TEXT, "
      "type INTEGER)",
      "CREATE INDEX IF NOT EXISTS profileindex ON t_profile_data(profile)",

      "CREATE TABLE IF NOT EXISTS t_key_macro_data("
      "key_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, fn_layer INTEGER, "
      "key_code INTEGER, layout_value INTEGER, layout_desc TEXT, macro_type INTEGER, "
      "macro_value INTEGER, macro_value2 INTEGER, macro_value3 INTEGER, macro_desc TEXT)",
      "CREATE INDEX IF NOT EXISTS keyindex ON t_key_macro_data(key_id)",

      "CREATE TABLE IF NOT EXISTS t_key_otherdata("
      "macro_value INTEGER PRIMARY KEY AUTOINCREMENT, macro_desc TEXT, param TEXT, "
      "type INTEGER)",
      "CREATE INDEX IF NOT EXISTS otheridindex ON t_key_otherdata(macro_value)",

      "CREATE TABLE IF NOT EXISTS t_macro_data("
      "macro_id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, play_type INTEGER, "
      "play_times INTEGER, delay_type INTEGER, delay_time INTEGER)",
      "CREATE INDEX IF NOT EXISTS macroidindex ON t_macro_data(macro_id)",

      "CREATE TABLE IF NOT EXISTS t_macrorecord("
      "record_id INTEGER PRIMARY KEY AUTOINCREMENT, macro_id INTEGER, type INTEGER, "
      "record_index INTEGER, desc TEXT, value INTEGER, delay_time INTEGER)",
      "CREATE INDEX IF NOT EXISTS macrorecordindex ON t_macrorecord(record_id)",

      "CREATE TABLE IF NOT EXISTS t_light_data("
      "light_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, name TEXT, mode INTEGER, "
      "brightness INTEGER, speed INTEGER, direction INTEGER, colorful INTEGER, "
      "colorindex INTEGER, color_value1 INTEGER, color_value2 INTEGER, color_value3 INTEGER, "
      "color_value4 INTEGER, color_value5 INTEGER, color_value6 INTEGER, "
      "color_value7 INTEGER, config_func INTEGER, reserved INTEGER, status INTEGER)",
      "CREATE INDEX IF NOT EXISTS lightindex ON t_light_data(light_id)",

      "CREATE TABLE IF NOT EXISTS t_key_light_data("
      "keylight_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, light_id INTEGER, "
      "key_code INTEGER, key_rgb INTEGER)",
      "CREATE INDEX IF NOT EXISTS keylightindex ON t_key_light_data(keylight_id)",

      // A macro's events are read, replaced and deleted by macro: without this
      // every such operation reads the events of all macros.
      "CREATE INDEX IF NOT EXISTS macroeventindex ON t_macrorecord(macro_id, record_index)",
  };
  return kStatements;
}

// The name list must match the objects created by SchemaStatements one for one. Callers compare
// the count with SchemaStatements().size(), so a name added to only one of the two lists makes
// every file look incomplete, or complete too early.
const char* const kSchemaObjectCountSql =
    "SELECT count(*) FROM sqlite_master WHERE name IN ("
    "'t_configdata', 't_profile_data', 'profileindex', 't_key_macro_data', 'keyindex', "
    "'t_key_otherdata', 'otheridindex', 't_macro_data', 'macroidindex', 't_macrorecord', "
    "'macrorecordindex', 't_light_data', 'lightindex', 't_key_light_data', 'keylightindex', "
    "'macroeventindex')";

// Values are kept as text to match the TEXT type of t_configdata.value; the integers are written
// as decimal digits.
const std::array<DefaultConfigRow, 40>& DefaultConfigRows() {
  // Colours are Windows colour values: red in the lowest byte.
  static const std::array<DefaultConfigRow, 40> kRows = {{
      {"version", "1.0.1"},
      {"lightmode", "3"},
      {"sleep_light", "1"},
      {"move_wakeup", "1"},
      {"move_closelight", "1"},
      {"report_rate", "2"},
      {"report_rate_wireless", "1"},
      {"report_count", "4"},
      {"report_flag", "127"},
      {"button_respondtime", "8"},
      {"sensor_flag", "53"},
      {"liftoff_height", "1"},
      {"scroll_flag", "1"},
      {"e-sports_flag", "0"},
      {"leftbtn_lock", "1"},
      {"dpi_flag", "6"},
      {"dpi_index", "1"},
      {"dpi_count", "6"},
      {"dpi_group0_value", "800"},
      {"dpi_group1_value", "1600"},
      {"dpi_group2_value", "2400"},
      {"dpi_group3_value", "3200"},
      {"dpi_group4_value", "6400"},
      {"dpi_group5_value", "26000"},
      {"dpi_group6_value", "26000"},
      {"dpi_group7_value", "0"},
      {"dpi_group0_rgb", "255"},       // red
      {"dpi_group1_rgb", "16711680"},  // blue
      {"dpi_group2_rgb", "65280"},     // green
      {"dpi_group3_rgb", "65535"},     // yellow
      {"dpi_group4_rgb", "16711935"},  // magenta
      {"dpi_group5_rgb", "16776960"},  // cyan
      {"dpi_group6_rgb", "16712191"},
      {"dpi_group7_rgb", "16777215"},  // white
      {"dpi_group8_rgb", "2139135"},   // orange
      {"mouse_speed", "10"},
      {"mouse_sensitivity", "1"},
      {"wheel_scrollflag", "0"},
      {"wheel_scrolllines", "3"},
      {"doubleclick_time", "550"},
  }};
  return kRows;
}

// The key is built by concatenation, so stage 3 with u"_value" gives u"dpi_group3_value". The
// stage number is used as given.
std::u16string DpiStageKey(int stage, const char16_t* suffix) {
  return u"dpi_group" + ToU16(stage) + suffix;
}

// An empty language text falls back to kProfileFallbackWord, and n follows after one space.
// Without a language text, n = 2 gives u"Profile 2".
std::u16string DefaultProfileName(int n) {
  std::u16string word = LanText(kProfileNameText);
  if (word.empty()) word = kProfileFallbackWord;
  return word + u" " + ToU16(n);
}

}  // namespace rodent
