/*
 * Gives each exchange test a fresh settings database for the device "test_model" in a scratch
 * folder of its own, with ProfileTexts installed as the text source for the test's lifetime. SetUp
 * opens the database and ensures the profiles exist, requiring the first one to be 1; TearDown
 * closes the database before removing the text source. Path, Write and Read handle files inside
 * that folder, and RawSql changes the same database file through a second SQLite connection.
 */
#pragma once
// A settings database in a scratch folder for the exchange file tests.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/text.h"
#include "common/texts.h"
#include "store/settings_db.h"
#include "support/temp_folder.h"

namespace rodent::test {

// Language text 61 is "Profile"; every other text is "#<id>".
class ProfileTexts : public TextSource {
 public:
  std::u16string Text(int id) override { return id == 61 ? std::u16string(u"Profile") : u"#" + ToU16(id); }
};

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTextSource(&texts_);
    ASSERT_TRUE(db_.OpenForDevice(dir_, u"test_model"));
    // The tests below use profile_ as the profile to import into and export from, so a fresh
    // database must report 1 here.
    profile_ = db_.EnsureProfiles();
    ASSERT_EQ(profile_, 1);
  }
  void TearDown() override {
    db_.Close();
    SetTextSource(nullptr);
  }

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

  void Write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs SQL on a connection of its own (as another program would).
  void RawSql(const std::string& sql) {
    sqlite3* raw = nullptr;
    // FileFor gives the file that db_ opened for this folder and model, so db_ sees the change as
    // another writer's.
    ASSERT_EQ(sqlite3_open(SettingsDb::FileFor(dir_, u"test_model").string().c_str(), &raw), SQLITE_OK);
    // Waits up to five seconds for a lock held by db_ instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 5000);
    char* error = nullptr;
    // EXPECT rather than ASSERT, so a failing statement still reaches the free and close below;
    // SQLite's error text goes into the failure message.
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(raw);
  }

  std::string Config(int profile, const char16_t* key) {
    std::u16string v;
    db_.GetConfigValue(profile, key, v);
    return ToUtf8(v);
  }

  // Declared before dir_ so the folder exists when dir_ reads its path: members are built in
  // declaration order, and db_ is destroyed before temp_.
  const TempFolder temp_{"rodent-exchange"};
  const std::filesystem::path dir_ = temp_.path();
  ProfileTexts texts_;
  SettingsDb db_;
  int profile_ = 0;
};

}  // namespace rodent::test
