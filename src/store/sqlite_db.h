#pragma once
// Thin wrappers over the sqlite3 C interface: a connection, a compiled
// statement and a transaction that is always ended when its owner leaves.
// Failures are SQLite result codes; without a connection or a compiled
// statement every call quietly yields SQLITE_MISUSE (21), 0 or null.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace rodent {

// SQLite's "misuse" code, returned by every wrapper call that has nothing to work on.
inline constexpr int kSqliteMisuse = 21;

// A write or a step succeeded: 0 (ok), 100 (row) or 101 (done).
inline bool StepSucceeded(int rc) { return rc == 0 || rc == 100 || rc == 101; }

// How a connection journals its writes.
enum class JournalMode {
  // Write-ahead log with synchronous=NORMAL: a crash or power cut may lose the
  // last commits but never corrupts the file.  Used for every settings file.
  kWalNormal,
  // Rollback journal with synchronous=OFF: faster on some disks, but a power
  // cut can corrupt the file.  Kept only so that benchmarks can compare.
  kRollbackSyncOff,
};

// Flags of sqlite3_open_v2: read-write + full mutex, and the same with create.
inline constexpr int kOpenExisting = 0x10002;
inline constexpr int kOpenCreate = 0x10006;

// How long a statement waits for another connection's lock (the window and
// rodentctl may use one file at the same time).
inline constexpr int kBusyTimeoutMs = 5000;

class SQLiteStatement {
 public:
  SQLiteStatement() = default;
  virtual ~SQLiteStatement();
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;

  int BindInt(int index, int value);
  // SQLite copies the bytes, so the caller's text may go away before the step.
  int BindText(int index, std::string_view utf8);
  int Step();
  // Makes the statement ready to run again, its bindings kept (one compiled
  // statement for many rows).  Returns the result of the last step.
  int Reset();
  int GetInt(int column) const;
  // Column text as UTF-8, or null (NULL column, or no compiled statement).
  const char* GetText(int column) const;
  int Finalize();
  bool IsPrepared() const { return stmt_ != nullptr; }

 private:
  friend class SQLiteDB;
  sqlite3_stmt* stmt_ = nullptr;
};

class SQLiteDB {
 public:
  SQLiteDB() = default;
  virtual ~SQLiteDB();
  SQLiteDB(const SQLiteDB&) = delete;
  SQLiteDB& operator=(const SQLiteDB&) = delete;

  // Closes what is held, then opens `utf8_name` with sqlite3_open_v2 flags and
  // sets the busy time-out.  The journal is configured separately
  // (SetJournalMode) so that a file can be checked before anything is written.
  bool Open(const char* utf8_name, int flags);
  bool Close();
  bool IsOpen() const { return db_ != nullptr; }

  // Applies the journal mode and the matching synchronous setting.  When the
  // file system cannot hold a write-ahead log, falls back to the rollback
  // journal with synchronous=FULL.  Returns false without a connection.
  bool SetJournalMode(JournalMode mode);

  // Finalises what `statement` held, then compiles `sql`.  A negative length
  // means the whole zero-terminated text.
  int Prepare(SQLiteStatement& statement, const char* sql, int length = -1);
  // For a statement run for many rows: compiles `sql` on the first call,
  // afterwards only makes the compiled statement ready to run again.  False
  // when it cannot be compiled.
  bool PrepareOnce(SQLiteStatement& statement, const char* sql);
  // sqlite3_exec without a row callback; 21 without a connection or text.
  int Execute(const char* sql);
  int64_t LastInsertRowId() const;
  // True while an explicit transaction is open on the connection.
  bool InTransaction() const;
  // Runs `sql` and puts the first column of its first row into `out` ("" when
  // there is no row).  Returns the result of the prepare or of the last step.
  int QueryText(const char* sql, std::string& out);

  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// BEGIN on construction, END when committed or destroyed.  A transaction is
// ended, never silently left open: when END fails (another connection holds a
// lock past the time-out) the transaction is rolled back so that the
// connection is not stuck inside it.  Made while the connection is already
// inside a transaction, the object joins it: it begins and ends nothing, and
// the outer owner decides.
class SQLiteAutoTransaction {
 public:
  // `begin_sql` may be "BEGIN IMMEDIATE" to take the write lock at once.
  explicit SQLiteAutoTransaction(SQLiteDB* db, const char* begin_sql = "BEGIN");
  virtual ~SQLiteAutoTransaction();
  SQLiteAutoTransaction(const SQLiteAutoTransaction&) = delete;
  SQLiteAutoTransaction& operator=(const SQLiteAutoTransaction&) = delete;

  bool Begin();
  bool Commit();
  // Undoes everything since BEGIN.
  bool Rollback();
  bool active() const { return active_; }
  // Whether the BEGIN of the constructor (or of Begin) succeeded.
  bool begun() const { return begun_; }

 private:
  bool StartIfOpen();
  bool End();

  SQLiteDB* db_;
  const char* begin_sql_;
  bool active_ = false;
  bool begun_ = false;
  bool joined_ = false;
};

}  // namespace rodent
