#pragma once
// Shared helpers of the settings store tests: a scratch folder, a language
// text source and a second, independent connection for looking at files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/texts.h"
#include "store/settings_db.h"
#include "support/temp_folder.h"

struct sqlite3;

namespace rodent::test {

// Language text 61 is "Profile"; every other text is "#<id>".
class FixedTexts : public TextSource {
 public:
  std::u16string Text(int id) override;
};

// An independent connection to a file (like rodentctl's), for inspection.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file);
  ~RawDb();
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  int Exec(const std::string& sql);
  // First column of the first row, or -1 / "" when there is none.
  long long Int(const std::string& sql);
  std::string Text(const std::string& sql);
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// A settings database of model "test_model" in a scratch folder, opened and
// holding its default profiles.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path File() const { return SettingsDb::FileFor(dir_.path(), u"test_model"); }
  OpenResult Open() { return db_.OpenForDevice(dir_.path(), u"test_model"); }

  TempFolder dir_;
  FixedTexts texts_;
  SettingsDb db_;
  int current_profile_ = 0;
};

}  // namespace rodent::test
