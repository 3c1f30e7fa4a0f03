#pragma once
// The settings database: one SQLite file per device model
// ("<data folder>/db/<device_attr>_data1.db") holding the profiles, their
// configuration values, button assignments and lighting, and the macros.
//
// Every record operation takes the object's lock for its whole run, so the
// statements of one operation never interleave with another operation of the
// UI thread or the device worker.  Operations that write more than one
// statement run inside one transaction, so a crash keeps either all or none of
// them.  Without an open file every operation fails quietly: reads report
// "not found" or 0, writes false or 0, lists come back empty.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/sqlite_db.h"

namespace rodent {

// What OpenForDevice did.
struct OpenResult {
  bool ok = false;       // the file is open
  bool created = false;  // a new file with the full layout was made
  // The existing file was not a readable settings database (not SQLite, or
  // failing its quick check).  It was moved aside to `broken_file` and a new
  // file with defaults took its place; the window tells the user once.
  bool recovered = false;
  std::filesystem::path broken_file;

  explicit operator bool() const { return ok; }
};

class SettingsDb {
 public:
  // The program owns one (ShellSession); tools and tests make their own.
  explicit SettingsDb(JournalMode journal = JournalMode::kWalNormal);
  ~SettingsDb();
  SettingsDb(const SettingsDb&) = delete;
  SettingsDb& operator=(const SettingsDb&) = delete;

  // The file of a device model inside the data folder.
  static std::filesystem::path FileFor(const std::filesystem::path& data_folder,
                                       std::u16string_view device_attr);

  // Makes the data folder and its "db" folder (mode 0700: the files hold
  // recorded keystrokes).  True when the db folder exists.
  static bool EnsureDataFolder(const std::filesystem::path& data_folder);

  // True when a profile in any model's file of `data_folder` names a program
  // (its `app` column). The files are only read; one that cannot be is skipped.
  static bool AnyProfileNamesAProgram(const std::filesystem::path& data_folder);

  // Opens (or creates, with the full layout, mode 0600) the file of
  // `device_attr`.  An existing file keeps its contents; only an interrupted
  // creation that left tables missing is completed.  A connection to the same
  // file is kept; one to another file is closed first, in the same hold of
  // the lock (switching models is one operation).
  OpenResult OpenForDevice(const std::filesystem::path& data_folder,
                           std::u16string_view device_attr);
  // Opens a new database held in memory, with the full layout and no
  // profiles, in place of any open file (for tools and tests that need no
  // file; everything in it goes with Close).  path() is ":memory:" then.
  OpenResult OpenInMemory();
  // The same with a private copy of `image` (what Image returned) as its
  // contents, so that many databases holding the same rows cost little: a
  // database in memory already open keeps its connection.  Fails, with
  // nothing open, when the bytes are not a settings database.
  OpenResult OpenInMemory(std::string_view image);
  // The open database as the bytes of its file; "" without one.
  std::string Image();
  // Closes the file (a no-op when none is open).
  bool Close();
  // PRAGMA integrity_check of the open database: "ok", or SQLite's first
  // complaint; "" without one.
  std::string IntegrityCheck();
  bool opened() const;
  // UTF-8 name of the file last named by OpenForDevice (or ":memory:").
  std::string path() const;

  // Journal of the connections opened from now on (the default suits every
  // real use; the other mode exists for benchmarks).
  void set_journal_mode(JournalMode mode);

  // Creates the four default profiles when the file has none (named with
  // language text 61 and 1..4), calling `apply_defaults` with each new
  // profile's id so that the device description's values replace the
  // built-in ones, and makes the first one active.  A file without an active
  // profile gets its first profile made active.  Returns the active profile's
  // id (the pages' current profile), or 0 when there is none.
  int EnsureProfiles(const std::function<void(int profile)>& apply_defaults = {});

  // Runs `body` as one transaction while holding the lock, so that no other
  // operation of either thread interleaves: its writes are committed when it
  // returns true and rolled back when it returns false.  Returns whether the
  // writes were committed (false also without a file, when the transaction
  // cannot begin, e.g. inside another one, or when the commit fails).
  bool RunTransaction(const std::function<bool()>& body);

  // ---- Configuration values (t_configdata) ----
  // Updates an existing row only: a key without a row stays without one and
  // the call still succeeds.
  bool SetConfigValue(int profile, std::u16string_view key, std::u16string_view value);
  bool GetConfigValue(int profile, std::u16string_view key, std::u16string& value);
  // Every value of a profile in one read (key -> value); the number of rows,
  // 0 for an unknown profile. For callers that need many keys at once.
  int GetConfigValues(int profile, std::map<std::u16string, std::u16string>& values);

  // ---- Profiles (t_profile_data) ----
  // Stores the name and app with status 0 and type 0, plus the 40 default
  // configuration rows; returns the new id or 0.
  int InsertProfile(const ProfileRecord& record);
  bool RenameProfile(int profile, std::u16string_view name);
  bool GetProfileName(int profile, std::u16string& name);
  // The programs the profile belongs to (the app column, "|" between names).
  bool SetProfileApp(int profile, std::u16string_view app);
  int ListProfiles(std::vector<ProfileRecord>& list);
  // Clears every status flag, then sets the one of `profile` (an unknown id
  // leaves none active and still succeeds).
  bool SetActiveProfile(int profile);
  int GetActiveProfile();

  // Whether the mouse's own settings were once copied into this file (the
  // first read of a mouse does that; a later read by another program leaves
  // the file as it is). Kept in the file's user_version, so that a copy of
  // the file keeps it and a file made anew starts without it.
  bool FilledFromMouse();
  bool MarkFilledFromMouse();
  // The mouse was reset: the next read fills the file again.
  bool ForgetFilledFromMouse();

  // ---- Button assignments (t_key_macro_data) ----
  // Replaces the button's row; an assignment whose macro_value and
  // macro_value2 are both 0 only removes it.  Returns the new key_id, or 0
  // when nothing was inserted.
  int SaveKeyAssignment(const KeyAssignment& record);
  bool GetKeyAssignment(int profile, int key_code, KeyAssignment& record);
  bool SetKeyDescription(int profile, int key_code, std::u16string_view text);
  int ListKeyAssignments(int profile, std::vector<KeyAssignment>& list);
  bool DeleteProfileKeys(int profile);

  // ---- Lighting (t_light_data) ----
  int CountLights(int profile);
  int InsertLight(const LightSetting& record);
  // Writes every value but name and status of the profile's row of `mode`.
  bool UpdateLight(int mode, const LightSetting& record);
  bool SetActiveLightMode(int profile, int mode);
  int GetActiveLightMode(int profile);
  bool GetLight(int profile, int mode, LightSetting& record);
  int ListLights(int profile, std::vector<LightSetting>& list);
  bool DeleteLights(int profile);

  // ---- Macros (t_macro_data, t_macrorecord) ----
  // A new macro played once (play settings 0, 1, 1, 0).
  int CreateMacro(std::u16string_view name);
  int InsertMacro(const MacroRecord& record);
  bool RenameMacro(int macro_id, std::u16string_view name);
  // Uses `macro_id`, not the record's id.
  bool UpdateMacro(int macro_id, const MacroRecord& record);
  bool GetMacro(int macro_id, MacroRecord& record);
  int ListMacros(std::vector<MacroRecord>& list);
  // Deletes the header and, when that succeeded, its events.
  bool DeleteMacro(int macro_id);
  int InsertMacroEvent(const MacroEvent& event);
  // Inserts the events in list order inside one transaction.  True when every
  // insert succeeded.
  bool InsertMacroEvents(std::vector<MacroEvent> events);
  // Events of a macro ordered by record_index.
  int ListMacroEvents(int macro_id, std::vector<MacroEvent>& list);
  bool DeleteMacroEvents(int macro_id);
  // Replaces all events of a macro with `events` (their macro_id, record_id
  // and record_index are ignored: the list order numbers them from 0) in one
  // transaction: afterwards the macro holds either all new events or, when
  // anything failed, all old ones. Rows that stay the same are not written.
  bool ReplaceMacroEvents(int macro_id, const std::vector<MacroEvent>& events);

 private:
  bool CreateSchemaLocked();
  bool CompleteSchemaLocked();
  void InsertDefaultConfigLocked(int profile);
  // Inserts with `st`, compiled on its first use and reset on the next ones.
  int InsertMacroEventLocked(SQLiteStatement& st, const MacroEvent& event);

  SQLiteDB db_;
  // Recursive so that EnsureProfiles can hold it across its callback.
  mutable std::recursive_mutex lock_;
  std::string path_;
  std::filesystem::path open_file_;  // the file the open connection belongs to
  bool opened_ = false;
  JournalMode journal_;
};

}  // namespace rodent
