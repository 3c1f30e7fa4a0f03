// Profile exchange files: the exact layout of an export, round trips, and
// imports of hostile files that must not store anything harmful.
#include <sqlite3.h>

#include <functional>

#include "exchange_fixture.h"
#include "files/profile_exchange.h"
#include "files/xml_document.h"
#include "store/schema.h"

using namespace rodent;
using rodent::test::ExchangeTest;

namespace {

// Keys that the file carries.
constexpr const char16_t* kFileKeys[] = {
    u"dpi_flag",         u"dpi_index",        u"dpi_count",        u"dpi_group0_value", u"dpi_group1_value",
    u"dpi_group2_value", u"dpi_group3_value", u"dpi_group4_value", u"dpi_group5_value", u"dpi_group0_rgb",
    u"dpi_group1_rgb",   u"dpi_group2_rgb",   u"dpi_group3_rgb",   u"dpi_group4_rgb",   u"dpi_group5_rgb",
    u"button_respondtime", u"report_rate",    u"sensor_flag",      u"liftoff_height",   u"scroll_flag",
    u"e-sports_flag",    u"sleep_light",      u"move_wakeup",      u"move_closelight"};

// Values follow from seed so that rows of different profiles and modes differ; for example, seed 3
// gives brightness 3, speed 4 and colorindex 0.
LightSetting Light(int profile, int mode, int seed) {
  LightSetting l;
  l.profile = profile;
  l.mode = mode;
  l.name = u"mode";
  l.brightness = seed % 5;
  l.speed = (seed + 1) % 5;
  l.direction = 0;
  l.colorful = 1;
  l.colorindex = seed % 3;
  // Seven colors, each masked to 24 bits.
  for (int c = 0; c < 7; ++c) l.color_value[c] = (seed * 7919 + c * 104729) & 0xFFFFFF;
  l.config_func = 3;
  l.reserved = 280 + mode;
  return l;
}

KeyAssignment Key(int profile, int code, int type, int value, int value2, const char16_t* desc) {
  KeyAssignment k;
  k.profile = profile;
  k.key_code = code;
  k.macro_type = type;
  k.macro_value = value;
  k.macro_value2 = value2;
  k.macro_desc = desc;
  return k;
}

class ProfileExchangeTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    // Profiles 1 to 4 get lights for modes 1, 2 and 0, in that order, with seed p + mode and mode
    // 1 active; later checks rebuild these rows with the same seeds.
    for (int p = 1; p <= 4; ++p) {
      for (int mode : {1, 2, 0}) ASSERT_GT(db_.InsertLight(Light(p, mode, p + mode)), 0);
      db_.SetActiveLightMode(p, 1);
    }
  }

  // Profile 2 gets values different from every default.
  void FillProfileTwo() {
    const std::pair<const char16_t*, const char16_t*> values[] = {
        {u"dpi_flag", u"4"},           {u"dpi_index", u"3"},           {u"dpi_count", u"4"},
        {u"dpi_group0_value", u"450"}, {u"dpi_group1_value", u"900"},  {u"dpi_group2_value", u"1850"},
        {u"dpi_group3_value", u"3650"}, {u"dpi_group4_value", u"7000"}, {u"dpi_group5_value", u"12000"},
        {u"dpi_group0_rgb", u"1"},     {u"dpi_group1_rgb", u"2"},      {u"dpi_group2_rgb", u"3"},
        {u"dpi_group3_rgb", u"4"},     {u"dpi_group4_rgb", u"5"},      {u"dpi_group5_rgb", u"16777215"},
        {u"button_respondtime", u"12"}, {u"report_rate", u"4"},        {u"sensor_flag", u"12"},
        {u"liftoff_height", u"2"},     {u"scroll_flag", u"0"},         {u"e-sports_flag", u"1"},
        {u"sleep_light", u"120"},      {u"move_wakeup", u"0"},         {u"move_closelight", u"0"},
    };
    for (const auto& [key, value] : values) ASSERT_TRUE(db_.SetConfigValue(2, key, value));
    // Key 3 is saved before key 1, and the expected export lists them in that same order.
    ASSERT_GT(db_.SaveKeyAssignment(Key(2, 3, 2, 4, 3, u"Shift+ Ctrl + A")), 0);
    ASSERT_GT(db_.SaveKeyAssignment(Key(2, 1, 7, 200, 17, u"two")), 0);
    // This becomes lightmode="2" in the file.
    ASSERT_TRUE(db_.SetActiveLightMode(2, 2));
    // The ampersand and quotes must be escaped in the exported name.
    ASSERT_TRUE(db_.RenameProfile(2, u"Games & \"fun\""));
  }

  // The export must succeed; the file's bytes are returned.
  std::string Export(int profile, bool lighting = true, const std::string& name = "out.xml") {
    EXPECT_TRUE(ExportProfile(db_, profile, lighting, Path(name)).ok);
    return Read(Path(name));
  }

  ProfileExchangeResult Import(const std::string& name, const std::string& bytes, int profile = 3,
                               bool lighting = true, ValueContext context = {}) {
    Write(Path(name), bytes);
    return ImportProfile(db_, profile, Path(name), lighting, context);
  }

  // Everything an import may change, for "nothing changed" checks.
  std::string Snapshot(int profile) {
    // Name, config values in map key order, key assignments, and lights with their status and all
    // seven colors, joined into one string, so equal snapshots mean none of these changed.
    std::string s;
    std::u16string name;
    db_.GetProfileName(profile, name);
    s += ToUtf8(name) + "|";
    std::map<std::u16string, std::u16string> values;
    db_.GetConfigValues(profile, values);
    for (const auto& [k, v] : values) s += ToUtf8(k) + "=" + ToUtf8(v) + ";";
    std::vector<KeyAssignment> keys;
    db_.ListKeyAssignments(profile, keys);
    for (const KeyAssignment& k : keys) {
      s += "k" + std::to_string(k.key_code) + ":" + std::to_string(k.macro_type) + "," +
           std::to_string(k.macro_value) + "," + std::to_string(k.macro_value2) + ToUtf8(k.macro_desc) + ";";
    }
    std::vector<LightSetting> lights;
    db_.ListLights(profile, lights);
    for (const LightSetting& l : lights) {
      s += "l" + std::to_string(l.mode) + ":" + std::to_string(l.brightness) + "," + std::to_string(l.speed) + "," +
           std::to_string(l.direction) + "," + std::to_string(l.colorful) + "," + std::to_string(l.colorindex) +
           "," + std::to_string(l.status);
      for (int c : l.color_value) s += "," + std::to_string(c);
      s += ";";
    }
    return s;
  }
};

// Only the first occurrence is replaced; a missing pattern fails the test and leaves the text
// unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(ProfileExchangeTest, ExportWritesTheExactLayoutFromTheExportedProfile) {
  FillProfileTwo();
  // Profile 1 stays the active one: every section must come from profile 2.
  ASSERT_EQ(db_.GetActiveProfile(), 1);
  std::vector<LightSetting> lights;
  db_.ListLights(2, lights);
  std::string light_items;
  // The light items come from profile 2's rows in the order ListLights returns them; direction and
  // colorful are the 0 and 1 that Light sets.
  for (const LightSetting& l : lights) {
    light_items += "<item light_mode=\"" + std::to_string(l.mode) + "\" brightness=\"" + std::to_string(l.brightness) +
                   "\" speed=\"" + std::to_string(l.speed) + "\" direction=\"0\" colorful=\"1\" colorindex=\"" +
                   std::to_string(l.colorindex) + "\"";
    for (int c = 0; c < 7; ++c) {
      // The file numbers colors from 1, so color_value[0] is written as color_value1.
      light_items += " color_value" + std::to_string(c + 1) + "=\"" + std::to_string(l.color_value[c]) + "\"";
    }
    light_items += "/>\r\n";
  }
  // Group N's _value and _rgb are written as value and color of DPI(N+1); macro_value3 is written
  // as 0 for both assignments.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<profile>\r\n"
      "<profileinfo name=\"Games &amp; &quot;fun&quot;\">\r\n"
      "<keyitems>\r\n"
      "<item key_code=\"3\" macro_type=\"2\" macro_value=\"4\" macro_value2=\"3\" macro_value3=\"0\" "
      "macro_desc=\"Shift+ Ctrl + A\"/>\r\n"
      "<item key_code=\"1\" macro_type=\"7\" macro_value=\"200\" macro_value2=\"17\" macro_value3=\"0\" "
      "macro_desc=\"two\"/>\r\n"
      "</keyitems>\r\n"
      "<Lightitems lightmode=\"2\">\r\n" +
      light_items +
      "</Lightitems>\r\n"
      "<Mouse_DPI dpi_flag=\"4\" dpi_index=\"3\" dpi_count=\"4\">\r\n"
      "<DPI1 value=\"450\" color=\"1\"/>\r\n"
      "<DPI2 value=\"900\" color=\"2\"/>\r\n"
      "<DPI3 value=\"1850\" color=\"3\"/>\r\n"
      "<DPI4 value=\"3650\" color=\"4\"/>\r\n"
      "<DPI5 value=\"7000\" color=\"5\"/>\r\n"
      "<DPI6 value=\"12000\" color=\"16777215\"/>\r\n"
      "</Mouse_DPI>\r\n"
      "<Mouse>\r\n"
      "<button_respondtime value=\"12\"/>\r\n"
      "<report_rate value=\"4\"/>\r\n"
      "<sensor_flag value=\"12\"/>\r\n"
      "<liftoff_height value=\"2\"/>\r\n"
      "<scroll_flag value=\"0\"/>\r\n"
      "<e-sports_flag value=\"1\"/>\r\n"
      "<sleep_light value=\"120\"/>\r\n"
      "<move_wakeup value=\"0\"/>\r\n"
      "<move_closelight value=\"0\"/>\r\n"
      "</Mouse>\r\n"
      "</profileinfo>\r\n"
      "</profile>\r\n";
  EXPECT_EQ(Export(2), expected);
}

TEST_F(ProfileExchangeTest, EmptyButtonsAndNoLightingAndTheShownName) {
  // Profile 4 has no assignments; the model has no lighting.
  const std::string text = Export(4, false);
  // With no assignments the section is written as <keyitems/>, and without lighting Mouse_DPI
  // follows it directly.
  EXPECT_NE(text.find("<profileinfo name=\"Profile 4\">\r\n<keyitems/>\r\n<Mouse_DPI "), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Lightitems"), std::string::npos);
  // A value without a row is written empty.
  RawSql("DELETE FROM t_configdata WHERE profile = 4 AND key = 'sensor_flag'");
  EXPECT_NE(Export(4, false).find("<sensor_flag value=\"\"/>"), std::string::npos);
}

TEST_F(ProfileExchangeTest, RoundTripReproducesEveryValueAndTakesTheFileName) {
  FillProfileTwo();
  const std::string text = Export(2);
  const ProfileExchangeResult r = Import("My Setup.xml", text, 3);
  ASSERT_TRUE(r.ok) << r.refused;
  EXPECT_EQ(r.skipped, 0) << (r.notes.empty() ? "" : r.notes[0]);
  std::u16string name;
  db_.GetProfileName(3, name);
  // The profile takes its name from the file, without ".xml", and not from the name inside the
  // file.
  EXPECT_EQ(ToUtf8(name), "My Setup");
  EXPECT_EQ(ToUtf8(r.name), "My Setup");
  for (const char16_t* key : kFileKeys) EXPECT_EQ(Config(3, key), Config(2, key)) << ToUtf8(key);
  EXPECT_EQ(Config(3, u"report_rate_wireless"), "4");  // kept in step with the cable rate

  std::vector<KeyAssignment> a, b;
  db_.ListKeyAssignments(2, a);
  db_.ListKeyAssignments(3, b);
  ASSERT_EQ(a.size(), b.size());
  // Compared in list order, so the import keeps the file's order of assignments.
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(b[i].key_code, a[i].key_code);
    EXPECT_EQ(b[i].macro_type, a[i].macro_type);
    EXPECT_EQ(b[i].macro_value, a[i].macro_value);
    EXPECT_EQ(b[i].macro_value2, a[i].macro_value2);
    EXPECT_EQ(b[i].macro_desc, a[i].macro_desc);
  }
  std::vector<LightSetting> la, lb;
  db_.ListLights(2, la);
  db_.ListLights(3, lb);
  ASSERT_EQ(la.size(), lb.size());
  for (size_t i = 0; i < la.size(); ++i) {
    // Every light field must match except the row id and the profile.
    LightSetting expect = la[i];
    expect.light_id = lb[i].light_id;
    expect.profile = 3;
    EXPECT_EQ(lb[i], expect) << "mode " << la[i].mode;
  }
  // Exporting the imported profile gives the same file but for its name.
  EXPECT_EQ(Replace(Export(3, true, "again.xml"), "name=\"My Setup\"", "name=\"Games &amp; &quot;fun&quot;\""),
            text);
}

TEST_F(ProfileExchangeTest, ModelWithoutLightingIgnoresTheLightSection) {
  FillProfileTwo();
  const std::string text = Export(2);
  ASSERT_TRUE(Import("x.xml", text, 3, /*lighting=*/false).ok);
  std::vector<LightSetting> lights;
  db_.ListLights(3, lights);
  std::vector<LightSetting> original;
  // Profile 3's lights as SetUp built them, with seed 3 + mode, in the same mode order.
  for (int mode : {1, 2, 0}) original.push_back(Light(3, mode, 3 + mode));
  ASSERT_EQ(lights.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lights[i].brightness, original[i].brightness);
  // The file says mode 2, but with lighting off the active mode stays 1.
  EXPECT_EQ(db_.GetActiveLightMode(3), 1);
  EXPECT_EQ(Config(3, u"dpi_group2_value"), "1850");  // the other sections were applied
}

TEST(ProfileNames, FileNamesAndShownNames) {
  // Only the last extension is dropped, whatever it is and in any case; unlike
  // std::filesystem::path::stem, which keeps ".xml" for a file with that name, this gives an empty
  // name.
  const std::pair<const char*, const char*> files[] = {
      {"/tmp/My Setup.xml", "My Setup"}, {"a.XML", "a"},          {"setup.profile", "setup"},
      {"x.xml.xml", "x.xml"},            {"配置.xml", "配置"},     {".xml", ""},
  };
  for (const auto& [file, name] : files) EXPECT_EQ(ToUtf8(ProfileNameFromFile(file)), name) << file;

  // Text 61 is "Perfil"; every other text is empty.
  struct Spanish : TextSource {
    std::u16string Text(int id) override { return id == 61 ? u"Perfil" : u""; }
  } spanish;
  SetTextSource(&spanish);
  // A stored name made of a recognized prefix and a number is shown as the current text 61 with
  // the same number; prefixes limits how many prefixes are recognized, so with 2 the Cyrillic one
  // stays as stored, and the match is case-sensitive, as "profile 1" shows.
  const struct {
    const char16_t* stored;
    int prefixes;
    const char* shown;
  } names[] = {
      {u"Profile 3", 6, "Perfil 3"},          {u"配置 2", 6, "Perfil 2"},   {u"Configuration 1", 6, "Perfil 1"},
      {u"Configuración 1", 6, "Perfil 1"},    {u"Конфигурация 4", 2, "Конфигурация 4"},
      {u"Конфигурация 4", 6, "Perfil 4"},     {u"profile 1", 6, "profile 1"}, {u"Games", 6, "Games"},
  };
  for (const auto& n : names) EXPECT_EQ(ToUtf8(ShownProfileName(n.stored, n.prefixes)), n.shown) << n.shown;
  SetTextSource(nullptr);
  // With no text source and the default prefix count, the shown name uses "Profile".
  EXPECT_EQ(ToUtf8(ShownProfileName(u"配置 2")), "Profile 2");
}

// One hostile value per case: the value is not stored, the profile keeps its
// own, and every other value of the file is imported.
TEST_F(ProfileExchangeTest, OutOfRangeAndNonNumericValuesAreSkippedInEverySection) {
  FillProfileTwo();
  const std::string good = Export(2);
  struct Case {
    const char* from;
    const char* to;
    std::function<void()> check;
  };
  // Profile 3 was set to profile 4's values before the import, so a refused value must leave it
  // equal to profile 4's.
  auto keeps = [this](const char16_t* key) {
    return [this, key]() {
      std::u16string before;
      db_.GetConfigValue(4, key, before);
      EXPECT_EQ(Config(3, key), ToUtf8(before)) << ToUtf8(key);
    };
  };
  // Profile 3's mode 2 was rebuilt from seed 5 (brightness 0, speed 1); prefixing a 5 turns
  // profile 2's brightness 4 into 54, which is refused, while the item's speed 0 from profile 2
  // still arrives.
  auto light_of_mode_2 = [this]() {
    LightSetting row;
    ASSERT_TRUE(db_.GetLight(3, 2, row));
    LightSetting expected = Light(3, 2, 5);
    LightSetting source;
    db_.GetLight(2, 2, source);
    EXPECT_EQ(row.brightness, expected.brightness);  // refused field keeps its value
    EXPECT_EQ(row.speed, source.speed);                // the rest of the item was applied
  };
  // Key 3's item is refused while key 1's still arrives.
  auto no_key_3 = [this]() {
    KeyAssignment k;
    EXPECT_FALSE(db_.GetKeyAssignment(3, 3, k));
    EXPECT_TRUE(db_.GetKeyAssignment(3, 1, k));
  };
  const Case cases[] = {
      {"dpi_count=\"4\"", "dpi_count=\"99\"", keeps(u"dpi_count")},
      {"dpi_flag=\"4\"", "dpi_flag=\"x\"", keeps(u"dpi_flag")},
      {"dpi_index=\"3\"", "dpi_index=\"-7\"", keeps(u"dpi_index")},
      {"<DPI1 value=\"450\"", "<DPI1 value=\"-800\"", keeps(u"dpi_group0_value")},
      {"<DPI2 value=\"900\"", "<DPI2 value=\"900.5\"", keeps(u"dpi_group1_value")},
      {"<DPI3 value=\"1850\"", "<DPI3 value=\"999999999\"", keeps(u"dpi_group2_value")},
      {"color=\"16777215\"", "color=\"16777216\"", keeps(u"dpi_group5_rgb")},
      {"<report_rate value=\"4\"/>", "<report_rate value=\"99\"/>", keeps(u"report_rate")},
      {"<button_respondtime value=\"12\"/>", "<button_respondtime value=\"0x10\"/>", keeps(u"button_respondtime")},
      {"<sensor_flag value=\"12\"/>", "<sensor_flag value=\"255\"/>", keeps(u"sensor_flag")},
      {"<liftoff_height value=\"2\"/>", "<liftoff_height value=\"-4\"/>", keeps(u"liftoff_height")},
      {"<scroll_flag value=\"0\"/>", "<scroll_flag value=\"7\"/>", keeps(u"scroll_flag")},
      {"<sleep_light value=\"120\"/>", "<sleep_light value=\"100000\"/>", keeps(u"sleep_light")},
      {"<move_wakeup value=\"0\"/>", "<move_wakeup value=\"\xE2\x80\x8B\"/>", keeps(u"move_wakeup")},
      {"macro_type=\"2\"", "macro_type=\"12\"", no_key_3},
      {"macro_value2=\"3\"", "macro_value2=\"300\"", no_key_3},
      {"key_code=\"3\"", "key_code=\"three\"", no_key_3},
      {"macro_type=\"2\" macro_value=\"4\"", "macro_type=\"4\" macro_value=\"4\"", no_key_3},  // no such macro
      {"<Lightitems lightmode=\"2\">", "<Lightitems lightmode=\"9\">",
       [this]() { EXPECT_EQ(db_.GetActiveLightMode(3), 1); }},
      {"<item light_mode=\"2\" brightness=\"", "<item light_mode=\"2\" brightness=\"5", light_of_mode_2},
      {"<item light_mode=\"2\"", "<item light_mode=\"77\"",
       [this]() {
         LightSetting row;
         db_.GetLight(3, 2, row);
         // With mode 2's item renamed to 77, mode 2 keeps the speed from seed 5.
         EXPECT_EQ(row.speed, Light(3, 2, 5).speed);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    // Profile 3 starts as a copy of the untouched profile 4 (lights aside).
    ASSERT_TRUE(db_.DeleteProfileKeys(3));
    for (const char16_t* key : kFileKeys) {
      std::u16string v;
      db_.GetConfigValue(4, key, v);
      db_.SetConfigValue(3, key, v);
    }
    // Lights go back to their SetUp state, with mode 1 active, so each light check compares
    // against seed 3 + mode.
    db_.DeleteLights(3);
    for (int mode : {1, 2, 0}) db_.InsertLight(Light(3, mode, 3 + mode));
    db_.SetActiveLightMode(3, 1);

    const ProfileExchangeResult r = Import("hostile.xml", Replace(good, c.from, c.to), 3);
    ASSERT_TRUE(r.ok) << r.refused;
    // Each case refuses exactly one value and says why.
    EXPECT_EQ(r.skipped, 1);
    ASSERT_FALSE(r.notes.empty());
    c.check();
    // A value of another section still arrived.
    EXPECT_EQ(Config(3, u"move_closelight"), "0");
    EXPECT_EQ(Config(3, u"e-sports_flag"), "1");
  }
}

TEST_F(ProfileExchangeTest, TheMouseDecidesWhichDpiAndRatesAreAccepted) {
  FillProfileTwo();
  // Two changes: report rate 64 and the sixth DPI stage at 26000.
  const std::string text = Replace(Replace(Export(2), "<report_rate value=\"4\"/>", "<report_rate value=\"64\"/>"),
                                   "<DPI6 value=\"12000\"", "<DPI6 value=\"26000\"");
  // Any mouse: every value fits some sensor and some rate class.
  EXPECT_EQ(Import("a.xml", text, 3).skipped, 0);
  EXPECT_EQ(Config(3, u"report_rate"), "64");

  ValueContext old_mouse;
  old_mouse.sensor_code = 0x04;  // 100..4000 in hundreds, then 500-steps up to 8000
  old_mouse.rate_class = 4;      // up to 1000 Hz
  // The target's own rate, which a refused rate leaves in place.
  ASSERT_TRUE(db_.SetConfigValue(4, u"report_rate", u"2"));
  const ProfileExchangeResult r = Import("a.xml", text, 4, true, old_mouse);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.skipped, 5);  // 450, 1850, 3650, 26000 and 8000 Hz
  // 450 is refused, so the first stage keeps profile 4's own value of 800.
  EXPECT_EQ(Config(4, u"dpi_group0_value"), "800");
  EXPECT_EQ(Config(4, u"dpi_group1_value"), "900");
  EXPECT_EQ(Config(4, u"dpi_group4_value"), "7000");
  EXPECT_EQ(Config(4, u"dpi_group5_value"), "26000");  // the profile's own value
  EXPECT_EQ(Config(4, u"report_rate"), "2");
  EXPECT_EQ(Config(4, u"report_rate_wireless"), "1");
}

TEST_F(ProfileExchangeTest, ActiveStageStaysInsideTheStageCount) {
  FillProfileTwo();
  // The profile's own index of 5 does not fit two stages either.
  ASSERT_TRUE(db_.SetConfigValue(3, u"dpi_index", u"5"));
  const std::string text =
      Replace(Replace(Export(2), "dpi_count=\"4\"", "dpi_count=\"2\""), "dpi_index=\"3\"", "dpi_index=\"3\"");
  const ProfileExchangeResult r = Import("a.xml", text, 3);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.skipped, 1);  // index 3 is not a stage of two
  EXPECT_EQ(Config(3, u"dpi_count"), "2");
  // Neither the file's 3 nor the profile's 5 fits two stages, so the index ends at 1.
  EXPECT_EQ(Config(3, u"dpi_index"), "1");
}

// The first button keeps its click, as on the key page: an item that gives it
// another function is skipped and counted (one that names the click itself
// changes nothing). A button the model lacks gets no function; without a
// known model every other button code is taken.
TEST_F(ProfileExchangeTest, TheFirstButtonKeepsItsClickAndMissingButtonsAreSkipped) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"x\">\r\n<keyitems>\r\n"
      "<item key_code=\"0\" macro_type=\"9\" macro_value=\"1\" macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"off\"/>\r\n"
      "<item key_code=\"0\" macro_type=\"9\"/>\r\n"
      "<item macro_type=\"2\" macro_value=\"4\" macro_desc=\"A\"/>\r\n"
      "<item key_code=\"0\" macro_type=\"1\" macro_value=\"1\" macro_desc=\"Left\"/>\r\n"
      "<item key_code=\"9\" macro_type=\"1\" macro_value=\"2\" macro_desc=\"Right\"/>\r\n"
      "<item key_code=\"3\" macro_type=\"2\" macro_value=\"4\" macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"A\"/>\r\n"
      "</keyitems>\r\n</profileinfo>\r\n</profile>\r\n";
  ValueContext model;
  // The model's button codes, which do not include 9.
  model.button_codes = {0, 2, 1, 3, 4, 7};
  // A row the first button should never have had is not brought back either.
  ASSERT_GT(db_.SaveKeyAssignment(Key(3, 0, 9, 1, 0, u"off")), 0);
  ASSERT_GT(db_.SaveKeyAssignment(Key(3, 9, 1, 2, 0, u"Right")), 0);
  ProfileExchangeResult r = Import("buttons.xml", text, 3, true, model);
  ASSERT_TRUE(r.ok) << r.refused;
  // The two key-0 items of type 9, the item without a key_code, and key 9 make four; the Left item
  // names the click and is neither stored nor counted.
  EXPECT_EQ(r.skipped, 4);
  ASSERT_EQ(r.notes.size(), 4u);
  EXPECT_EQ(r.notes[0], "keyitems/item 0: the first button keeps its click");
  EXPECT_EQ(r.notes[3], "keyitems/item 9: this mouse has no button with that code");
  std::vector<KeyAssignment> keys;
  db_.ListKeyAssignments(3, keys);
  // Only key 3 remains: the earlier rows for buttons 0 and 9 are gone, so the imported key section
  // replaces the profile's whole key list.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].key_code, 3);

  r = Import("buttons.xml", text, 3, true, ValueContext{});
  ASSERT_TRUE(r.ok) << r.refused;
  // Without a known model, key 9 is accepted, so only three items are skipped and the rows for 3
  // and 9 are stored, in either order.
  EXPECT_EQ(r.skipped, 3);
  db_.ListKeyAssignments(3, keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key_code + keys[1].key_code, 3 + 9);
}

TEST_F(ProfileExchangeTest, BrokenOrHugeFilesChangeNothing) {
  FillProfileTwo();
  const std::string good = Export(2);
  std::string many = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"x\">\r\n<keyitems>\r\n";
  // 100000 complete items.
  for (int i = 0; i < 100000; ++i) many += "<item key_code=\"3\" macro_type=\"1\" macro_value=\"1\"/>\r\n";
  many += "</keyitems>\r\n</profileinfo>\r\n</profile>\r\n";
  std::string compact = "<profile><profileinfo><keyitems>";
  // The same count of empty items, in a much smaller file.
  for (int i = 0; i < 100000; ++i) compact += "<item/>";
  compact += "</keyitems></profileinfo></profile>";
  std::string lights = "<profile><profileinfo><keyitems/><Lightitems lightmode=\"1\">";
  // 300 light items under one Lightitems.
  for (int i = 0; i < 300; ++i) lights += "<item light_mode=\"1\" brightness=\"0\"/>";
  lights += "</Lightitems></profileinfo></profile>";
  const std::pair<const char*, std::string> files[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"empty", ""},
      {"not xml", "profile"},
      {"other root", "<macro><macroinfo macro_name=\"a\"/></macro>"},
      {"100000 items", many},
      {"100000 compact items", compact},
      {"300 light items", lights},
  };
  // An extra row that an applied key section would remove, so even a partial import shows up in
  // the snapshot.
  ASSERT_GT(db_.SaveKeyAssignment(Key(3, 2, 3, 5, 0, u"media")), 0);
  const std::string before = Snapshot(3);
  for (const auto& [what, bytes] : files) {
    const ProfileExchangeResult r = Import("bad.xml", bytes, 3);
    EXPECT_FALSE(r.ok) << what;
    EXPECT_FALSE(r.refused.empty()) << what;
    EXPECT_EQ(Snapshot(3), before) << what;
  }
  // A file that does not exist also fails and leaves the profile as it was.
  EXPECT_FALSE(ImportProfile(db_, 3, Path("missing.xml"), true, {}).ok);
  EXPECT_EQ(Snapshot(3), before);
}

TEST_F(ProfileExchangeTest, AFailureHalfwayLeavesTheProfileAsItWas) {
  FillProfileTwo();
  const std::string text = Export(2);
  ASSERT_GT(db_.SaveKeyAssignment(Key(3, 2, 3, 5, 0, u"media")), 0);
  const std::string before = Snapshot(3);
  // The last value of the file cannot be written.
  RawSql(
      "CREATE TRIGGER refuse BEFORE UPDATE ON t_configdata WHEN NEW.key = 'move_closelight' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The refused update comes after the earlier values and the other sections, so the equal
  // snapshot shows all of them were undone.
  const ProfileExchangeResult r = Import("a.xml", text, 3);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(Snapshot(3), before);
  RawSql("DROP TRIGGER refuse");
  // Once the trigger is gone, the same file imports and changes the profile, so the earlier
  // failure came only from the trigger.
  EXPECT_TRUE(Import("a.xml", text, 3).ok);
  EXPECT_NE(Snapshot(3), before);
}

}  // namespace
