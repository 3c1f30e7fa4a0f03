#pragma once
// The device description file of a mouse model ("<program folder>/device/
// <device_attr>.xml"): its picture, whether it has lighting, which options the
// pages show, where its firmware comes from, its buttons with their label
// lines and factory functions, its lighting modes, and its factory defaults
// for DPI stages, report rate and power options.
//
// Loading a description also switches the settings database to the model's
// file and prepares that file's profiles.  The result is plain data that the
// button page, the tabs and the DPI page read; loading replaces it element by
// element, so an element missing from the new file leaves what the previous
// model set.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/app_config.h"
#include "store/records.h"
#include "store/settings_db.h"

namespace rodent {

// One button of the model.  The picture draws its name on a label line from
// (left_x, y) to (right_x, y) on the side given by `direction`; the button
// list shows its name and the name of its factory function.
struct DeviceButton {
  int name_text = 0;  // language text number of the button's name
  std::u16string name;
  int key_code = 0;  // the button's code (key_code of its assignment row)
  int direction = 0;
  int left_x = 0;
  int right_x = 0;
  int y = 0;
  bool solid = true;  // false: a dashed label line
  int func_text = 0;  // language text number of the factory function's name
  std::u16string func_name;

  bool operator==(const DeviceButton&) const = default;
};

struct DeviceDescription {
  std::u16string model_name;
  std::u16string device_attr;
  // "device/<mouse_img>", resolved by the toolkit against the skin folder.
  std::u16string mouse_picture;
  bool has_lighting = false;  // the lighting tab is shown
  bool show_dpitips = false;  // a tip when the DPI stage changes
  bool show_savetips = false;  // the wait dialog while settings are saved
  bool show_lod = false;  // the lift-off option
  bool show_sensor = false;  // the sensor option
  bool show_respondtime = false;  // the button response time option
  std::u16string firmware_url;
  std::vector<DeviceButton> buttons;  // in the order the button list shows them
  // The factory assignment of each button, in the same order: key_code and
  // layout_value = the button code, layout_desc = its name text number,
  // macro_type / macro_value = the factory function, macro_desc = the
  // function's name text number (numbers as decimal text).
  std::vector<KeyAssignment> default_keys;
  std::array<bool, 6> light_modes{};  // lighting modes 1..6 present
};

// What loading a description did.
struct DescriptionLoad {
  OpenResult database;  // opening the model's settings file (recovery is reported here)
  int current_profile = 0;  // the file's active profile, for the pages
  bool file_loaded = false;  // false: the description was missing or malformed
};

enum class DefaultsScope {
  kFull,     // DPI stages, report rate, power, lift-off and response time
  kDpiOnly,  // DPI stages only
};

// Whether `device_attr` can name a file: not empty, not "." or "..", and no
// '/', '\\' or NUL in it.
bool IsPlainDeviceAttr(std::u16string_view device_attr);

// "<program folder>/device/<device_attr>.xml"; empty when `device_attr` is not
// a plain name (so that "../../x" never reads outside the device folder).
std::filesystem::path DescriptionFile(const std::filesystem::path& program_folder,
                                      std::u16string_view device_attr);

// The first model of `device_type`, or null.
const DeviceModelEntry* FindModelByType(const std::vector<DeviceModelEntry>& models,
                                        int device_type);

// Makes `device_type` the selected model: closes the settings file, opens the
// model's file in `data_folder` (creating it with four default profiles that
// carry the description's defaults), then reads the description into
// `description`.  Missing elements keep their previous values; a missing or
// malformed file leaves `description` as it was apart from the model name and
// device_attr (the database switch has happened all the same).
DescriptionLoad LoadDeviceDescription(const std::vector<DeviceModelEntry>& models,
                                      int device_type,
                                      const std::filesystem::path& program_folder,
                                      const std::filesystem::path& data_folder, SettingsDb& db,
                                      DeviceDescription& description);

// Writes the description's factory values into `profile`'s configuration
// rows.  Keys the file does not give keep their values, and so do keys whose
// value no mouse could take (value_rules.h: a stage count of 99, a negative
// stage, an unknown rate code): each such value is reported on standard error
// and, when `refused` is given, added to it as one line.  An active stage
// beyond the stage count becomes the last stage.  False when the file cannot
// be read.
bool ApplyDeviceDefaults(const std::filesystem::path& description_file, SettingsDb& db,
                         int profile, DefaultsScope scope, std::vector<std::string>* refused = nullptr);
// The same for the selected model, found by type as LoadDeviceDescription does.
bool ApplyDeviceDefaults(const std::vector<DeviceModelEntry>& models, int device_type,
                         const std::filesystem::path& program_folder, SettingsDb& db,
                         int profile, DefaultsScope scope, std::vector<std::string>* refused = nullptr);

// The report rate the model ships with (mouse/mouse_info/report_rate
// default_value), for the report rate reset.  False when the file cannot be
// read or gives none, or gives a value that is no report rate code.
bool ReadDefaultReportRate(const std::filesystem::path& description_file, int& value);

// "#RRGGBB" to a Windows colour value (red in the lowest byte): the first
// character is dropped; of the rest, two characters are red, the next two
// green (one when the rest has 3) and, for a rest of 5 or 6, the last one or
// two blue.  Each part is read as hexadecimal up to its first non-digit
// (none: 0).  A rest of another length gives 0.  "#FF8000" gives 33023.
int ColorFromText(std::u16string_view text);

// A `rect` text "left#right#y".  Text before the first '#' is the left x;
// without any '#' that is empty (0) and the whole text is the rest, split the
// same way into right x and y.
struct LabelLine {
  int left_x = 0;
  int right_x = 0;
  int y = 0;
};
LabelLine ParseLabelLine(std::u16string_view rect);

// Where the button list of the button page goes for `key_count` buttons at the
// window's display scale factor.
struct ButtonListRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
ButtonListRect ButtonListPlacement(double scale, int key_count);

}  // namespace rodent
