// The SQLite wrappers: quiet failures without a connection, copied text,
// transactions that always end, and the journal settings.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "store/sqlite_db.h"
#include "store/store_fixture.h"

using namespace rodent;
using rodent::test::RawDb;
using rodent::test::TempFolder;

namespace {

class SQLiteDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = (dir_.path() / "t.db").string();
    ASSERT_TRUE(db_.Open(file_.c_str(), kOpenCreate));
    ASSERT_TRUE(db_.SetJournalMode(JournalMode::kWalNormal));
    ASSERT_EQ(db_.Execute("CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)"),
              SQLITE_OK);
  }
  long long Count() {
    std::string n;
    db_.QueryText("SELECT count(*) FROM t", n);
    return std::stoll(n);
  }

  TempFolder dir_;
  std::string file_;
  SQLiteDB db_;
};

// Without Open, every call in this test returns a failure value (kSqliteMisuse, -1, 0 or nullptr)
// instead of touching a null handle, and Close on a connection that was never opened counts as
// success.
TEST(SQLiteDbClosed, EveryCallFailsQuietlyWithoutAConnection) {
  SQLiteDB db;
  SQLiteStatement st;
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(db.Prepare(st, "SELECT 1"), kSqliteMisuse);
  EXPECT_EQ(db.Execute("SELECT 1"), kSqliteMisuse);
  EXPECT_EQ(db.LastInsertRowId(), -1);
  EXPECT_TRUE(db.Close());
  EXPECT_FALSE(db.Open(nullptr, kOpenCreate));
  EXPECT_FALSE(db.SetJournalMode(JournalMode::kWalNormal));

  EXPECT_FALSE(st.IsPrepared());
  EXPECT_EQ(st.BindInt(1, 5), kSqliteMisuse);
  EXPECT_EQ(st.BindText(1, "x"), kSqliteMisuse);
  EXPECT_EQ(st.Step(), kSqliteMisuse);
  EXPECT_EQ(st.Reset(), kSqliteMisuse);
  EXPECT_EQ(st.GetInt(0), 0);
  EXPECT_EQ(st.GetText(0), nullptr);

  SQLiteAutoTransaction transaction(&db);
  EXPECT_TRUE(transaction.active());  // marked active even without a file
  // Commit fails on the closed connection but still clears active(), so the object does not go on
  // reporting a transaction that never ran.
  EXPECT_FALSE(transaction.Commit());
  EXPECT_FALSE(transaction.active());
  // With a null connection, Begin and Commit both return false.
  SQLiteAutoTransaction none(nullptr);
  EXPECT_FALSE(none.Begin());
  EXPECT_FALSE(none.Commit());
}

TEST_F(SQLiteDbTest, NullSqlLeavesTheStatementEmpty) {
  SQLiteStatement st;
  ASSERT_EQ(db_.Prepare(st, "SELECT 1"), SQLITE_OK);
  EXPECT_EQ(db_.Prepare(st, nullptr), kSqliteMisuse);  // the old statement is released first
  // Prepare on null SQL drops the earlier SELECT 1 as well, so the statement is left unprepared
  // and later calls report misuse instead of running the old query.
  EXPECT_FALSE(st.IsPrepared());
  EXPECT_EQ(st.BindInt(1, 1), kSqliteMisuse);
  EXPECT_EQ(st.Step(), kSqliteMisuse);
}

TEST_F(SQLiteDbTest, BoundTextIsCopiedBeforeTheStep) {
  SQLiteStatement st;
  ASSERT_EQ(db_.Prepare(st, "INSERT INTO t(v) VALUES (?)"), SQLITE_OK);
  {
    std::string value(64, 'a');  // on the heap, freed and overwritten before the step
    ASSERT_EQ(st.BindText(1, value), SQLITE_OK);
    value.assign(64, 'z');
  }
  // A same-sized allocation that may land in the freed block; the expected row of 64 'a' shows
  // BindText kept its own copy and did not keep a pointer into value.
  std::string clobber(64, 'q');
  ASSERT_EQ(st.Step(), SQLITE_DONE);
  std::string stored;
  db_.QueryText("SELECT v FROM t", stored);
  EXPECT_EQ(stored, std::string(64, 'a'));
}

// One compiled statement runs again after Reset with the bindings it kept;
// a row that fails leaves the statement usable for the next one.
TEST_F(SQLiteDbTest, ResetStatementRunsAgainWithItsBindings) {
  // The unique index makes a second insert of the same text fail with SQLITE_CONSTRAINT.
  ASSERT_EQ(db_.Execute("CREATE UNIQUE INDEX tv ON t(v)"), SQLITE_OK);
  SQLiteStatement st;
  ASSERT_EQ(db_.Prepare(st, "INSERT INTO t(v) VALUES (?)"), SQLITE_OK);
  ASSERT_EQ(st.BindText(1, "a"), SQLITE_OK);
  EXPECT_EQ(st.Step(), SQLITE_DONE);
  EXPECT_EQ(st.Reset(), SQLITE_OK);
  EXPECT_EQ(st.Step(), SQLITE_CONSTRAINT);  // "a" again: the kept binding
  // After a failed step, Reset returns that step's error again, yet the statement stays usable for
  // new bindings.
  EXPECT_EQ(st.Reset(), SQLITE_CONSTRAINT);
  ASSERT_EQ(st.BindText(1, "b"), SQLITE_OK);
  EXPECT_EQ(st.Step(), SQLITE_DONE);
  // Two rows, "a" and "b"; the failed repeat added nothing.
  EXPECT_EQ(Count(), 2);
}

TEST_F(SQLiteDbTest, EmptyTextBindsAsEmptyNotNull) {
  SQLiteStatement st;
  ASSERT_EQ(db_.Prepare(st, "INSERT INTO t(v) VALUES (?)"), SQLITE_OK);
  // A default string_view carries a null data pointer; the test expects it to bind as '' and not
  // as SQL NULL, which the WHERE v = '' check would not match.
  ASSERT_EQ(st.BindText(1, std::string_view()), SQLITE_OK);
  ASSERT_EQ(st.Step(), SQLITE_DONE);
  std::string n;
  db_.QueryText("SELECT count(*) FROM t WHERE v = ''", n);
  EXPECT_EQ(n, "1");
}

TEST_F(SQLiteDbTest, TransactionLeftEarlyIsEndedNotRolledBack) {
  {
    SQLiteAutoTransaction transaction(&db_);
    // The constructor has already begun the transaction, so a second Begin is refused.
    EXPECT_TRUE(transaction.begun());
    EXPECT_FALSE(transaction.Begin());  // already running
    db_.Execute("INSERT INTO t(v) VALUES ('kept')");
    EXPECT_TRUE(db_.InTransaction());
  }  // leaves without Commit
  // Leaving the scope without Commit ends the transaction and keeps the row, so Count is 1, not 0.
  EXPECT_FALSE(db_.InTransaction());
  EXPECT_EQ(Count(), 1);
}

TEST_F(SQLiteDbTest, InnerTransactionJoinsTheOuterOne) {
  SQLiteAutoTransaction outer(&db_);
  {
    SQLiteAutoTransaction inner(&db_);
    db_.Execute("INSERT INTO t(v) VALUES ('a')");
    // The inner Commit returns true but does not end the outer transaction, which is still open on
    // the next line.
    EXPECT_TRUE(inner.Commit());
    EXPECT_TRUE(db_.InTransaction());  // the outer one still runs
  }
  // Rolling back the outer transaction also discards the row inserted through the inner one,
  // leaving Count at 0.
  EXPECT_TRUE(outer.Rollback());
  EXPECT_EQ(Count(), 0);
}

TEST_F(SQLiteDbTest, LastInsertRowIdIsTheNewRow) {
  db_.Execute("INSERT INTO t(v) VALUES ('a')");
  db_.Execute("INSERT INTO t(v) VALUES ('b')");
  // AUTOINCREMENT row ids start at 1, so the second insert is row 2.
  EXPECT_EQ(db_.LastInsertRowId(), 2);
  EXPECT_TRUE(db_.Close());
  // After Close this returns -1, the same as a connection that was never opened.
  EXPECT_EQ(db_.LastInsertRowId(), -1);
}

struct JournalCase {
  JournalMode mode;
  const char* journal;
  int synchronous;
};

// The fixture has already set WAL mode, so the kRollbackSyncOff case also checks switching out of
// WAL.
class JournalModeTest : public SQLiteDbTest, public ::testing::WithParamInterface<JournalCase> {};

TEST_P(JournalModeTest, ModeAndSyncAreApplied) {
  ASSERT_TRUE(db_.SetJournalMode(GetParam().mode));
  std::string journal, sync;
  db_.QueryText("PRAGMA journal_mode", journal);
  db_.QueryText("PRAGMA synchronous", sync);
  EXPECT_EQ(journal, GetParam().journal);
  EXPECT_EQ(sync, std::to_string(GetParam().synchronous));
}

INSTANTIATE_TEST_SUITE_P(Modes, JournalModeTest,
                         ::testing::Values(JournalCase{JournalMode::kWalNormal, "wal", 1},
                                           JournalCase{JournalMode::kRollbackSyncOff, "delete",
                                                       0}),
                         [](const ::testing::TestParamInfo<JournalCase>& param_info) {
                           // Each case is named by its journal text, giving the suffixes wal and
                           // delete.
                           return std::string(param_info.param.journal);
                         });

TEST_F(SQLiteDbTest, FailedEndDoesNotLeaveTheConnectionInsideTheTransaction) {
  // In rollback-journal mode a reader's lock blocks a commit.
  ASSERT_TRUE(db_.SetJournalMode(JournalMode::kRollbackSyncOff));
  // A short busy timeout makes the blocked commit give up after about 20 ms instead of waiting.
  sqlite3_busy_timeout(db_.handle(), 20);
  // A second, separate connection to the same file, so its lock is held apart from db_.
  RawDb reader(file_);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader.handle(), "SELECT * FROM t", -1, &read, nullptr),
            SQLITE_OK);
  db_.Execute("INSERT INTO t(v) VALUES ('before')");
  // Stepping once leaves the read statement open in the middle of its result.
  sqlite3_step(read);  // the reader now holds its shared lock
  {
    SQLiteAutoTransaction transaction(&db_);
    db_.Execute("INSERT INTO t(v) VALUES ('blocked')");
    // The commit cannot get its write lock while the reader still holds a shared lock, so it
    // fails.
    EXPECT_FALSE(transaction.Commit());
  }
  // Even after the failed commit, leaving the scope must leave the connection outside a
  // transaction, or the next insert would join a dead one.
  EXPECT_FALSE(db_.InTransaction());
  sqlite3_finalize(read);
  EXPECT_EQ(db_.Execute("INSERT INTO t(v) VALUES ('after')"), SQLITE_OK);
  // "blocked" was not kept, so the failed transaction was rolled back.
  EXPECT_EQ(Count(), 2);  // "before" and "after"
}

}  // namespace
