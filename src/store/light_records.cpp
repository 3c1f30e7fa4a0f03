// Lighting modes of a profile (t_light_data).
#include <sqlite3.h>

#include "common/text.h"
#include "store/row_text.h"
#include "store/settings_db.h"

namespace rodent {
namespace {

// Columns of "SELECT *", in table order.
void ReadLight(const SQLiteStatement& st, LightSetting& r) {
  // Column indexes follow the table's creation order: 0 light_id, 1 profile, 2 name, 3 mode, 4 to
  // 8 the level fields, 9 to 15 color_value1 to color_value7, 16 config_func, 17 reserved and 18
  // status. A column moved in the table would make every later field read from the wrong column.
  r.light_id = st.GetInt(0);
  r.profile = st.GetInt(1);
  r.name = ColumnText(st, 2);
  r.mode = st.GetInt(3);
  r.brightness = st.GetInt(4);
  r.speed = st.GetInt(5);
  r.direction = st.GetInt(6);
  r.colorful = st.GetInt(7);
  r.colorindex = st.GetInt(8);
  // 9 + i maps color_value[0..6] to columns 9..15, so color_value[6] (color_value7) comes from
  // column 15.
  for (int i = 0; i < 7; ++i) r.color_value[i] = st.GetInt(9 + i);
  r.config_func = st.GetInt(16);
  r.reserved = st.GetInt(17);
  r.status = st.GetInt(18);
}

// Binds brightness .. reserved (14 values) starting at `index`; returns the next index.
int BindLightValues(SQLiteStatement& st, int index, const LightSetting& r) {
  // The bind order must match the column order of both the INSERT and the UPDATE statements. From
  // index 4 the 14 values take 4..17 and 18 is returned for status. From index 1 they take 1..14
  // and 15 is returned for profile.
  st.BindInt(index++, r.brightness);
  st.BindInt(index++, r.speed);
  st.BindInt(index++, r.direction);
  st.BindInt(index++, r.colorful);
  st.BindInt(index++, r.colorindex);
  // All seven colours are bound here, so this loop advances index by 7.
  for (int c : r.color_value) st.BindInt(index++, c);
  st.BindInt(index++, r.config_func);
  st.BindInt(index++, r.reserved);
  return index;
}

}  // namespace

int SettingsDb::CountLights(int profile) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "select count(*) FROM t_light_data WHERE profile = ?");
  st.BindInt(1, profile);
  // A failed step also gives 0, the same as a profile with no light rows.
  return st.Step() == SQLITE_ROW ? st.GetInt(0) : 0;
}

int SettingsDb::InsertLight(const LightSetting& record) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st,
              "INSERT INTO t_light_data(profile, name, mode, brightness, speed, direction, "
              "colorful, colorindex, color_value1, color_value2, color_value3, color_value4, "
              "color_value5, color_value6, color_value7, config_func, reserved, status) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  st.BindInt(1, record.profile);
  st.BindText(2, ToUtf8(record.name));
  st.BindInt(3, record.mode);
  // profile, name and mode fill placeholders 1..3, and the returned index is 18, the status
  // placeholder.
  const int next = BindLightValues(st, 4, record);
  st.BindInt(next, record.status);
  // 0 stands for failure. Otherwise the new light_id is read while lock_ is still held, so no
  // other call through this object can insert in between.
  if (!StepSucceeded(st.Step())) return 0;
  return static_cast<int>(db_.LastInsertRowId());
}

// The row is chosen by record.profile and the `mode` argument, not record.mode. name, mode and
// status are never written, so the active mode is unchanged. Only the step's result is returned;
// the number of changed rows is not checked.
bool SettingsDb::UpdateLight(int mode, const LightSetting& record) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st,
              "UPDATE t_light_data SET brightness = ?, speed = ?, direction = ?, colorful = ?, "
              "colorindex = ?, color_value1 = ?, color_value2 = ?, color_value3 = ?, "
              "color_value4 = ?, color_value5 = ?, color_value6 = ?, color_value7 = ?, "
              "config_func = ?, reserved = ? WHERE profile = ? AND mode = ?");
  // The 14 values take 1..14, which leaves index at 15 for profile and 16 for mode.
  int index = BindLightValues(st, 1, record);
  st.BindInt(index++, record.profile);
  st.BindInt(index, mode);
  return StepSucceeded(st.Step());
}

bool SettingsDb::SetActiveLightMode(int profile, int mode) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // One transaction: a crash never leaves the profile without an active mode.
  SQLiteAutoTransaction transaction(&db_);
  SQLiteStatement st;
  // Every row of the profile is cleared before one is set, so at most one row ends with status 1.
  // If `mode` has no row, every status of the profile stays 0.
  db_.Prepare(st, "UPDATE t_light_data SET status = ? WHERE profile = ?");
  st.BindInt(1, 0);
  st.BindInt(2, profile);
  st.Step();
  db_.Prepare(st, "UPDATE t_light_data SET status = ? WHERE profile = ? and mode = ?");
  st.BindInt(1, 1);
  st.BindInt(2, profile);
  st.BindInt(3, mode);
  const bool ok = StepSucceeded(st.Step());
  // The statement is finished before Commit, so the transaction ends with no statement of this
  // method still open.
  st.Finalize();
  return transaction.Commit() && ok;
}

// Returns the mode of the first row whose status is 1, or 0 when there is none. 0 is also a mode
// value in kLightModes, so 0 does not tell a profile with no active row apart from one whose
// active mode is 0.
int SettingsDb::GetActiveLightMode(int profile) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT mode FROM t_light_data WHERE profile = ? and status = ?");
  st.BindInt(1, profile);
  st.BindInt(2, 1);
  return st.Step() == SQLITE_ROW ? st.GetInt(0) : 0;
}

bool SettingsDb::GetLight(int profile, int mode, LightSetting& record) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT * FROM t_light_data WHERE profile = ? AND mode = ?");
  st.BindInt(1, profile);
  st.BindInt(2, mode);
  // When no row matches, `record` is left as the caller passed it.
  if (st.Step() != SQLITE_ROW) return false;
  ReadLight(st, record);
  return true;
}

int SettingsDb::ListLights(int profile, std::vector<LightSetting>& list) {
  // The list is cleared before the lock is taken, so a failed query returns an empty list.
  // emplace_back gives a zeroed LightSetting, which ReadLight then fills. There is no ORDER BY, so
  // rows come in the order SQLite returns them.
  list.clear();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT * FROM t_light_data WHERE profile = ?");
  st.BindInt(1, profile);
  while (st.Step() == SQLITE_ROW) ReadLight(st, list.emplace_back());
  return static_cast<int>(list.size());
}

bool SettingsDb::DeleteLights(int profile) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  // Removes every mode row of the profile in one statement.
  db_.Prepare(st, "DELETE FROM t_light_data WHERE profile = ?");
  st.BindInt(1, profile);
  return StepSucceeded(st.Step());
}

}  // namespace rodent
