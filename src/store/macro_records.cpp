// Macros (t_macro_data) and their events (t_macrorecord).
#include <sqlite3.h>

#include "common/text.h"
#include "store/row_text.h"
#include "store/settings_db.h"

namespace rodent {
namespace {

// The event insert is prepared through PrepareOnce with a statement the caller owns.
// InsertMacroEvents and ReplaceMacroEvents therefore pass the same statement for every event of a
// batch.
constexpr const char* kInsertMacroSql =
    "INSERT INTO t_macro_data(name, play_type, play_times, delay_type, delay_time) "
    "VALUES (?, ?, ?, ?, ?);";
constexpr const char* kInsertEventSql =
    "INSERT INTO t_macrorecord(macro_id, type, record_index, desc, value, delay_time) "
    "VALUES (?, ?, ?, ?, ?, ?);";

// Columns of "SELECT *": macro_id, name, play_type, play_times, delay_type, delay_time.
void ReadMacro(const SQLiteStatement& st, MacroRecord& r) {
  // The column order is macro_id, name, play_type, play_times, delay_type, delay_time. A moved
  // column would shift every later field.
  r.macro_id = st.GetInt(0);
  r.name = ColumnText(st, 1);
  r.play_type = st.GetInt(2);
  r.play_times = st.GetInt(3);
  r.delay_type = st.GetInt(4);
  r.delay_time = st.GetInt(5);
}

// Columns of "SELECT *": record_id, macro_id, type, record_index, desc, value, delay_time.
void ReadEvent(const SQLiteStatement& st, MacroEvent& r) {
  // desc is column 4 in the table but the last field of MacroEvent, so the reads follow the
  // columns, not the struct.
  r.record_id = st.GetInt(0);
  r.macro_id = st.GetInt(1);
  r.type = st.GetInt(2);
  r.record_index = st.GetInt(3);
  r.desc = ColumnText(st, 4);
  r.value = st.GetInt(5);
  r.delay_time = st.GetInt(6);
}

}  // namespace

// A new macro gets play_type 0, play_times 1, delay_type 1 and delay_time 0. The result is
// InsertMacro's id, or 0 on failure.
int SettingsDb::CreateMacro(std::u16string_view name) {
  MacroRecord record;
  record.name = std::u16string(name);
  record.play_type = 0;
  record.play_times = 1;
  record.delay_type = 1;
  record.delay_time = 0;
  return InsertMacro(record);
}

// record.macro_id is ignored and AUTOINCREMENT assigns the id. The id is read from LastInsertRowId
// while lock_ is still held. 0 means the insert failed.
int SettingsDb::InsertMacro(const MacroRecord& record) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, kInsertMacroSql);
  st.BindText(1, ToUtf8(record.name));
  st.BindInt(2, record.play_type);
  st.BindInt(3, record.play_times);
  st.BindInt(4, record.delay_type);
  st.BindInt(5, record.delay_time);
  if (!StepSucceeded(st.Step())) return 0;
  return static_cast<int>(db_.LastInsertRowId());
}

bool SettingsDb::RenameMacro(int macro_id, std::u16string_view name) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "UPDATE t_macro_data SET name = ? WHERE macro_id = ?");
  st.BindText(1, ToUtf8(name));
  st.BindInt(2, macro_id);
  return StepSucceeded(st.Step());
}

// The macro_id argument picks the row; record.macro_id is not used. All five header fields are
// overwritten.
bool SettingsDb::UpdateMacro(int macro_id, const MacroRecord& record) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st,
              "UPDATE t_macro_data SET name = ?, play_type = ?, play_times = ?, delay_type = "
              "?,delay_time = ? WHERE macro_id = ?");
  st.BindText(1, ToUtf8(record.name));
  st.BindInt(2, record.play_type);
  st.BindInt(3, record.play_times);
  st.BindInt(4, record.delay_type);
  st.BindInt(5, record.delay_time);
  st.BindInt(6, macro_id);
  return StepSucceeded(st.Step());
}

bool SettingsDb::GetMacro(int macro_id, MacroRecord& record) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT * FROM t_macro_data WHERE macro_id = ?");
  st.BindInt(1, macro_id);
  if (st.Step() != SQLITE_ROW) return false;
  ReadMacro(st, record);
  return true;
}

// Lists every macro in the file. t_macro_data has no profile column, so a macro is not tied to one
// profile.
int SettingsDb::ListMacros(std::vector<MacroRecord>& list) {
  list.clear();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT * FROM t_macro_data");
  while (st.Step() == SQLITE_ROW) ReadMacro(st, list.emplace_back());
  return static_cast<int>(list.size());
}

bool SettingsDb::DeleteMacro(int macro_id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Header and events go together or not at all.
  SQLiteAutoTransaction transaction(&db_);
  SQLiteStatement st;
  db_.Prepare(st, "DELETE FROM t_macro_data WHERE macro_id = ?");
  st.BindInt(1, macro_id);
  // If the header delete fails, the method returns without committing and the events are left
  // untouched.
  if (!StepSucceeded(st.Step())) return false;
  db_.Prepare(st, "DELETE FROM t_macrorecord WHERE macro_id = ?");
  st.BindInt(1, macro_id);
  const bool ok = StepSucceeded(st.Step());
  st.Finalize();
  return transaction.Commit() && ok;
}

// The caller must hold lock_. Each call binds all six parameters, so no value from a previous
// event carries over. event.record_id is not written; the database assigns it. Returns the new
// record_id, or 0 when the prepare or the step fails.
int SettingsDb::InsertMacroEventLocked(SQLiteStatement& st, const MacroEvent& event) {
  if (!db_.PrepareOnce(st, kInsertEventSql)) return 0;
  st.BindInt(1, event.macro_id);
  st.BindInt(2, event.type);
  st.BindInt(3, event.record_index);
  st.BindText(4, ToUtf8(event.desc));
  st.BindInt(5, event.value);
  st.BindInt(6, event.delay_time);
  if (!StepSucceeded(st.Step())) return 0;
  return static_cast<int>(db_.LastInsertRowId());
}

int SettingsDb::InsertMacroEvent(const MacroEvent& event) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  return InsertMacroEventLocked(st, event);
}

// All inserts run in one transaction. A failed event does not stop the loop: the other events are
// still inserted and committed, and false only reports that at least one insert failed.
bool SettingsDb::InsertMacroEvents(std::vector<MacroEvent> events) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteAutoTransaction transaction(&db_);
  transaction.Begin();  // already begun: does nothing
  bool all_ok = true;
  SQLiteStatement st;
  for (const MacroEvent& event : events) {
    if (InsertMacroEventLocked(st, event) <= 0) all_ok = false;
  }
  return transaction.Commit() && all_ok;
}

int SettingsDb::ListMacroEvents(int macro_id, std::vector<MacroEvent>& list) {
  list.clear();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  // Events come back in record_index order. ReplaceMacroEvents depends on this order to match
  // stored rows with new events by position, and macroeventindex covers this query.
  db_.Prepare(st, "SELECT * FROM t_macrorecord WHERE macro_id = ? ORDER BY record_index ASC");
  st.BindInt(1, macro_id);
  while (st.Step() == SQLITE_ROW) ReadEvent(st, list.emplace_back());
  return static_cast<int>(list.size());
}

bool SettingsDb::DeleteMacroEvents(int macro_id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  // Only the events are removed; the t_macro_data header stays.
  db_.Prepare(st, "DELETE FROM t_macrorecord WHERE macro_id = ?");
  st.BindInt(1, macro_id);
  return StepSucceeded(st.Step());
}

bool SettingsDb::ReplaceMacroEvents(int macro_id, const std::vector<MacroEvent>& events) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // The method refuses when a transaction is already open, because SQLite transactions cannot be
  // nested with BEGIN.
  if (!db_.IsOpen() || db_.InTransaction()) return false;
  // The write lock first: the rows read below must still be the stored ones
  // when they are written (another program may write the file meanwhile).
  SQLiteAutoTransaction transaction(&db_, "BEGIN IMMEDIATE");
  // begun() is false when BEGIN IMMEDIATE failed, for example because another connection is
  // writing. Nothing has been read or written at that point.
  if (!transaction.begun()) return false;
  // Only the rows that change are written: the stored rows in their order are
  // matched with the new events by position, so that moving one event of a
  // long macro rewrites two rows, not all of them.
  std::vector<MacroEvent> stored;
  // lock_ is already held here; the mutex is recursive, so ListMacroEvents can take it again.
  ListMacroEvents(macro_id, stored);
  SQLiteStatement update, insert, remove;
  bool ok = true;
  for (size_t i = 0; ok && i < events.size(); ++i) {
    // Each event is copied so its macro_id and record_index can be forced. The events are
    // renumbered 0..n-1 by position, whatever record_index the caller set.
    MacroEvent event = events[i];
    event.macro_id = macro_id;
    event.record_index = static_cast<int>(i);
    // Positions past the stored rows become inserts. For example, with 3 stored rows and 5 new
    // events, i = 3 and 4 are inserted.
    if (i >= stored.size()) {
      ok = InsertMacroEventLocked(insert, event) > 0;
      continue;
    }
    const MacroEvent& old = stored[i];
    // record_index is compared as well. A stored row with a gap in its index (stored indexes 0 and
    // 2, say) is rewritten with its new position even when its content is unchanged.
    if (old.type == event.type && old.record_index == event.record_index && old.desc == event.desc &&
        old.value == event.value && old.delay_time == event.delay_time) {
      continue;
    }
    // The stored row keeps its record_id and only its fields change.
    if (!db_.PrepareOnce(update,
                         "UPDATE t_macrorecord SET type = ?, record_index = ?, desc = ?, value = ?, "
                         "delay_time = ? WHERE record_id = ?")) {
      ok = false;
      break;
    }
    update.BindInt(1, event.type);
    update.BindInt(2, event.record_index);
    update.BindText(3, ToUtf8(event.desc));
    update.BindInt(4, event.value);
    update.BindInt(5, event.delay_time);
    update.BindInt(6, old.record_id);
    ok = StepSucceeded(update.Step());
  }
  // Stored rows past the new length are deleted. With 5 stored rows and 3 new events, stored[3]
  // and stored[4] are removed.
  for (size_t i = events.size(); ok && i < stored.size(); ++i) {
    if (!db_.PrepareOnce(remove, "DELETE FROM t_macrorecord WHERE record_id = ?")) {
      ok = false;
      break;
    }
    remove.BindInt(1, stored[i].record_id);
    ok = StepSucceeded(remove.Step());
  }
  // All three statements are finished before Rollback or Commit ends the transaction.
  update.Finalize();
  insert.Finalize();
  remove.Finalize();
  if (!ok) {
    transaction.Rollback();  // the old events stay
    return false;
  }
  return transaction.Commit();
}

}  // namespace rodent
