// Button assignments (t_key_macro_data).
#include <sqlite3.h>

#include "common/text.h"
#include "store/row_text.h"
#include "store/settings_db.h"

namespace rodent {
namespace {

// Columns of "SELECT *", in table order.
void ReadKeyAssignment(const SQLiteStatement& st, KeyAssignment& r) {
  // The indices follow the table's column order because the queries use SELECT *. Any change to
  // the table's columns must be mirrored here.
  r.key_id = st.GetInt(0);
  r.profile = st.GetInt(1);
  r.fn_layer = st.GetInt(2);
  r.key_code = st.GetInt(3);
  r.layout_value = st.GetInt(4);
  r.layout_desc = ColumnText(st, 5);
  r.macro_type = st.GetInt(6);
  r.macro_value = st.GetInt(7);
  r.macro_value2 = st.GetInt(8);
  r.macro_value3 = st.GetInt(9);
  r.macro_desc = ColumnText(st, 10);
}

}  // namespace

// Replaces the row for this profile, layer and key code. The old row is deleted first, so saving
// again leaves no duplicate.
int SettingsDb::SaveKeyAssignment(const KeyAssignment& record) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Delete and insert in one transaction: a crash between them would
  // silently return the button to its factory function.
  SQLiteAutoTransaction transaction(&db_);
  SQLiteStatement st;
  db_.Prepare(st,
              "DELETE FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and key_code = ?");
  st.BindInt(1, record.profile);
  st.BindInt(2, record.fn_layer);
  st.BindInt(3, record.key_code);
  st.Step();  // its result does not matter: the insert decides
  // Both values zero means the button keeps its factory function. Only the delete is committed,
  // and 0 is returned, the same value a failed insert returns.
  if (record.macro_value == 0 && record.macro_value2 == 0) {
    st.Finalize();
    transaction.Commit();
    return 0;
  }
  db_.Prepare(st,
              "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, "
              "layout_desc, macro_type, macro_value, macro_value2, macro_value3, macro_desc) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  st.BindInt(1, record.profile);
  st.BindInt(2, record.fn_layer);
  st.BindInt(3, record.key_code);
  st.BindInt(4, record.layout_value);
  st.BindText(5, ToUtf8(record.layout_desc));
  st.BindInt(6, record.macro_type);
  st.BindInt(7, record.macro_value);
  st.BindInt(8, record.macro_value2);
  st.BindInt(9, record.macro_value3);
  st.BindText(10, ToUtf8(record.macro_desc));
  // A failed insert returns before Commit, so the transaction is never committed.
  if (!StepSucceeded(st.Step())) return 0;
  // The row id is read straight after the insert, while that insert is still the connection's last
  // one.
  const int id = static_cast<int>(db_.LastInsertRowId());
  st.Finalize();
  return transaction.Commit() ? id : 0;
}

bool SettingsDb::GetKeyAssignment(int profile, int key_code, KeyAssignment& record) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st,
              "SELECT * FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and key_code = ?");
  st.BindInt(1, profile);
  // Only layer 0 is read, and if several rows match, the first one stepped is used.
  st.BindInt(2, 0);
  st.BindInt(3, key_code);
  if (st.Step() != SQLITE_ROW) return false;
  ReadKeyAssignment(st, record);
  return true;
}

bool SettingsDb::SetKeyDescription(int profile, int key_code, std::u16string_view text) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st,
              "UPDATE t_key_macro_data SET macro_desc = ? WHERE profile = ? and fn_layer = ? and "
              "key_code = ?");
  st.BindText(1, ToUtf8(text));
  st.BindInt(2, profile);
  st.BindInt(3, 0);
  st.BindInt(4, key_code);
  // This changes only an existing layer-0 row; if there is none, no row is made.
  return StepSucceeded(st.Step());
}

int SettingsDb::ListKeyAssignments(int profile, std::vector<KeyAssignment>& list) {
  list.clear();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT * FROM t_key_macro_data WHERE profile = ? and fn_layer = ?");
  st.BindInt(1, profile);
  st.BindInt(2, 0);
  while (st.Step() == SQLITE_ROW) {
    // emplace_back adds a default row, which ReadKeyAssignment then fills in place.
    ReadKeyAssignment(st, list.emplace_back());
  }
  return static_cast<int>(list.size());
}

bool SettingsDb::DeleteProfileKeys(int profile) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  // This deletes rows of every fn_layer of the profile, not only layer 0.
  db_.Prepare(st, "DELETE FROM t_key_macro_data WHERE profile = ?");
  st.BindInt(1, profile);
  return StepSucceeded(st.Step());
}

}  // namespace rodent
