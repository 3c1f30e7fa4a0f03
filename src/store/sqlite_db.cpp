#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <cstring>

namespace rodent {

// ---- SQLiteStatement ------------------------------------------------------

SQLiteStatement::~SQLiteStatement() { Finalize(); }

int SQLiteStatement::BindInt(int index, int value) {
  return stmt_ ? sqlite3_bind_int(stmt_, index, value) : kSqliteMisuse;
}

int SQLiteStatement::BindText(int index, std::string_view utf8) {
  if (!stmt_) return kSqliteMisuse;
  // An empty view may carry a null pointer; SQLite would bind NULL for it.
  const char* bytes = utf8.data() ? utf8.data() : "";
  return sqlite3_bind_text(stmt_, index, bytes, static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

int SQLiteStatement::Step() { return stmt_ ? sqlite3_step(stmt_) : kSqliteMisuse; }

int SQLiteStatement::Reset() { return stmt_ ? sqlite3_reset(stmt_) : kSqliteMisuse; }

int SQLiteStatement::GetInt(int column) const {
  return stmt_ ? sqlite3_column_int(stmt_, column) : 0;
}

const char* SQLiteStatement::GetText(int column) const {
  return stmt_ ? reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)) : nullptr;
}

int SQLiteStatement::Finalize() {
  if (!stmt_) return SQLITE_OK;
  // sqlite3_finalize always releases the statement; a non-zero result only
  // repeats the error of the last step.
  const int rc = sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  return rc;
}

// ---- SQLiteDB -------------------------------------------------------------

SQLiteDB::~SQLiteDB() {
  if (db_) {
    sqlite3_interrupt(db_);
    Close();
  }
}

bool SQLiteDB::Open(const char* utf8_name, int flags) {
  if (db_) {
    sqlite3_interrupt(db_);
    if (!Close()) return false;
  }
  if (!utf8_name) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(utf8_name, &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);  // a half-open handle (or null, which is a no-op)
    return false;
  }
  db_ = db;
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  return true;
}

bool SQLiteDB::Close() {
  if (!db_) return true;
  if (sqlite3_close(db_) != SQLITE_OK) return false;
  db_ = nullptr;
  return true;
}

bool SQLiteDB::SetJournalMode(JournalMode mode) {
  if (!db_) return false;
  if (mode == JournalMode::kRollbackSyncOff) {
    std::string journal;
    QueryText("PRAGMA journal_mode = DELETE", journal);
    return Execute("PRAGMA synchronous = OFF") == SQLITE_OK;
  }
  std::string journal;
  QueryText("PRAGMA journal_mode = WAL", journal);
  if (journal == "wal") return Execute("PRAGMA synchronous = NORMAL") == SQLITE_OK;
  // No write-ahead log here (a file system without shared memory, for
  // example): the rollback journal is only safe with full syncs.
  return Execute("PRAGMA synchronous = FULL") == SQLITE_OK;
}

bool SQLiteDB::PrepareOnce(SQLiteStatement& statement, const char* sql) {
  if (statement.IsPrepared()) {
    statement.Reset();
    return true;
  }
  return Prepare(statement, sql) == SQLITE_OK;
}

int SQLiteDB::Prepare(SQLiteStatement& statement, const char* sql, int length) {
  statement.Finalize();
  if (!db_ || !sql) return kSqliteMisuse;
  if (length < 0) length = static_cast<int>(std::strlen(sql)) + 1;
  return sqlite3_prepare_v2(db_, sql, length, &statement.stmt_, nullptr);
}

int SQLiteDB::Execute(const char* sql) {
  if (!db_ || !sql) return kSqliteMisuse;
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

int64_t SQLiteDB::LastInsertRowId() const {
  return db_ ? sqlite3_last_insert_rowid(db_) : -1;
}

bool SQLiteDB::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

int SQLiteDB::QueryText(const char* sql, std::string& out) {
  out.clear();
  SQLiteStatement st;
  int rc = Prepare(st, sql);
  if (rc != SQLITE_OK) return rc;
  rc = st.Step();
  if (rc == SQLITE_ROW) {
    if (const char* t = st.GetText(0)) out = t;
  }
  return rc;
}

// ---- SQLiteAutoTransaction ------------------------------------------------

SQLiteAutoTransaction::SQLiteAutoTransaction(SQLiteDB* db, const char* begin_sql)
    : db_(db), begin_sql_(begin_sql) {
  if (!db_) return;
  StartIfOpen();
  active_ = true;
}

SQLiteAutoTransaction::~SQLiteAutoTransaction() {
  if (active_ && db_) End();
}

bool SQLiteAutoTransaction::StartIfOpen() {
  if (!db_->IsOpen()) return false;
  if (db_->InTransaction()) {
    joined_ = true;
    return true;
  }
  begun_ = db_->Execute(begin_sql_) == SQLITE_OK;
  return begun_;
}

bool SQLiteAutoTransaction::Begin() {
  if (!db_ || active_) return false;
  active_ = true;
  return StartIfOpen();
}

bool SQLiteAutoTransaction::Commit() {
  if (!db_) return false;
  return End();
}

bool SQLiteAutoTransaction::Rollback() {
  if (!db_) return false;
  active_ = false;
  if (!db_->IsOpen() || !begun_) return false;
  begun_ = false;
  return db_->Execute("ROLLBACK") == SQLITE_OK;
}

bool SQLiteAutoTransaction::End() {
  const bool was_active = active_;
  active_ = false;
  if (!db_->IsOpen() || !was_active) return false;
  if (joined_) return true;  // the outer transaction ends it
  const bool ok = db_->Execute("END") == SQLITE_OK;
  // A failed END (a lock held elsewhere past the time-out) would leave the
  // shared connection inside our transaction, where every later write of
  // either thread would wait for an END that never comes: undo ours instead.
  if (!ok && begun_ && db_->InTransaction()) db_->Execute("ROLLBACK");
  begun_ = false;
  return ok;
}

}  // namespace rodent
