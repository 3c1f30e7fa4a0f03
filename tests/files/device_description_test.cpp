// Device description files: what the pages get, the defaults written into a
// profile, and the database switch that comes with a model change.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "common/text.h"
#include "common/texts.h"
#include "files/device_description.h"
#include "store/settings_db.h"
#include "support/temp_folder.h"

using namespace rodent;
using rodent::test::TempFolder;

namespace {

// Language text 61 is "Profile"; every other text is "#<id>".
class FixedTexts : public TextSource {
 public:
  // Every id other than 61 comes back as "#" plus the id, so expectations such as u"#201" show
  // which text id a field was looked up by.
  std::u16string Text(int id) override {
    return id == 61 ? std::u16string(u"Profile") : u"#" + ToU16(id);
  }
};

// Two models: "full" has everything, keys out of code order, lighting on;
// "bare" has no lighting, no custom block, no firmware and only two DPI stages.
constexpr const char* kFullModel = R"(<?xml version="1.0" encoding="UTF-8"?>
<mouse>
  <image_file mouse_img="full.png"/>
  <menu light="1"/>
  <custom show_dpitips="1" show_savetips="0" show_lod="1" show_sensor="2" show_respondtime="1"/>
  <firmware url="http://fw.example/full"/>
  <mouse_key>
    <key name="201" key_value="3" direction="1" rect="10#120#40" func_desc="301" dashed="1" func_type="1" func_value="240"/>
    <key name="202" key_value="1" direction="2" rect="15#130#60" func_desc="302" func_type="1" func_value="241"/>
    <key name="203" key_value="2" direction="0" rect="75" func_desc="303" dashed="0" func_type="4" func_value="1"/>
  </mouse_key>
  <mouse_info>
    <light_info>
      <light_1 enable="1"/><light_2 enable="0"/><light_4 enable="1"/><light_6 enable="1"/>
    </light_info>
    <dpi_info default_dpi="2" dpi_count="4">
      <dpi_1 value="400" color="#00FF00"/>
      <dpi_2 value="1200" color="#FF0000"/>
      <dpi_3 value="2000" color="#0000FF"/>
      <dpi_4 value="4000" color="#FF8000"/>
    </dpi_info>
    <report_rate default_value="4"/>
    <sleep_light value="12"/>
    <move_wakeup value="0"/>
    <move_closelight value="0"/>
    <lod value="2"/>
    <button_respondtime value="4"/>
  </mouse_info>
</mouse>
)";

// This model lacks image_file, custom, firmware, light_info and every mouse_info value but two DPI
// stages. Tests use it to see what a model change keeps from the previous description.
constexpr const char* kBareModel = R"(<?xml version="1.0" encoding="UTF-8"?>
<mouse>
  <menu light="0"/>
  <mouse_key>
    <key name="210" key_value="1" direction="1" rect="1#2#3" func_desc="310" func_type="1" func_value="240"/>
  </mouse_key>
  <mouse_info>
    <dpi_info default_dpi="1" dpi_count="2">
      <dpi_1 value="1000" color="#FFFFFF"/>
      <dpi_2 value="3000" color="#000080"/>
    </dpi_info>
  </mouse_info>
</mouse>
)";

// Only type, name and attr are set; the attr names the description file <attr>.xml under
// program/device.
DeviceModelEntry Model(int type, const char16_t* name, const char16_t* attr) {
  DeviceModelEntry m;
  m.device_type = type;
  m.name = name;
  m.device_attr = attr;
  return m;
}

// Shared fixture: one SettingsDb and one DeviceDescription live across all Load calls in a test,
// so successive loads show what is replaced and what carries over.
class DescriptionTest : public ::testing::Test {
 protected:
  // The text source must be set before any load, because button names come from it. Only
  // program/device is created, and the "nofile" model gets no XML, so Load itself has to create
  // the database folder under data_.
  void SetUp() override {
    SetTextSource(&texts_);
    program_ = dir_.path() / "program";
    data_ = dir_.path() / "Rodent Files";
    std::filesystem::create_directories(program_ / "device");
    Write("full", kFullModel);
    Write("bare", kBareModel);
    models_ = {Model(1, u"Full Mouse", u"full"), Model(2, u"Bare Mouse", u"bare"),
               Model(3, u"No File", u"nofile")};
  }
  // Clearing the text source keeps later tests from reaching texts_ after this fixture is
  // destroyed.
  void TearDown() override { SetTextSource(nullptr); }
  void Write(const std::string& attr, const std::string& text) {
    std::ofstream(program_ / "device" / (attr + ".xml"), std::ios::binary) << text;
  }
  DescriptionLoad Load(int type) {
    return LoadDeviceDescription(models_, type, program_, data_, db_, desc_);
  }
  // A missing key fails the test through EXPECT_TRUE and then returns an empty string.
  std::u16string Value(int profile, const char16_t* key) {
    std::u16string v;
    EXPECT_TRUE(db_.GetConfigValue(profile, key, v)) << ToUtf8(key);
    return v;
  }

  TempFolder dir_;
  FixedTexts texts_;
  std::filesystem::path program_, data_;
  std::vector<DeviceModelEntry> models_;
  SettingsDb db_;
  DeviceDescription desc_;
};

// show_sensor="2" is off because only 1 counts. light_modes[n] is light_<n+1>: lights 1, 4 and 6
// are enabled, light_2 is disabled, and 3 and 5 are absent and read as false.
TEST_F(DescriptionTest, LoadGivesThePagesWhatTheFileSays) {
  const DescriptionLoad r = Load(1);
  EXPECT_TRUE(r.file_loaded);
  EXPECT_TRUE(r.database);
  EXPECT_EQ(r.current_profile, 1);
  EXPECT_EQ(desc_.model_name, u"Full Mouse");
  EXPECT_EQ(desc_.device_attr, u"full");
  EXPECT_EQ(desc_.mouse_picture, u"device/full.png");
  EXPECT_TRUE(desc_.has_lighting);
  EXPECT_TRUE(desc_.show_dpitips);
  EXPECT_FALSE(desc_.show_savetips);
  EXPECT_TRUE(desc_.show_lod);
  EXPECT_FALSE(desc_.show_sensor);  // only 1 means on
  EXPECT_TRUE(desc_.show_respondtime);
  EXPECT_EQ(desc_.firmware_url, u"http://fw.example/full");
  EXPECT_EQ(desc_.light_modes, (std::array<bool, 6>{true, false, false, true, false, true}));

  // Buttons in file order, not code order.
  ASSERT_EQ(desc_.buttons.size(), 3u);
  EXPECT_EQ(desc_.buttons[0], (DeviceButton{201, u"#201", 3, 1, 10, 120, 40, false, 301, u"#301"}));
  EXPECT_EQ(desc_.buttons[1], (DeviceButton{202, u"#202", 1, 2, 15, 130, 60, true, 302, u"#302"}));
  EXPECT_EQ(desc_.buttons[2].key_code, 2);
  EXPECT_TRUE(desc_.buttons[2].solid);
  // A rect without '#': left 0 and the whole text as the rest.
  EXPECT_EQ(desc_.buttons[2].left_x, 0);
  EXPECT_EQ(desc_.buttons[2].right_x, 0);
  EXPECT_EQ(desc_.buttons[2].y, 75);

  // Default keys keep the raw text: key_value feeds both key_code and layout_value. The name and
  // func_desc stay as "201" and "301", not the looked-up "#201" and "#301".
  ASSERT_EQ(desc_.default_keys.size(), 3u);
  KeyAssignment first;
  first.key_code = 3;
  first.layout_value = 3;
  first.layout_desc = u"201";
  first.macro_type = 1;
  first.macro_value = 240;
  first.macro_desc = u"301";
  EXPECT_EQ(desc_.default_keys[0], first);
  EXPECT_EQ(desc_.default_keys[2].macro_type, 4);
}

// The first load creates full_data1.db with four profiles. Each is seeded from the file where it
// has a value and from built-ins where it does not: stage 4 gets 6400 and report_rate_wireless
// gets 1. Colours store red in the lowest byte, so #FF8000 becomes 0x0080FF = 33023.
TEST_F(DescriptionTest, NewFileProfilesCarryTheDescriptionDefaults) {
  Load(1);
  EXPECT_TRUE(std::filesystem::exists(data_ / "db" / "full_data1.db"));
  std::vector<ProfileRecord> profiles;
  ASSERT_EQ(db_.ListProfiles(profiles), 4);
  for (int p = 1; p <= 4; ++p) {
    EXPECT_EQ(Value(p, u"dpi_group0_value"), u"400");
    EXPECT_EQ(Value(p, u"dpi_group0_rgb"), u"65280");     // #00FF00
    EXPECT_EQ(Value(p, u"dpi_group1_rgb"), u"255");       // #FF0000
    EXPECT_EQ(Value(p, u"dpi_group2_rgb"), u"16711680");  // #0000FF
    EXPECT_EQ(Value(p, u"dpi_group3_rgb"), u"33023");     // #FF8000
    EXPECT_EQ(Value(p, u"dpi_group4_value"), u"6400");    // not in the file
    EXPECT_EQ(Value(p, u"dpi_index"), u"2");
    EXPECT_EQ(Value(p, u"dpi_count"), u"4");
    EXPECT_EQ(Value(p, u"dpi_flag"), u"4");
    EXPECT_EQ(Value(p, u"report_rate"), u"4");
    EXPECT_EQ(Value(p, u"liftoff_height"), u"2");
    EXPECT_EQ(Value(p, u"button_respondtime"), u"4");
    EXPECT_EQ(Value(p, u"report_rate_wireless"), u"1");  // the file has no such value
  }
}

// Changing to "bare" replaces lighting and the key lists. Picture, firmware URL, custom switches
// and light_modes stay, because bare has none of them. The database switches to bare's own file,
// seeded with its default_dpi of 1.
TEST_F(DescriptionTest, ModelChangeReplacesOnlyWhatTheNewFileGives) {
  Load(1);
  db_.SetConfigValue(1, u"dpi_index", u"4");
  Load(2);
  EXPECT_EQ(desc_.model_name, u"Bare Mouse");
  EXPECT_FALSE(desc_.has_lighting);  // the lighting tab goes away
  EXPECT_TRUE(desc_.show_lod);       // no custom block: the previous switches stay
  EXPECT_EQ(desc_.firmware_url, u"http://fw.example/full");
  EXPECT_EQ(desc_.mouse_picture, u"device/full.png");
  ASSERT_EQ(desc_.buttons.size(), 1u);  // the key list is replaced as a whole
  EXPECT_EQ(desc_.default_keys.size(), 1u);
  EXPECT_EQ(desc_.light_modes[0], true);  // no light_info: kept
  // The database is the second model's own file.
  EXPECT_EQ(db_.path(), (data_ / "db" / "bare_data1.db").string());
  EXPECT_EQ(Value(1, u"dpi_index"), u"1");

  // Returning to "full" reopens full_data1.db, where the dpi_index of 4 set before the switch is
  // still stored.
  Load(1);
  EXPECT_TRUE(desc_.has_lighting);  // and comes back
  EXPECT_EQ(Value(1, u"dpi_index"), u"4");  // the first file kept its values
}

// With no XML for the model, the description keeps everything but the model name, yet the database
// still switches and is seeded from built-ins only, so stage 0 gets 800.
TEST_F(DescriptionTest, MissingFileStillSwitchesTheDatabase) {
  Load(1);
  const DeviceDescription before = desc_;
  const DescriptionLoad r = Load(3);
  EXPECT_FALSE(r.file_loaded);
  EXPECT_TRUE(r.database);
  EXPECT_EQ(r.current_profile, 1);
  EXPECT_EQ(desc_.model_name, u"No File");
  EXPECT_EQ(desc_.buttons, before.buttons);
  EXPECT_EQ(desc_.has_lighting, before.has_lighting);
  EXPECT_EQ(Value(1, u"dpi_group0_value"), u"800");  // built-in defaults only
}

// Removing </mouse_key> makes the XML malformed. Nothing from it is applied, not even the parts
// before the damage, so the preset firmware_url stays.
TEST_F(DescriptionTest, MalformedFileIsIgnoredAsAWhole) {
  Write("full", std::string(kFullModel).replace(std::string(kFullModel).find("</mouse_key>"), 12, ""));
  desc_.firmware_url = u"kept";
  const DescriptionLoad r = Load(1);
  EXPECT_FALSE(r.file_loaded);
  EXPECT_EQ(desc_.firmware_url, u"kept");
  EXPECT_TRUE(desc_.buttons.empty());
}

// A database file of junk still yields a working database. The load flags it as recovered and
// names the file set aside, and the new profiles are seeded from the description (400).
TEST_F(DescriptionTest, DamagedDatabaseIsReportedThroughTheLoad) {
  std::filesystem::create_directories(data_ / "db");
  std::ofstream(data_ / "db" / "full_data1.db") << std::string(4096, 'j');
  const DescriptionLoad r = Load(1);
  EXPECT_TRUE(r.database);
  EXPECT_TRUE(r.database.recovered);
  EXPECT_FALSE(r.database.broken_file.empty());
  EXPECT_EQ(r.current_profile, 1);
  EXPECT_EQ(Value(1, u"dpi_group0_value"), u"400");
}

// All six stages are first overwritten with 111/222. kDpiOnly then rewrites only the two stages
// the file gives: #000080 becomes 0x800000 = 8388608. Stages 2 to 5 keep their values.
TEST_F(DescriptionTest, TwoStageFileChangesOnlyThoseStages) {
  Load(2);  // bare: dpi_1 and dpi_2 only
  for (int n = 0; n < 6; ++n) {
    db_.SetConfigValue(1, u"dpi_group" + ToU16(n) + u"_value", u"111");
    db_.SetConfigValue(1, u"dpi_group" + ToU16(n) + u"_rgb", u"222");
  }
  ASSERT_TRUE(ApplyDeviceDefaults(models_, 2, program_, db_, 1, DefaultsScope::kDpiOnly));
  EXPECT_EQ(Value(1, u"dpi_group0_value"), u"1000");
  EXPECT_EQ(Value(1, u"dpi_group0_rgb"), u"16777215");
  EXPECT_EQ(Value(1, u"dpi_group1_value"), u"3000");
  EXPECT_EQ(Value(1, u"dpi_group1_rgb"), u"8388608");  // #000080
  for (int n = 2; n < 6; ++n) {
    EXPECT_EQ(Value(1, (u"dpi_group" + ToU16(n) + u"_value").c_str()), u"111");
    EXPECT_EQ(Value(1, (u"dpi_group" + ToU16(n) + u"_rgb").c_str()), u"222");
  }
}

// kDpiOnly must leave the six non-DPI keys at 77. kFull then rewrites them, but only for the
// profile passed, which is profile 2.
TEST_F(DescriptionTest, DpiScopeLeavesTheOtherKeysAlone) {
  Load(1);
  const char16_t* others[] = {u"report_rate",     u"sleep_light",    u"move_wakeup",
                              u"move_closelight", u"liftoff_height", u"button_respondtime"};
  for (const char16_t* key : others) db_.SetConfigValue(2, key, u"77");
  db_.SetConfigValue(2, u"dpi_group0_value", u"5");
  ASSERT_TRUE(ApplyDeviceDefaults(models_, 1, program_, db_, 2, DefaultsScope::kDpiOnly));
  EXPECT_EQ(Value(2, u"dpi_group0_value"), u"400");
  for (const char16_t* key : others) EXPECT_EQ(Value(2, key), u"77") << ToUtf8(key);

  ASSERT_TRUE(ApplyDeviceDefaults(models_, 1, program_, db_, 2, DefaultsScope::kFull));
  EXPECT_EQ(Value(2, u"report_rate"), u"4");
  EXPECT_EQ(Value(2, u"sleep_light"), u"12");
  EXPECT_EQ(Value(2, u"move_wakeup"), u"0");
  EXPECT_EQ(Value(2, u"liftoff_height"), u"2");
  EXPECT_EQ(Value(1, u"report_rate"), u"4");  // only the given profile changes...
  db_.SetConfigValue(1, u"report_rate", u"9");
  ApplyDeviceDefaults(models_, 1, program_, db_, 2, DefaultsScope::kFull);
  EXPECT_EQ(Value(1, u"report_rate"), u"9");
  // Model 3 has no description file, so there are no defaults to apply and the call reports false.
  EXPECT_FALSE(ApplyDeviceDefaults(models_, 3, program_, db_, 2, DefaultsScope::kFull));
}

// Bare has no report_rate, 99 is out of range and nofile has no file, so each of those reads
// fails. After them, rate holds 0 rather than the earlier 4.
TEST_F(DescriptionTest, DefaultReportRateForTheRateReset) {
  int rate = -1;
  EXPECT_TRUE(ReadDefaultReportRate(DescriptionFile(program_, u"full"), rate));
  EXPECT_EQ(rate, 4);
  EXPECT_FALSE(ReadDefaultReportRate(DescriptionFile(program_, u"bare"), rate));
  Write("odd", "<mouse><mouse_info><report_rate default_value=\"99\"/></mouse_info></mouse>");
  EXPECT_FALSE(ReadDefaultReportRate(DescriptionFile(program_, u"odd"), rate));
  EXPECT_FALSE(ReadDefaultReportRate(DescriptionFile(program_, u"nofile"), rate));
  EXPECT_EQ(rate, 0);
}

// Values no mouse could take are not stored; the profile keeps its own.
TEST_F(DescriptionTest, ImpossibleDefaultsAreNotStored) {
  // Every DPI value except stage 3's 900 is impossible, as are report_rate, sleep_light,
  // move_wakeup, lod and button_respondtime. Each refused value adds an entry to refused, ten
  // here. The built-in value is stored in its place, while colours are still converted.
  Write("hostile", R"(<mouse><mouse_info>
    <dpi_info default_dpi="-7" dpi_count="99">
      <dpi_1 value="-800" color="#00FF00"/>
      <dpi_2 value="abc" color="#FF0000"/>
      <dpi_3 value="900" color="#0000FF"/>
    </dpi_info>
    <report_rate default_value="99"/>
    <sleep_light value="7"/>
    <move_wakeup value="5"/>
    <lod value="-4"/>
    <button_respondtime value="300"/>
  </mouse_info></mouse>)");
  models_.push_back(Model(4, u"Hostile", u"hostile"));
  // The load seeds all four profiles with the same filtering that ApplyDeviceDefaults uses, so
  // profile 1 checked below comes from Load and profile 2 from the explicit apply.
  Load(4);  // four new profiles, each with the built-in values where the file is wrong
  std::vector<std::string> refused;
  ASSERT_TRUE(ApplyDeviceDefaults(models_, 4, program_, db_, 2, DefaultsScope::kFull, &refused));
  EXPECT_EQ(refused.size(), 10u);
  for (int p : {1, 2}) {
    EXPECT_EQ(Value(p, u"dpi_count"), u"6");
    EXPECT_EQ(Value(p, u"dpi_flag"), u"6");
    EXPECT_EQ(Value(p, u"dpi_index"), u"1");
    EXPECT_EQ(Value(p, u"dpi_group0_value"), u"800");
    EXPECT_EQ(Value(p, u"dpi_group0_rgb"), u"65280");  // colours always convert
    EXPECT_EQ(Value(p, u"dpi_group1_value"), u"1600");
    EXPECT_EQ(Value(p, u"dpi_group2_value"), u"900");
    EXPECT_EQ(Value(p, u"report_rate"), u"2");
    EXPECT_EQ(Value(p, u"sleep_light"), u"1");
    EXPECT_EQ(Value(p, u"move_wakeup"), u"1");
    EXPECT_EQ(Value(p, u"liftoff_height"), u"1");
    EXPECT_EQ(Value(p, u"button_respondtime"), u"8");
  }
  // A count that lowers the stages pulls the active stage in.
  db_.SetConfigValue(2, u"dpi_index", u"5");
  Write("hostile", R"(<mouse><mouse_info><dpi_info default_dpi="4" dpi_count="3"/></mouse_info></mouse>)");
  ASSERT_TRUE(ApplyDeviceDefaults(models_, 4, program_, db_, 2, DefaultsScope::kDpiOnly));
  EXPECT_EQ(Value(2, u"dpi_count"), u"3");
  EXPECT_EQ(Value(2, u"dpi_index"), u"2");
}

// The character before the digits is skipped whatever it is. Digits are read in pairs as red,
// green and blue, and an invalid digit ends the number: "#8G0000" gives 8. Worked example:
// "#FF8000" gives 0xFF + (0x80 << 8) = 255 + 32768 = 33023. Inputs that are too long, such as
// "#1234567", give 0.
TEST(ColorText, WindowsColourHasRedInTheLowestByte) {
  struct Case { const char16_t* text; int colour; } cases[] = {
      {u"#00FF00", 65280},   {u"#FF0000", 255},    {u"#0000FF", 16711680},
      {u"#FF8000", 33023},   {u"#ff8000", 33023},  {u"#FFFFFF", 16777215},
      {u"#F80", 0xF8},       {u"#FF80", 0x80FF},   {u"#FF80A", 0xA80FF},
      {u"#GG0000", 0},       {u"#8G0000", 8},      {u"#12", 0},
      {u"#1234567", 0},      {u"", 0},             {u"X00FF00", 65280}};
  for (const Case& c : cases) EXPECT_EQ(ColorFromText(c.text), c.colour) << ToUtf8(c.text);
}

// One '#' splits into left and y, with right left at 0. Text after a third '#' is ignored, and
// empty parts read as 0.
TEST(LabelLineText, SplitsAtTheFirstTwoHashes) {
  struct Case { const char16_t* rect; int left, right, y; } cases[] = {
      {u"10#20#30", 10, 20, 30}, {u"120", 0, 0, 120}, {u"5#7", 5, 0, 7},
      {u"", 0, 0, 0},           {u"1#2#3#4", 1, 2, 3}, {u"#9#", 0, 9, 0}};
  for (const Case& c : cases) {
    const LabelLine l = ParseLabelLine(c.rect);
    EXPECT_EQ(l.left_x, c.left) << ToUtf8(c.rect);
    EXPECT_EQ(l.right_x, c.right) << ToUtf8(c.rect);
    EXPECT_EQ(l.y, c.y) << ToUtf8(c.rect);
  }
}

// At scale 1.0 with 8 keys the bottom is 170 + 360 + 210 = 740. At scale 1.5 each key row grows
// from 45 to 60 and the trailing space becomes 215.
TEST(ButtonList, PlacementGrowsWithScaleAndKeys) {
  const ButtonListRect one = ButtonListPlacement(1.0, 8);
  EXPECT_EQ(one.left, 255);
  EXPECT_EQ(one.top, 170);
  EXPECT_EQ(one.right, 465);
  EXPECT_EQ(one.bottom, 170 + 45 * 8 + 210);
  const ButtonListRect big = ButtonListPlacement(1.5, 8);
  EXPECT_EQ(big.left, 230 + 22 + 15);
  EXPECT_EQ(big.bottom, big.top + (15 + 45) * 8 + 200 + 15);
}

// The description files shipped in device/ next to the program.
TEST(ShippedDescriptions, EveryModelFileLoads) {
  const std::filesystem::path program = std::filesystem::current_path();
  // The test only runs where the shipped device folder sits in the working directory.
  if (!std::filesystem::exists(program / "device" / "rodent_pro_wireless.xml")) {
    GTEST_SKIP() << "no shipped description files beside the program";
  }
  FixedTexts texts;
  SetTextSource(&texts);
  TempFolder data;
  const std::vector<DeviceModelEntry> models = {
      Model(1, u"Rodent Pro Wireless", u"rodent_pro_wireless"),
      Model(2, u"Rodent Swift 8K", u"rodent_swift_8k")};
  // Each model gets its own database and description, but all share one data folder.
  for (const DeviceModelEntry& m : models) {
    SettingsDb db;
    DeviceDescription desc;
    const DescriptionLoad r = LoadDeviceDescription(models, m.device_type, program, data.path(), db, desc);
    EXPECT_TRUE(r.file_loaded) << ToUtf8(m.device_attr);
    EXPECT_EQ(r.current_profile, 1);
    EXPECT_FALSE(desc.buttons.empty());
    // A shipped file must give one default key per button and a DPI count from 1 to 6.
    EXPECT_EQ(desc.buttons.size(), desc.default_keys.size());
    std::u16string count;
    ASSERT_TRUE(db.GetConfigValue(1, u"dpi_count", count));
    EXPECT_GE(ParseDecimal(count), 1);
    EXPECT_LE(ParseDecimal(count), 6);
    EXPECT_EQ(desc.has_lighting, m.device_type == 1);  // only the wireless model has lighting
  }
  SetTextSource(nullptr);
}

}  // namespace

namespace {

// A device_attr that is a path never reaches a file outside the device folder.
TEST_F(DescriptionTest, AttrThatIsAPathReadsNothingOutsideTheDeviceFolder) {
  // The planted x.xml is reachable as program/device/../../x.xml, so a loader that joined the attr
  // into the path would find it.
  std::ofstream(dir_.path() / "x.xml", std::ios::binary) << kFullModel;  // program/device/../../x.xml
  // Empty names, ".." and any name with a forward or back slash map to no file.
  for (const char16_t* attr : {u"../../x", u"..", u"", u"a/b", u"a\\b"}) {
    EXPECT_TRUE(DescriptionFile(program_, attr).empty()) << ToUtf8(attr);
  }
  EXPECT_EQ(DescriptionFile(program_, u"full"), program_ / "device" / "full.xml");
  models_.push_back(Model(4, u"Outside", u"../../x"));
  // A load through such an attr reads nothing, so the fresh description keeps has_lighting false.
  const DescriptionLoad load = Load(4);
  EXPECT_FALSE(load.file_loaded);
  EXPECT_FALSE(desc_.has_lighting);
}

}  // namespace
