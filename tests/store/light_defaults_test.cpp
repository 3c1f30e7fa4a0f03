// The light rows a profile gets from the enabled slots of its model.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "store/light_defaults.h"
#include "store_fixture.h"

namespace rodent::test {
namespace {

using LightDefaults = StoreTest;

// Holds only the four fields the expected tables compare; other fields are checked in
// ValuesOfANewRow.
struct Row {
  int mode, config_func, reserved, status;
  bool operator==(const Row&) const = default;
};

// Rows come in the order ListLights returns them, which the expected tables rely on.
std::vector<Row> Rows(SettingsDb& db, int profile) {
  std::vector<LightSetting> list;
  db.ListLights(profile, list);
  std::vector<Row> rows;
  for (const LightSetting& l : list) rows.push_back({l.mode, l.config_func, l.reserved, l.status});
  return rows;
}

// Enabled slots 0 to 4 give modes 1 to 5 and slot 5 gives mode 0; reserved is 280 plus the slot
// index, and only the mode-1 row has status 1.
TEST_F(LightDefaults, OneRowPerEnabledSlotWithModeOneActive) {
  struct Case {
    std::array<bool, 6> slots;
    std::vector<Row> rows;
  } cases[] = {
      {{true, true, false, false, false, true}, {{1, 0x003, 280, 1}, {2, 0x813, 281, 0}, {0, 0x000, 285, 0}}},
      {{true, true, true, true, true, true},
       {{1, 0x003, 280, 1}, {2, 0x813, 281, 0}, {3, 0x011, 282, 0}, {4, 0x003, 283, 0}, {5, 0x003, 284, 0}, {0, 0, 285, 0}}},
      // Without light_1 no row is active.
      {{false, false, true, false, false, true}, {{3, 0x011, 282, 0}, {0, 0, 285, 0}}},
      {{false, false, false, false, false, false}, {}},
  };
  // Each case uses a fresh profile because a profile that already has rows is left alone.
  int profile = 1;
  for (const Case& c : cases) {
    // The return value counts the rows created: for example, three enabled slots give 3.
    EXPECT_EQ(CreateDefaultLightRows(db_, profile, c.slots), static_cast<int>(c.rows.size()));
    EXPECT_EQ(Rows(db_, profile), c.rows) << "profile " << profile;
    ++profile;
  }
}

TEST_F(LightDefaults, ValuesOfANewRow) {
  ASSERT_EQ(CreateDefaultLightRows(db_, 1, {true, true, true, true, true, true}), 6);
  LightSetting l;
  ASSERT_TRUE(db_.GetLight(1, 2, l));
  EXPECT_EQ(l.name, u"呼吸");
  EXPECT_EQ(l.brightness, 4);
  EXPECT_EQ(l.speed, 2);
  EXPECT_EQ(l.direction, 0);
  EXPECT_EQ(l.colorful, 1);
  EXPECT_EQ(l.colorindex, 0);
  // A new row holds these seven colours in this order.
  const int colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(l.color_value[i], colours[i]) << i;
}

TEST_F(LightDefaults, AProfileWithRowsIsLeftAlone) {
  ASSERT_EQ(CreateDefaultLightRows(db_, 1, {false, false, true, false, false, false}), 1);
  LightSetting l;
  ASSERT_TRUE(db_.GetLight(1, 3, l));
  l.brightness = 1;
  ASSERT_TRUE(db_.UpdateLight(3, l));
  // Returns 0 and keeps the edited brightness, because profile 1 already has a row.
  EXPECT_EQ(CreateDefaultLightRows(db_, 1, {true, true, true, true, true, true}), 0);
  EXPECT_EQ(Rows(db_, 1), (std::vector<Row>{{3, 0x011, 282, 0}}));
  ASSERT_TRUE(db_.GetLight(1, 3, l));
  EXPECT_EQ(l.brightness, 1);
  // Other profiles are not touched.
  EXPECT_EQ(db_.CountLights(2), 0);
}

TEST_F(LightDefaults, AClosedFileReportsFailure) {
  db_.Close();
  // -1 marks failure, which differs from 0, the count for nothing created.
  EXPECT_EQ(CreateDefaultLightRows(db_, 1, {true, true, true, true, true, true}), -1);
}

}  // namespace
}  // namespace rodent::test
