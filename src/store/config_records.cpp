// Per-profile configuration values (t_configdata).
#include <sqlite3.h>

#include "common/text.h"
#include "store/row_text.h"
#include "store/settings_db.h"

namespace rodent {

// This changes only an existing row for the profile and key; a key without a row gets no row from
// this call.
bool SettingsDb::SetConfigValue(int profile, std::u16string_view key,
                                std::u16string_view value) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "UPDATE t_configdata SET value = ? WHERE profile = ? and key = ?");
  st.BindText(1, ToUtf8(value));
  st.BindInt(2, profile);
  st.BindText(3, ToUtf8(key));
  return StepSucceeded(st.Step());
}

bool SettingsDb::GetConfigValue(int profile, std::u16string_view key, std::u16string& value) {
  // `value` is cleared before the query, so on false the caller holds empty text rather than an
  // earlier value.
  value.clear();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT value FROM t_configdata WHERE profile = ? and key = ?");
  st.BindInt(1, profile);
  st.BindText(2, ToUtf8(key));
  if (st.Step() != SQLITE_ROW) return false;
  value = ColumnText(st, 0);
  return true;
}

int SettingsDb::GetConfigValues(int profile, std::map<std::u16string, std::u16string>& values) {
  values.clear();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT key, value FROM t_configdata WHERE profile = ?");
  st.BindInt(1, profile);
  while (st.Step() == SQLITE_ROW) values[ColumnText(st, 0)] = ColumnText(st, 1);
  return static_cast<int>(values.size());
}

}  // namespace rodent
