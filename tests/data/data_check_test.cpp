// The data that ships with the program: config.xml and the model descriptions
// describe every emulated model, and the data check catches the mistakes that
// make mice unrecognised or mis-recognised.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "build_info.h"
#include "common/text.h"
#include "files/app_config.h"
#include "files/config_check.h"
#include "files/device_description.h"
#include "files/xml_document.h"
#include "protocol/write_reports.h"
#include "support/temp_folder.h"

namespace rodent {
namespace {

// Puts each problem on its own line, so a list can be searched for one complaint with find and
// printed as a failure message. An empty list gives "", which the cases expecting no problem
// compare against.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The emulated models (the emulator's default scenario attaches these).
struct EmulatedModel {
  const char16_t* name;
  // device_type is the key FindModel looks the model up by. device_attr names the description
  // file, device/<device_attr>.xml.
  int device_type;
  const char16_t* device_attr;
  // Every support row of this model must carry this as its device_code.
  const char16_t* code;
  // cable_pid is expected on a mode-0 row and receiver_pid on a following mode-1 row, both with
  // vid 0x1209.
  int cable_pid;
  int receiver_pid;  // 0: cable only
  // Must match both the menu's light flag and light_1's enable flag in the description.
  bool lighting;
  // Compared with report_rate's default_value after ParseInt.
  int report_rate;   // default report-rate code
};
// One model has a receiver and lighting, and the other is cable-only without lighting, so both
// branches of each check below are exercised.
const EmulatedModel kEmulated[] = {
    {u"Rodent Pro Wireless", 1, u"rodent_pro_wireless", u"RPW1", 0x5A01, 0x5A02, true, 1},
    {u"Rodent Swift 8K", 2, u"rodent_swift_8k", u"RS8K", 0x5A03, 0, false, 64},
};

// Tests run in build/bin, where a copy of data/ lies.
TEST(ShippedData, ConfigurationDescribesEveryEmulatedModel) {
  // ReadStartupConfig supplies the product name and languages, and ReadDeviceConfig supplies the
  // models, support rows and software entries, so both must succeed before anything is compared.
  AppConfig cfg;
  ASSERT_TRUE(cfg.ReadStartupConfig("config.xml"));
  EXPECT_EQ(cfg.product_name, u"Rodent");
  EXPECT_EQ(cfg.offered_languages, (std::set<int>{1031, 1033, 1036, 1041, 1046, 1049, 2052, 3082}));
  ASSERT_TRUE(cfg.ReadDeviceConfig("config.xml", u"skins/default/device/"));
  // The version in config.xml must equal the build's RODENT_VERSION, so changing one without the
  // other fails here.
  EXPECT_EQ(ToUtf8(cfg.version), RODENT_VERSION) << "config.xml and the project version differ";
  // No update service is shipped: the user names one (README, Updates).
  EXPECT_TRUE(cfg.upgrade_url.empty()) << ToUtf8(cfg.upgrade_url);
  EXPECT_FALSE(cfg.website_url.empty());
  EXPECT_FALSE(cfg.copyright.empty());

  // With equal counts and a FindModel hit for each distinct emulated type, config.xml can list no
  // extra model.
  ASSERT_EQ(cfg.models.size(), std::size(kEmulated));
  for (const EmulatedModel& e : kEmulated) {
    SCOPED_TRACE(ToUtf8(e.name));
    const DeviceModelEntry* m = cfg.FindModel(e.device_type);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, e.name);
    EXPECT_EQ(m->device_attr, e.device_attr);
    // Rows are collected in file order, so the expected list also fixes the order: cable (mode 0)
    // first, then receiver (mode 1). For Rodent Pro Wireless that is {(0, 0x5A01), (1, 0x5A02)};
    // for Rodent Swift 8K it is only {(0, 0x5A03)}.
    std::vector<std::pair<int, int>> seen;  // (mode, pid)
    for (const ConfigSupportRow& r : cfg.support_rows) {
      if (r.device_type != e.device_type) continue;
      EXPECT_EQ(r.vid, 0x1209);
      EXPECT_EQ(r.device_code, e.code);
      seen.emplace_back(r.mode, r.pid);
    }
    std::vector<std::pair<int, int>> expected = {{0, e.cable_pid}};
    if (e.receiver_pid) expected.emplace_back(1, e.receiver_pid);
    EXPECT_EQ(seen, expected);

    // Its description: lighting as the model has it, defaults, no firmware address.
    XmlDocument d;
    // FindNext moves forward through siblings, so the file must have menu before mouse_info, and
    // light_1 inside light_info.
    ASSERT_TRUE(d.LoadFile("device/" + ToUtf8(e.device_attr) + ".xml")) << d.LastResult();
    ASSERT_TRUE(d.FindNext(u"mouse") && d.EnterElement());
    ASSERT_TRUE(d.FindNext(u"menu"));
    EXPECT_EQ(d.Attribute(u"light") == u"1", e.lighting);
    // The shipped descriptions must carry no firmware element; if one appears, its url is printed.
    EXPECT_FALSE(d.FindNext(u"firmware")) << ToUtf8(d.Attribute(u"url"));
    ASSERT_TRUE(d.FindNext(u"mouse_info") && d.EnterElement());
    ASSERT_TRUE(d.FindNext(u"light_info") && d.EnterElement() && d.FindNext(u"light_1"));
    EXPECT_EQ(d.Attribute(u"enable") == u"1", e.lighting);
    // LeaveElement returns from light_info's children, so report_rate is looked for among
    // mouse_info's children.
    ASSERT_TRUE(d.LeaveElement() && d.FindNext(u"report_rate"));
    // Rodent Swift 8K must give 64 and Rodent Pro Wireless 1.
    EXPECT_EQ(ParseInt(d.Attribute(u"default_value")), e.report_rate);
  }
}

// Width and height of a PNG file from its header; {0, 0} when it is no PNG.
std::pair<int, int> PngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return {0, 0};
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(std::begin(kSignature), std::end(kSignature), h) || std::string(h + 12, h + 16) != "IHDR") {
    return {0, 0};
  }
  // Example: the bytes 00 00 01 40 at offset 16 give a width of 320.
  auto be32 = [&](int at) { return int(h[at]) << 24 | int(h[at + 1]) << 16 | int(h[at + 2]) << 8 | int(h[at + 3]); };
  return {be32(16), be32(20)};
}

// The numbers a language file defines.
std::set<int> LanguageNumbers(const std::string& path) {
  std::ifstream in(path);
  std::set<int> numbers;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) numbers.insert(std::stoi(line));
  }
  return numbers;
}

// Both pictures of each model exist; its buttons are named by texts of both
// languages, and each button's label line lies on the buttons page picture,
// which the page shows at the picture's own size.
TEST(ShippedData, PicturesAndButtonLabelsOfEveryModel) {
  AppConfig cfg;
  ASSERT_TRUE(cfg.ReadDeviceConfig("config.xml", u"skins/default/device/"));
  const std::set<int> english = LanguageNumbers("language/1033.lan");
  const std::set<int> chinese = LanguageNumbers("language/2052.lan");
  // Only the English set is asserted non-empty; an empty Chinese set still fails every key's
  // membership check below.
  ASSERT_FALSE(english.empty());
  for (const EmulatedModel& e : kEmulated) {
    SCOPED_TRACE(ToUtf8(e.name));
    const DeviceModelEntry* m = cfg.FindModel(e.device_type);
    ASSERT_NE(m, nullptr);
    // The model's card image from config.xml only has to be a PNG; its size is not checked.
    const auto card = PngSize(ToUtf8(m->image));
    EXPECT_GT(card.first, 0) << ToUtf8(m->image) << " is missing or no PNG";

    XmlDocument d;
    ASSERT_TRUE(d.LoadFile("device/" + ToUtf8(e.device_attr) + ".xml")) << d.LastResult();
    ASSERT_TRUE(d.FindNext(u"mouse") && d.EnterElement());
    ASSERT_TRUE(d.FindNext(u"image_file"));
    // mouse_img is relative to the skin's device folder, and that picture's size bounds every
    // label line below.
    const std::string picture = "skins/default/device/" + ToUtf8(d.Attribute(u"mouse_img"));
    const auto [width, height] = PngSize(picture);
    ASSERT_GT(width, 0) << picture << " is missing or no PNG";
    ASSERT_TRUE(d.FindNext(u"mouse_key") && d.EnterElement());
    int keys = 0;
    while (d.FindNext(u"key")) {
      ++keys;
      for (const char16_t* attr : {u"name", u"func_desc"}) {
        const int text = ParseInt(d.Attribute(attr));
        EXPECT_TRUE(english.count(text) && chinese.count(text))
            << "key " << keys << ": " << ToUtf8(attr) << " " << text << " is not in both language files";
      }
      // rect is left#right#y. The line must run left to right and lie strictly inside the picture:
      // for example, 92#143#186 needs a picture wider than 143 pixels and taller than 186.
      const LabelLine line = ParseLabelLine(d.Attribute(u"rect"));
      EXPECT_TRUE(0 <= line.left_x && line.left_x < line.right_x && line.right_x < width && 0 <= line.y &&
                  line.y < height)
          << "key " << keys << ": rect " << ToUtf8(d.Attribute(u"rect")) << " is off the " << width << "x"
          << height << " picture";
    }
    EXPECT_EQ(keys, 6);
  }
}

// Restoring a button's default deletes its row, so the mouse then does what
// its key table does without one: the default a description names must be
// exactly that. A button whose default is a mouse button's click is the
// button of that HID bit and is named so; its function text is the one the
// page shows for the value.
TEST(ShippedData, EachButtonsDefaultIsWhatTheMouseDoesAndIsNamedByItsBit) {
  // kByBit pairs each button bit with the name text its key must carry. kFunctionText pairs a
  // func_value with the function text expected for it.
  struct Button {
    int bit, name;
  };
  const Button kByBit[] = {{0x01, 190}, {0x02, 191}, {0x04, 192}, {0x08, 110}, {0x10, 109}};
  const std::pair<int, int> kFunctionText[] = {{1, 106}, {2, 108}, {3, 107}, {5, 109}, {6, 110}};
  const MacroLookup no_macros = [](int) { return std::optional<MacroRecord>(); };
  // A key table built from no rows and no macros is the mouse's behaviour once a button's row has
  // been deleted.
  const KeyTable factory = BuildKeyTable({}, no_macros);
  for (const EmulatedModel& e : kEmulated) {
    SCOPED_TRACE(ToUtf8(e.name));
    XmlDocument d;
    ASSERT_TRUE(d.LoadFile("device/" + ToUtf8(e.device_attr) + ".xml")) << d.LastResult();
    ASSERT_TRUE(d.FindNext(u"mouse") && d.EnterElement() && d.FindNext(u"mouse_key") && d.EnterElement());
    std::set<int> bits;
    while (d.FindNext(u"key")) {
      KeyAssignment row;
      row.key_code = ParseInt(d.Attribute(u"key_value"));
      row.macro_type = ParseInt(d.Attribute(u"func_type"));
      row.macro_value = ParseInt(d.Attribute(u"func_value"));
      const int name = ParseInt(d.Attribute(u"name"));
      SCOPED_TRACE("key_value " + std::to_string(row.key_code));
      // key_value indexes the factory table, so it must lie in [0, kKeySlotsSent) before it is
      // used.
      ASSERT_TRUE(row.key_code >= 0 && row.key_code < kKeySlotsSent);
      const KeySlotCode own = factory[static_cast<size_t>(row.key_code)];
      // Running the row through KeyCodeOfRow must give the factory code of its slot, so restoring
      // this default changes nothing on the mouse.
      EXPECT_EQ(KeyCodeOfRow(row, own, no_macros), own);
      // Only rows with func_type 1 whose factory code begins with 0x10 are checked further. own[1]
      // is then the button bit; for example, a key with bit 0x04 must be named by text 192.
      if (row.macro_type != 1 || own[0] != 0x10) continue;
      bits.insert(own[1]);
      for (const Button& b : kByBit) {
        if (b.bit == own[1]) {
          EXPECT_EQ(name, b.name) << "the button of bit " << b.bit;
        }
      }
      // For example, a func_value of 5 requires func_desc 109; values not listed are not checked.
      for (const auto& [value, text] : kFunctionText) {
        if (value == row.macro_value) {
          EXPECT_EQ(ParseInt(d.Attribute(u"func_desc")), text);
        }
      }
    }
    // Each model must offer all five button bits, each on at least one key.
    EXPECT_EQ(bits, (std::set<int>{0x01, 0x02, 0x04, 0x08, 0x10}));
  }
}

// The shipped config, read with an empty image prefix, must give CheckConfigData nothing to report
// when the working folder holds the description files.
TEST(ShippedData, PassesTheDataCheck) {
  AppConfig cfg;
  ASSERT_TRUE(cfg.ReadDeviceConfig("config.xml", u""));
  const std::vector<std::string> problems = CheckConfigData(cfg, ".");
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// Bad data: each fixture must be caught with the matching complaint.
class DataCheckTest : public ::testing::Test {
 protected:
  // Creates the fixture folder with a device subfolder and copies the shipped description in as
  // a.xml and b.xml. Models A and B therefore have valid descriptions, and only the config under
  // test can cause a complaint.
  void SetUp() override {
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/device'").c_str()), 0);
    // Every model named below gets the shipped description unless a case removes it.
    for (const char* attr : {"a", "b"}) {
      std::ifstream in("device/rodent_pro_wireless.xml", std::ios::binary);
      std::ofstream(dir_ + "/device/" + attr + ".xml", std::ios::binary) << in.rdbuf();
    }
  }

  // Writes config.xml with the given mouse elements inside config/device, after an XML declaration
  // and CRLF. It then reads the file back through AppConfig::ConfigPath and returns
  // CheckConfigData's problems for that folder. Each call overwrites the previous config.
  std::vector<std::string> Check(const std::string& devices) {
    std::ofstream(dir_ + "/config.xml", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config><device>" << devices
        << "</device></config>";
    AppConfig cfg;
    EXPECT_TRUE(cfg.ReadDeviceConfig(AppConfig::ConfigPath(dir_), u""));
    return CheckConfigData(cfg, dir_);
  }
  // temp_ is declared before dir_ because members are built in declaration order, so its path
  // exists when dir_ is initialised.
  const rodent::test::TempFolder temp_{"rodent-data-check"};
  const std::string dir_ = temp_.path().string();
};

TEST_F(DataCheckTest, EachMistakeIsReported) {
  struct Case {
    const char* what;
    const char* devices;
    const char* complaint;  // empty: no problem expected
  };
  // "pair and code twice" shows that vid and pid are compared as numbers: 0x1209 with 0001 equals
  // 1209 with 1, so B repeats A's cable pair. One receiver pair shared by two models is accepted,
  // but a pair used as cable by one model and receiver by another is not.
  const Case cases[] = {
      {"sound data",
       "<mouse name=\"A\" device_type=\"1\" device_attr=\"a\">"
       "<mode value=\"0\" vid=\"1209\" pid=\"1\" dev_id=\"AAAA\"/><mode value=\"1\" vid=\"1209\" pid=\"2\" dev_id=\"AAAA\"/></mouse>"
       "<mouse name=\"B\" device_type=\"2\" device_attr=\"b\">"
       "<mode value=\"1\" vid=\"1209\" pid=\"2\" dev_id=\"BBBB\"/></mouse>",  // a shared receiver
       ""},
      {"pair and code twice",
       "<mouse name=\"A\" device_type=\"1\" device_attr=\"a\"><mode value=\"0\" vid=\"1209\" pid=\"1\" dev_id=\"AAAA\"/></mouse>"
       "<mouse name=\"B\" device_type=\"2\" device_attr=\"b\"><mode value=\"0\" vid=\"0x1209\" pid=\"0001\" dev_id=\"AAAA\"/></mouse>",
       "is listed twice"},
      {"cable and receiver",
       "<mouse name=\"A\" device_type=\"1\" device_attr=\"a\"><mode value=\"0\" vid=\"1209\" pid=\"1\" dev_id=\"AAAA\"/></mouse>"
       "<mouse name=\"B\" device_type=\"2\" device_attr=\"b\"><mode value=\"1\" vid=\"1209\" pid=\"1\" dev_id=\"BBBB\"/></mouse>",
       "both as cable and as receiver"},
      {"short code first",
       "<mouse name=\"A\" device_type=\"1\" device_attr=\"a\"><mode value=\"0\" vid=\"1209\" pid=\"1\" dev_id=\"\"/></mouse>"
       "<mouse name=\"B\" device_type=\"2\" device_attr=\"b\"><mode value=\"0\" vid=\"1209\" pid=\"1\" dev_id=\"BBBB\"/></mouse>",
       "type 101"},
      {"short code last is harmless",
       "<mouse name=\"B\" device_type=\"2\" device_attr=\"b\"><mode value=\"0\" vid=\"1209\" pid=\"1\" dev_id=\"BBBB\"/></mouse>"
       "<mouse name=\"A\" device_type=\"1\" device_attr=\"a\"><mode value=\"0\" vid=\"1209\" pid=\"1\" dev_id=\"AB\"/></mouse>",
       ""},
      {"no description file",
       "<mouse name=\"C\" device_type=\"3\" device_attr=\"c\"><mode value=\"0\" vid=\"1209\" pid=\"3\" dev_id=\"CCCC\"/></mouse>",
       "device/c.xml: cannot be read"},
      {"no device_attr",
       "<mouse name=\"C\" device_type=\"3\"><mode value=\"0\" vid=\"1209\" pid=\"3\" dev_id=\"CCCC\"/></mouse>",
       "has no device_attr"},
      {"no modes", "<mouse name=\"A\" device_type=\"1\" device_attr=\"a\"/>", "no connection"},
      {"same type twice",
       "<mouse name=\"A\" device_type=\"1\" device_attr=\"a\"><mode value=\"0\" vid=\"1209\" pid=\"1\" dev_id=\"AAAA\"/></mouse>"
       "<mouse name=\"B\" device_type=\"1\" device_attr=\"b\"><mode value=\"0\" vid=\"1209\" pid=\"2\" dev_id=\"BBBB\"/></mouse>",
       "used by two models"},
      {"reserved type",
       "<mouse name=\"A\" device_type=\"101\" device_attr=\"a\"><mode value=\"0\" vid=\"1209\" pid=\"1\" dev_id=\"AAAA\"/></mouse>",
       "reserved device type"},
      {"bad mode",
       "<mouse name=\"A\" device_type=\"1\" device_attr=\"a\"><mode value=\"2\" vid=\"1209\" pid=\"1\" dev_id=\"AAAA\"/></mouse>",
       "has mode 2"},
  };
  for (const Case& c : cases) {
    const std::string problems = Joined(Check(c.devices));
    // An empty complaint expects no problems at all. Otherwise the complaint need only appear
    // somewhere in the joined text, and the whole list is printed on failure.
    if (*c.complaint == 0) {
      EXPECT_EQ(problems, "") << c.what;
    } else {
      EXPECT_NE(problems.find(c.complaint), std::string::npos) << c.what << ":\n" << problems;
    }
  }
}

// The upgrade url's scheme is compared without regard to case: http is reported, while HTTPS
// passes. An empty url means no update service and also passes.
TEST_F(DataCheckTest, AnUpdateServiceAddressMustBeHttps) {
  const std::string model =
      "<mouse name=\"A\" device_type=\"1\" device_attr=\"a\"><mode value=\"0\" vid=\"1209\" pid=\"1\" dev_id=\"AAAA\"/></mouse>";
  for (const auto& [upgrade, complaint] : {std::pair<std::string, std::string>{"http://updates.example/app/", "is not https"},
                                           {"HTTPS://updates.example/app/", ""},
                                           {"", ""}}) {
    SCOPED_TRACE(upgrade);
    // A software element is written here because Check writes only the device section.
    std::ofstream(dir_ + "/config.xml", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config><device>" << model
        << "</device><software caption=\"R\" version=\"1.0.0\"><upgrade url=\"" << upgrade
        << "\"/></software></config>";
    AppConfig cfg;
    ASSERT_TRUE(cfg.ReadDeviceConfig(AppConfig::ConfigPath(dir_), u""));
    const std::string problems = Joined(CheckConfigData(cfg, dir_));
    if (complaint.empty()) {
      EXPECT_EQ(problems, "");
    } else {
      EXPECT_NE(problems.find(complaint), std::string::npos) << problems;
    }
  }
}

// Each case is the shipped description with one text edit, written to its own file and given to
// CheckDescriptionFile. The unedited copy must pass, which shows that the edit, not the base file,
// causes each complaint.
TEST_F(DataCheckTest, DescriptionMistakesAreReported) {
  std::ifstream in("device/rodent_pro_wireless.xml", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(good.empty());
  // Only the first occurrence is replaced. If the anchor text is absent, the test fails instead of
  // a case quietly checking the unedited file.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
  };
  struct Case {
    std::string text;
    const char* complaint;
  };
  // Moving "menu" after "custom": the reader finds "menu" and then never sees "custom".
  const std::string menu = "<menu light=\"1\"/>\r\n";
  // menu is cut out and put back just before mouse_key, after custom.
  std::string moved = replaced(menu, "");
  moved.insert(moved.find("<mouse_key"), menu);
  // A firmware element needs a non-empty https url; the last case shows that such a url is
  // accepted.
  const Case cases[] = {
      {good, ""},
      {moved, "\"custom\" missing or out of order"},
      {replaced("rect=\"92#143#186\"", "rect=\"92\""), "not \"left#right#y\""},
      {replaced("<dpi_2 value=\"800\" color=\"#0000FF\"/>", ""), "dpi_2 missing"},
      {replaced("color=\"#0000FF\"", "color=\"blue\""), "not #RRGGBB"},
      {replaced("default_value=\"1\"", "default_value=\"1000\""), "not a rate code"},
      {replaced("<lod value=\"1\"/>", ""), "\"lod\" missing"},
      {replaced("key_value=\"1\"", "key_value=\"0\""), "used twice"},
      {replaced("</mouse>", "</mous>"), "cannot be read"},
      {replaced("<mouse_key>", "<firmware url=\"\"/><mouse_key>"), "has no url"},
      {replaced("<mouse_key>", "<firmware url=\"http://mirror.example/fw\"/><mouse_key>"), "is not https"},
      {replaced("<mouse_key>", "<firmware url=\"https://updates.example/fw\"/><mouse_key>"), ""},
  };
  int k = 0;
  for (const Case& c : cases) {
    // k numbers the files x0.xml, x1.xml and so on, so each case is checked from its own file.
    const std::string path = dir_ + "/device/x" + std::to_string(k++) + ".xml";
    std::ofstream(path, std::ios::binary) << c.text;
    const std::string problems = Joined(CheckDescriptionFile(path));
    if (*c.complaint == 0) {
      EXPECT_EQ(problems, "");
    } else {
      EXPECT_NE(problems.find(c.complaint), std::string::npos) << c.complaint << ":\n" << problems;
    }
  }
}

}  // namespace
}  // namespace rodent
