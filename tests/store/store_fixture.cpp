/*
 * Defines the store test helpers: a fixed text source, a raw SQLite connection whose query helpers
 * return -1 or an empty string when there is no row, and the StoreTest setup, which installs the
 * texts before it opens the settings file and expects profile 1 to be current.
 */
#include "store/store_fixture.h"

#include <sqlite3.h>
#include <stdlib.h>

#include "common/text.h"

namespace rodent::test {

std::u16string FixedTexts::Text(int id) {
  return id == 61 ? std::u16string(u"Profile") : u"#" + ToU16(id);
}

RawDb::RawDb(const std::filesystem::path& file) {
  // A failed open records a test failure but goes on; the 5 s busy timeout lets this connection
  // wait for locks the tested connection holds.
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
  }
  sqlite3_busy_timeout(db_, 5000);
}

RawDb::~RawDb() { sqlite3_close(db_); }

int RawDb::Exec(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

long long RawDb::Int(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  long long v = -1;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    v = sqlite3_column_int64(st, 0);
  }
  // Runs even when prepare failed, because finalizing a null statement does nothing in SQLite.
  sqlite3_finalize(st);
  return v;
}

std::string RawDb::Text(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  std::string v;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    if (auto* t = sqlite3_column_text(st, 0)) v = reinterpret_cast<const char*>(t);
  }
  sqlite3_finalize(st);
  return v;
}

void StoreTest::SetUp() {
  // Installed before Open and EnsureProfiles and removed again in TearDown, so later tests do not
  // inherit it.
  SetTextSource(&texts_);
  ASSERT_TRUE(Open());
  current_profile_ = db_.EnsureProfiles();
  ASSERT_EQ(current_profile_, 1);
}

void StoreTest::TearDown() { SetTextSource(nullptr); }

}  // namespace rodent::test
