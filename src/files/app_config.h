#pragma once
// AppConfig: what the application configuration file (config.xml in the program
// folder) tells the program: the offered languages, the product name, the
// supported mouse models with every way of connecting each one, the rows of the
// supported-device table, the application version and the web addresses.
//
// The file is shipped with the program and only read. It is read twice: once at
// start-up for the languages and the product name (ReadStartupConfig) and once
// when the main window initialises (ReadDeviceConfig). Elements are found among
// their siblings in document order, so `software` must follow both
// `language.info` and `device`; a `software` placed before `device` is not seen
// by ReadDeviceConfig.
//
// After reading, the lists do not change; readers on any thread may use them.
#include <set>
#include <string>
#include <vector>

namespace rodent {

// One supported model, or one way of connecting it. In the model list `mode`,
// `vid`, `pid`, `dev_id`, `desc` and `hid_interface` are empty / 0; in a
// connection list entry they are those of one `mode` element.
struct DeviceModelEntry {
  std::u16string name;         // display name of the model
  int device_type = 0;         // the model's DeviceType number
  std::u16string device_attr;  // names the description file and the settings database
  std::u16string image;        // full path of the model's picture in the device list
  int mode = 0;                // 0 cable, 1 2.4 GHz receiver
  int vid = 0;
  int pid = 0;
  std::u16string dev_id;  // the model's 4-character device code (shorter or empty allowed)
  std::u16string desc;
  std::u16string reserved_text;  // not set by the file
  std::u16string hid_interface;
  int reserved_value = 0;     // not set by the file
  int reserved_index = -1;    // not set by the file
};

// One row of the supported-device table (one per `mode` element, file order).
// DeviceManager::AddSupportRow takes these fields (its name field is empty).
struct ConfigSupportRow {
  int vid = 0;
  int pid = 0;
  int device_type = 0;
  int mode = 0;
  std::u16string device_code;
};

class AppConfig {
 public:
  // "<program folder>/config.xml" (a trailing '/' of the folder is not doubled).
  static std::string ConfigPath(const std::string& program_folder);

  // Start-up reading: empties the offered languages, then reads `language.info`
  // (default language, offered languages) and the product name from
  // `software`/`caption`. False when the file cannot be loaded (the set stays
  // empty and the product name keeps its previous value).
  bool ReadStartupConfig(const std::string& path);

  // Main-window reading: empties the model list, both connection lists and the
  // support rows, then reads every `mouse` of `device` and the `software` block.
  // `picture_folder` is put before each model's `image` (the skin folder's
  // "device/" folder, with its trailing '/'). False when the file cannot be
  // loaded (the lists stay empty, the texts keep their previous values).
  bool ReadDeviceConfig(const std::string& path, const std::u16string& picture_folder);

  // The first model of that device type, or null.
  const DeviceModelEntry* FindModel(int device_type) const;
  // Whether model `device_type` connects by cable only (no receiver row): such
  // a mouse has no battery to show.
  bool CableOnly(int device_type) const;

  // --- Start-up part -------------------------------------------------------
  std::set<int> offered_languages;
  int default_language = 0;
  std::u16string product_name;  // `caption`; handed to the toolkit by the shell

  // --- Device part ---------------------------------------------------------
  std::vector<DeviceModelEntry> models;  // one per `mouse`, file order
  // One per `mode`, file order. Two equal copies: `connections` is read on the
  // UI thread (device arrival and removal), `device_records` by the worker when
  // it rebuilds the support table.
  std::vector<DeviceModelEntry> connections;
  std::vector<DeviceModelEntry> device_records;
  std::vector<ConfigSupportRow> support_rows;  // one per `mode`, file order

  std::u16string version;  // the application's version text
  std::u16string website_url;
  std::u16string feedback_url;
  std::u16string qa_url;
  std::u16string store_url;
  std::u16string upgrade_url;  // base address of the update service
  std::u16string copyright;    // the ownership line
};

// Base-16 conversion of `vid`/`pid` texts: leading blanks, an optional "0x" or
// "0X", then hexadecimal digits up to the first other character. Empty or
// non-hexadecimal text gives 0; values beyond the int range saturate.
int ParseHex(std::u16string_view text);

// Decimal conversion used for every numeric attribute: 0 for empty or
// non-numeric text, saturated to the int range.
int ParseInt(std::u16string_view text);

}  // namespace rodent
