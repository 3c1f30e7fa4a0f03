// AppConfig: reading config.xml.
#include "files/app_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/text.h"
#include "support/temp_folder.h"

namespace rodent {
namespace {

// Fixture that writes each test's text as the config.xml that ConfigPath names inside a fresh
// temporary folder, so every test reads its own file.
class AppConfigTest : public ::testing::Test {
 protected:
  // Every call writes to the same path and truncates it, so a later Write replaces what an earlier
  // one left. Binary mode keeps the CRLF line ends of kConfig as they are written.
  std::string Write(const std::string& text) {
    const std::string path = AppConfig::ConfigPath(dir_);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // temp_ is declared before dir_ because dir_ is initialised from it. Members are built in
  // declaration order.
  const test::TempFolder temp_{"rodent-app-config"};
  const std::string dir_ = temp_.path().string();
};

// The sample mixes well-formed and odd values. One mouse has two modes whose vid and pid are
// written with and without 0x in either case. The "Odd" mouse has non-numeric type, mode, vid and
// pid. One language value is "abc". The caption holds an &amp; entity, and software comes after
// both device and language.info.
constexpr char kConfig[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<config>\r\n"
    "<device>\r\n"
    "<mouse name=\"Two Modes\" device_type=\"7\" device_attr=\"two\" image=\"two.png\">\r\n"
    "<mode value=\"0\" desc=\"cable\" vid=\"0x1209\" pid=\"5a01\" dev_id=\"TWO1\" hid_interface=\"2\"/>\r\n"
    "<mode value=\"1\" desc=\"receiver\" vid=\"1209\" pid=\"0X5A02\" dev_id=\"TWO1\"/>\r\n"
    "</mouse>\r\n"
    "<mouse name=\"Odd\" device_type=\"x\" device_attr=\"odd\">\r\n"
    "<mode value=\"zz\" vid=\"nothex\" pid=\"\" dev_id=\"\"/>\r\n"
    "</mouse>\r\n"
    "</device>\r\n"
    "<language.info default_lan=\"2052\">\r\n"
    "<lan value=\"1033\"/>\r\n"
    "<lan value=\"abc\"/>\r\n"
    "<lan value=\"2052\"/>\r\n"
    "</language.info>\r\n"
    "<software caption=\"Rodent &amp; Co\" version=\"2.3.4\">\r\n"
    "<website url=\"https://w\"/>\r\n"
    "<feedback url=\"https://f\"/>\r\n"
    "<qa url=\"https://q\"/>\r\n"
    "<store url=\"https://s\"/>\r\n"
    "<upgrade url=\"http://u/\"/>\r\n"
    "<copyright info=\"(c) us\"/>\r\n"
    "</software>\r\n"
    "</config>\r\n";

// The model entry carries only the mouse's own attributes. Its image is prefixed with the folder
// passed in, and its mode, vid, dev_id and reserved fields stay at 0, empty and -1 as the test
// expects.
TEST_F(AppConfigTest, ModelsConnectionsAndSupportRows) {
  AppConfig cfg;
  ASSERT_TRUE(cfg.ReadDeviceConfig(Write(kConfig), u"/skins/default/device/"));
  ASSERT_EQ(cfg.models.size(), 2u);
  const DeviceModelEntry& m = cfg.models[0];
  EXPECT_EQ(m.name, u"Two Modes");
  EXPECT_EQ(m.device_type, 7);
  EXPECT_EQ(m.device_attr, u"two");
  EXPECT_EQ(m.image, u"/skins/default/device/two.png");
  EXPECT_EQ(m.mode, 0);
  EXPECT_EQ(m.vid, 0);
  EXPECT_EQ(m.dev_id, u"");
  EXPECT_EQ(m.reserved_value, 0);
  EXPECT_EQ(m.reserved_index, -1);

  // A mouse with two modes: one model, two connections, two support rows.
  ASSERT_EQ(cfg.connections.size(), 3u);
  EXPECT_EQ(cfg.device_records.size(), 3u);
  const DeviceModelEntry& cable = cfg.connections[0];
  const DeviceModelEntry& receiver = cfg.connections[1];
  EXPECT_EQ(cable.name, u"Two Modes");
  EXPECT_EQ(cable.device_type, 7);
  EXPECT_EQ(cable.mode, 0);
  EXPECT_EQ(receiver.mode, 1);
  // With or without "0x", either case: the same numbers.
  EXPECT_EQ(cable.vid, 0x1209);
  EXPECT_EQ(receiver.vid, 0x1209);
  EXPECT_EQ(cable.pid, 0x5A01);
  EXPECT_EQ(receiver.pid, 0x5A02);
  EXPECT_EQ(cable.desc, u"cable");
  EXPECT_EQ(cable.hid_interface, u"2");
  EXPECT_EQ(receiver.hid_interface, u"");
  EXPECT_EQ(cable.dev_id, u"TWO1");

  // One support row per mode, carrying the parsed vid, pid, the owning mouse's device_type and the
  // mode's dev_id.
  ASSERT_EQ(cfg.support_rows.size(), 3u);
  EXPECT_EQ(cfg.support_rows[0].vid, 0x1209);
  EXPECT_EQ(cfg.support_rows[0].pid, 0x5A01);
  EXPECT_EQ(cfg.support_rows[0].device_type, 7);
  EXPECT_EQ(cfg.support_rows[0].mode, 0);
  EXPECT_EQ(cfg.support_rows[0].device_code, u"TWO1");
  EXPECT_EQ(cfg.support_rows[1].pid, 0x5A02);
  EXPECT_EQ(cfg.support_rows[1].mode, 1);

  // Non-numeric text reads as 0.
  EXPECT_EQ(cfg.models[1].device_type, 0);
  EXPECT_EQ(cfg.connections[2].mode, 0);
  EXPECT_EQ(cfg.connections[2].vid, 0);
  EXPECT_EQ(cfg.connections[2].pid, 0);

  // software follows device here, so it is read.
  EXPECT_EQ(cfg.version, u"2.3.4");
  EXPECT_EQ(cfg.website_url, u"https://w");
  EXPECT_EQ(cfg.feedback_url, u"https://f");
  EXPECT_EQ(cfg.qa_url, u"https://q");
  EXPECT_EQ(cfg.store_url, u"https://s");
  EXPECT_EQ(cfg.upgrade_url, u"http://u/");
  EXPECT_EQ(cfg.copyright, u"(c) us");
  // FindModel looks models up by device_type and gives nullptr when no model has that type.
  ASSERT_NE(cfg.FindModel(7), nullptr);
  EXPECT_EQ(cfg.FindModel(7)->device_attr, u"two");
  EXPECT_EQ(cfg.FindModel(8), nullptr);
}

// offered_languages starts with 9999 to show that the reading replaces the set instead of adding
// to it.
TEST_F(AppConfigTest, StartupReadsLanguagesAndProductName) {
  AppConfig cfg;
  cfg.offered_languages = {9999};
  ASSERT_TRUE(cfg.ReadStartupConfig(Write(kConfig)));
  EXPECT_EQ(cfg.default_language, 2052);
  // "abc" adds language 0.
  EXPECT_EQ(cfg.offered_languages, (std::set<int>{0, 1033, 2052}));
  EXPECT_EQ(cfg.product_name, u"Rodent & Co");
}

// The expectations show that each reading only picks up software when it follows that reading's
// own section: device for ReadDeviceConfig, language.info for ReadStartupConfig.
TEST_F(AppConfigTest, SoftwareBeforeDeviceIsNotSeenByTheDeviceReading) {
  const std::string text =
      "<config>"
      "<language.info default_lan=\"1033\"><lan value=\"1033\"/></language.info>"
      "<software caption=\"Early\" version=\"9\"><website url=\"w\"/></software>"
      "<device><mouse name=\"M\" device_type=\"1\"><mode value=\"0\" vid=\"1\" pid=\"2\"/></mouse></device>"
      "</config>";
  const std::string path = Write(text);
  AppConfig cfg;
  ASSERT_TRUE(cfg.ReadDeviceConfig(path, u""));
  EXPECT_EQ(cfg.models.size(), 1u);
  EXPECT_EQ(cfg.version, u"");
  EXPECT_EQ(cfg.website_url, u"");
  // The start-up reading finds it: it follows language.info.
  ASSERT_TRUE(cfg.ReadStartupConfig(path));
  EXPECT_EQ(cfg.product_name, u"Early");

  // software before language.info: the start-up reading misses it.
  AppConfig late;
  // The product name is preset so the test can show the missed software block leaves it untouched.
  late.product_name = u"Default";
  ASSERT_TRUE(late.ReadStartupConfig(Write("<config><software caption=\"X\"/>"
                                           "<language.info><lan value=\"1\"/></language.info></config>")));
  EXPECT_EQ(late.product_name, u"Default");
  EXPECT_EQ(late.offered_languages, (std::set<int>{1}));
}

// The config is first filled from kConfig so that clearing is visible. An unclosed document and
// plain text must both fail, empty every list and the language set, and leave version and
// product_name as they were.
TEST_F(AppConfigTest, UnreadableFileLeavesListsEmptyAndTextsAsTheyWere) {
  AppConfig cfg;
  ASSERT_TRUE(cfg.ReadDeviceConfig(Write(kConfig), u""));
  cfg.product_name = u"Kept";
  for (const char* bad : {"<config><device>", "not xml at all"}) {
    const std::string path = Write(bad);
    EXPECT_FALSE(cfg.ReadDeviceConfig(path, u""));
    EXPECT_TRUE(cfg.models.empty());
    EXPECT_TRUE(cfg.connections.empty());
    EXPECT_TRUE(cfg.device_records.empty());
    EXPECT_TRUE(cfg.support_rows.empty());
    EXPECT_EQ(cfg.version, u"2.3.4");
    EXPECT_FALSE(cfg.ReadStartupConfig(path));
    EXPECT_TRUE(cfg.offered_languages.empty());
    EXPECT_EQ(cfg.product_name, u"Kept");
  }
  EXPECT_FALSE(cfg.ReadStartupConfig(dir_ + "/missing.xml"));
}

// The table traces both parsers on the same input. ParseHex takes an optional 0x or 0X, skips a
// leading space and stops at the first non-hex digit, so "12g4" gives 0x12. ParseInt stops at the
// first non-digit, so "0x1209" gives 0 and " 5A01" gives 5; it also accepts a minus sign. Both
// clamp overflow to 2147483647.
TEST(AppConfigConversions, HexAndDecimal) {
  struct Case {
    const char16_t* text;
    int hex;
    int dec;
  };
  const Case cases[] = {
      {u"1209", 0x1209, 1209}, {u"0x1209", 0x1209, 0},  {u"0X5a02", 0x5A02, 0},
      {u" 5A01", 0x5A01, 5},   {u"", 0, 0},             {u"zz", 0, 0},
      {u"0x", 0, 0},           {u"12g4", 0x12, 12},     {u"-3", 0, -3},
      {u"FFFFFFFFFF", 2147483647, 0}, {u"99999999999", 0x7FFFFFFF, 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseHex(c.text), c.hex) << ToUtf8(c.text);
    EXPECT_EQ(ParseInt(c.text), c.dec) << ToUtf8(c.text);
  }
  // A trailing slash on the folder makes no difference to the joined path.
  EXPECT_EQ(AppConfig::ConfigPath("/opt/rodent/"), "/opt/rodent/config.xml");
  EXPECT_EQ(AppConfig::ConfigPath("/opt/rodent"), "/opt/rodent/config.xml");
}

}  // namespace
}  // namespace rodent
