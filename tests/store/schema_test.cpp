// A new file's default profiles and rows.
#include <gtest/gtest.h>

#include <set>

#include "common/text.h"
#include "store/schema.h"
#include "store/settings_db.h"
#include "store/store_fixture.h"

using namespace rodent;
using rodent::test::RawDb;
using rodent::test::StoreTest;

namespace {

using SchemaTest = StoreTest;

// The fixture's new file lists profiles 1 to 4 named "Profile N", with only profile 1 active. Each
// profile has 40 config rows with 40 distinct keys, so no key is duplicated.
TEST_F(SchemaTest, NewFileHoldsFourProfilesWithFortyRowsEach) {
  std::vector<ProfileRecord> profiles;
  ASSERT_EQ(db_.ListProfiles(profiles), 4);
  for (int n = 1; n <= 4; ++n) {
    const ProfileRecord& p = profiles[n - 1];
    EXPECT_EQ(p.profile, n);
    EXPECT_EQ(p.name, u"Profile " + ToU16(n));
    EXPECT_EQ(p.status, n == 1 ? 1 : 0);
    EXPECT_EQ(p.app, u"");
    EXPECT_EQ(p.type, 0);
  }
  EXPECT_EQ(db_.GetActiveProfile(), 1);

  RawDb raw(File());
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(raw.Int("SELECT count(*) FROM t_configdata WHERE profile = " + std::to_string(n)),
              40);
    EXPECT_EQ(raw.Int("SELECT count(DISTINCT key) FROM t_configdata WHERE profile = " +
                      std::to_string(n)),
              40);
  }
  // Rows go in in table order.
  EXPECT_EQ(raw.Text("SELECT key FROM t_configdata WHERE profile = 3 ORDER BY config_id LIMIT 1"),
            "version");
  // The highest config_id of a profile holds doubleclick_time, the last row of the table.
  EXPECT_EQ(raw.Text("SELECT key FROM t_configdata WHERE profile = 3 ORDER BY config_id DESC "
                     "LIMIT 1"),
            "doubleclick_time");
}

// Each built-in default row is read through the store for each of the four profiles, converting
// the key and value between UTF-8 and UTF-16.
TEST_F(SchemaTest, EveryProfileHoldsTheBuiltInDefaults) {
  for (const DefaultConfigRow& row : DefaultConfigRows()) {
    for (int profile = 1; profile <= 4; ++profile) {
      std::u16string v;
      ASSERT_TRUE(db_.GetConfigValue(profile, FromUtf8(row.key), v)) << row.key;
      EXPECT_EQ(ToUtf8(v), row.value) << row.key;
    }
  }
  // Keys nothing reads are present all the same.
  struct Case { const char16_t* key; const char16_t* value; } kept[] = {
      {u"report_count", u"4"},      {u"report_flag", u"127"},        {u"leftbtn_lock", u"1"},
      {u"dpi_group7_value", u"0"},  {u"dpi_group7_rgb", u"16777215"}, {u"dpi_group8_rgb", u"2139135"},
      {u"version", u"1.0.1"},       {u"e-sports_flag", u"0"}};
  for (const Case& c : kept) {
    std::u16string v;
    EXPECT_TRUE(db_.GetConfigValue(2, c.key, v));
    EXPECT_EQ(v, c.value);
  }
}

// With profiles present, EnsureProfiles adds none and returns the active profile's id, here 3.
TEST_F(SchemaTest, ProfilesAreCreatedOnlyOnce) {
  db_.SetActiveProfile(3);
  EXPECT_EQ(db_.EnsureProfiles(), 3);
  std::vector<ProfileRecord> profiles;
  EXPECT_EQ(db_.ListProfiles(profiles), 4);
}

// When no profile is active, EnsureProfiles makes profile 1 active and returns 1.
TEST_F(SchemaTest, FileWithoutAnActiveProfileGetsProfileOne) {
  RawDb raw(File());
  raw.Exec("UPDATE t_profile_data SET status = 0");
  EXPECT_EQ(db_.GetActiveProfile(), 0);
  EXPECT_EQ(db_.EnsureProfiles(), 1);
  EXPECT_EQ(db_.GetActiveProfile(), 1);
}

// Without profile 1 and with none active, the first remaining profile, 2, becomes active.
TEST_F(SchemaTest, FileWithoutProfileOneGetsItsFirstProfileActive) {
  RawDb raw(File());
  raw.Exec("UPDATE t_profile_data SET status = 0");
  raw.Exec("DELETE FROM t_profile_data WHERE profile = 1");
  EXPECT_EQ(db_.EnsureProfiles(), 2);
}

// Starts from an empty folder with a fixed text source, not the store fixture, so each test opens
// and fills the file itself.
class DefaultsTest : public ::testing::Test {
 protected:
  rodent::test::TempFolder dir_;
  rodent::test::FixedTexts texts_;
};

// The callback runs once for each new profile, 1 to 4 in order. Its write of 1200 sticks, and
// SetConfigValue creates no rows, so the built-in rows already exist when it runs.
// dpi_group1_value keeps its built-in 1600.
TEST_F(DefaultsTest, DescriptionValuesReplaceTheBuiltInOnes) {
  SetTextSource(&texts_);
  SettingsDb db;
  ASSERT_TRUE(db.OpenForDevice(dir_.path(), u"m"));
  std::vector<int> applied;
  const int active = db.EnsureProfiles([&](int profile) {
    applied.push_back(profile);
    db.SetConfigValue(profile, u"dpi_group0_value", u"1200");
  });
  EXPECT_EQ(active, 1);
  EXPECT_EQ(applied, (std::vector<int>{1, 2, 3, 4}));
  for (int p = 1; p <= 4; ++p) {
    std::u16string v;
    ASSERT_TRUE(db.GetConfigValue(p, u"dpi_group0_value", v));
    EXPECT_EQ(v, u"1200");
    ASSERT_TRUE(db.GetConfigValue(p, u"dpi_group1_value", v));
    EXPECT_EQ(v, u"1600");  // not given by the description
  }
  SetTextSource(nullptr);
}

// Two connections on the same new file each call EnsureProfiles. The second finds the first's
// profiles, so there are 4, and both return profile 1 as active.
TEST_F(DefaultsTest, TwoConnectionsOpeningANewFileMakeFourProfilesNotEight) {
  SetTextSource(&texts_);
  SettingsDb window;
  SettingsDb tool;
  ASSERT_TRUE(window.OpenForDevice(dir_.path(), u"m"));
  ASSERT_TRUE(tool.OpenForDevice(dir_.path(), u"m"));
  EXPECT_EQ(window.EnsureProfiles(), 1);
  EXPECT_EQ(tool.EnsureProfiles(), 1);
  std::vector<ProfileRecord> profiles;
  EXPECT_EQ(tool.ListProfiles(profiles), 4);
  SetTextSource(nullptr);
}

}  // namespace
