// rodentctl show and set against the emulated mice: what is shown, what
// reaches the mouse and the settings file, and refused values that change
// nothing. The commands run the device worker on its own thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "app/ctl/ctl_commands.h"
#include "protocol/sensor_table.h"
#include "emulator/emulator.h"
#include "platform/paths.h"
#include "store/settings_db.h"
#include "store/sqlite_db.h"
#include "app/ctl_fixture.h"
#include "worker_fixture.h"

namespace rodent {
namespace {

using test::CtlResult;

class CtlSettingsTest : public test::CtlFixture {
 protected:

  // A value of the active profile in the model's settings file.
  int Stored(const char16_t* attr, const char16_t* key) {
    SettingsDb db;
    if (!db.OpenForDevice(DataFolder("Rodent"), attr)) return -1;
    std::u16string value;
    if (!db.GetConfigValue(db.GetActiveProfile(), key, value)) return -1;
    return static_cast<int>(ParseDecimal(value));
  }

  // Write commands (0x02..0x0F) that reached a connection.
  int WritesTo(int mouse, Link link) {
    int n = 0;
    for (const WrittenReport& w : emu_.Writes(mouse, link)) n += w.data[1] >= 0x02 && w.data[1] <= 0x0F;
    return n;
  }

};

TEST_F(CtlSettingsTest, ShowPrintsTheSettingsAsRead) {
  const int m = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  const CtlResult r = Run({"show"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  for (const char* line : {"model: Rodent Pro Wireless\n", "type: 1\n", "connection: receiver\n",
                           "firmware: 1.05\n", "sensor-code: 0x11 (50..24000 DPI)\n",
                           "rates-offered: 125, 250, 500, 1000 Hz\n", "rate: 1000 Hz\n", "stage: 2\n",
                           "liftoff: 1 mm\n",
                           "wake: "}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
  }
  EXPECT_NE(r.out.find("dpi: 400:#"), std::string::npos) << r.out;
  // Reading writes nothing to the mouse, and the settings file now holds them.
  EXPECT_EQ(WritesTo(m, Link::kReceiver), 0);
  EXPECT_EQ(Stored(u"rodent_pro_wireless", u"dpi_group1_value"), 800);
}

TEST_F(CtlSettingsTest, SetStoresAndWrites) {
  const int pro = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  const int swift = emu_.AddModel(Swift8kModel(), {.cable = true});
  CtlResult r = Run({"set", "rate", "500"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(emu_.State(pro).report_rate, 0x02);
  EXPECT_EQ(Stored(u"rodent_pro_wireless", u"report_rate"), 0x02);
  EXPECT_EQ(Stored(u"rodent_pro_wireless", u"report_rate_wireless"), 0x02);

  r = Run({"set", "--type=2", "rate", "8000", "dpi", "800:#FF0000,1600", "stage", "2", "liftoff", "2",
           "sensor", "12", "sleep", "10", "wake", "off", "lights-off", "on", "response", "12"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  const MouseState s = emu_.State(swift);
  EXPECT_EQ(s.report_rate, 0x40);
  EXPECT_EQ(s.dpi_count, 2);
  EXPECT_EQ(s.dpi_index, 1);
  EXPECT_EQ(s.dpi_x[0], EncodeDpi(0x95, 800));
  EXPECT_EQ(s.dpi_x[1], EncodeDpi(0x95, 1600));
  EXPECT_EQ(s.stage_colours[0], (std::array<uint8_t, 3>{0xFF, 0x00, 0x00}));
  EXPECT_EQ(s.liftoff, 2);
  EXPECT_EQ(s.sensor_switch8, 1);
  EXPECT_EQ(s.sensor_switch4, 1);
  EXPECT_EQ(s.sleep_time, 60);
  EXPECT_EQ(s.wake_on_move, 0);
  EXPECT_EQ(s.lights_off_on_move, 1);
  EXPECT_EQ(s.button_response, 12);
  EXPECT_EQ(Stored(u"rodent_swift_8k", u"dpi_group0_rgb"), 0x0000FF);
  EXPECT_EQ(Stored(u"rodent_swift_8k", u"dpi_count"), 2);
  EXPECT_EQ(Stored(u"rodent_swift_8k", u"dpi_index"), 1);
  EXPECT_EQ(Stored(u"rodent_swift_8k", u"sensor_flag"), 12);
}

// set tells each change in show's words and units; a shorter stage list that
// moves the active stage says so too.
TEST_F(CtlSettingsTest, SetPrintsEachChange) {
  emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  CtlResult r = Run({"set", "rate", "500", "liftoff", "2", "sensor", "angle-snapping,ripple-control", "sleep", "10",
                     "response", "12", "wake", "off"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  for (const char* line : {"rate: 1000 -> 500 Hz\n", "liftoff: 1 -> 2 mm\n",
                           "sensor: motion-sync -> angle-snapping,ripple-control\n", "sleep: 5 -> 10 min\n",
                           "response: 4 -> 12 ms\n", "wake: on -> off\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
  }
  EXPECT_EQ(r.out.find("stage:"), std::string::npos) << "the stage did not move:\n" << r.out;
  EXPECT_EQ(r.out.find("note:"), std::string::npos) << "the emulated mouse keeps what it took:\n" << r.out;
  EXPECT_EQ(Stored(u"rodent_pro_wireless", u"sensor_flag"), 24);

  // The emulated mouse keeps its state within this test: the same rate again is no change.
  r = Run({"set", "rate", "500", "dpi", "800:#00FF00"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_NE(r.out.find("rate: 500 Hz (unchanged)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("dpi: 400:#FF0000,800:#00FF00,1600:#0000FF,3200:#FFFF00 -> 800:#00FF00\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("stage: 2 -> 1\n"), std::string::npos) << r.out;
}

// --json: one document that parses back, with numbers as numbers.
TEST_F(CtlSettingsTest, ShowJsonParsesBack) {
  emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  const CtlResult r = Run({"show"}, true);
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc.at("model"), "Rodent Pro Wireless");
  EXPECT_EQ(doc.at("type"), 1);
  EXPECT_EQ(doc.at("connection"), "receiver");
  EXPECT_EQ(doc.at("firmware"), "1.05");
  EXPECT_EQ(doc.at("rates_offered_hz"), nlohmann::json({125, 250, 500, 1000}));
  EXPECT_EQ(doc.at("rate_hz"), 1000);
  ASSERT_EQ(doc.at("dpi").size(), 4u);
  EXPECT_EQ(doc.at("dpi")[0], nlohmann::json({{"dpi", 400}, {"colour", "#FF0000"}}));
  EXPECT_EQ(doc.at("stage"), 2);
  EXPECT_EQ(doc.at("liftoff_mm"), 1);
  EXPECT_EQ(doc.at("sensor_options"), nlohmann::json({"motion-sync"}));
  EXPECT_EQ(doc.at("sleep_s"), 300);
  EXPECT_EQ(doc.at("wake"), true);
  EXPECT_EQ(doc.at("response_ms"), 4);

  // A command without JSON output refuses --json before touching the mouse.
  const CtlResult set = Run({"set", "rate", "500"}, true);
  EXPECT_EQ(set.status, kCtlUsage);
  EXPECT_EQ(set.out, "");
  EXPECT_EQ(set.err, "rodentctl: set has no --json output; see 'rodentctl help set'\n");
}

TEST_F(CtlSettingsTest, RefusedValuesChangeNothing) {
  const int m = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  ASSERT_EQ(Run({"show"}).status, kCtlOk);
  const std::vector<std::vector<std::string>> cases = {
      {"rate", "8000"},  {"rate", "300"},   {"rate", "fast"},   {"dpi", "30000"},    {"dpi", "10"},
      {"dpi", "1234"},   {"dpi", "800:#GG0000"}, {"dpi", "1,2,3,4,5,6,7"}, {"stage", "7"}, {"stage", "5"},
      {"liftoff", "3"},  {"sensor", "2"},   {"sleep", "3"},     {"wake", "maybe"},   {"response", "30"},
      {"bogus", "1"},    {"rate"},          {"rate", "500", "dpi", "30000"},
      // Numbers beyond the range of int are not wrapped into one.
      {"rate", "4294968296"}, {"response", "4294967308"}, {"--type=2147483648", "rate", "500"},
      {"--type=-1", "rate", "500"},
  };
  for (const auto& words : cases) {
    std::vector<std::string> args = {"set"};
    args.insert(args.end(), words.begin(), words.end());
    const CtlResult r = Run(args);
    const std::string name = words.size() > 1 ? words[0] + " " + words[1] : words[0];
    EXPECT_NE(r.status, kCtlOk) << name;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
    EXPECT_EQ(WritesTo(m, Link::kReceiver), 0) << name;
    EXPECT_EQ(Stored(u"rodent_pro_wireless", u"report_rate"), 0x01) << name;
    EXPECT_EQ(Stored(u"rodent_pro_wireless", u"dpi_group0_value"), 400) << name;
  }
}

// rodentctl takes exactly the stage values the DPI page can give (sensor 0x11:
// 100-steps from 10000 and nothing between 12000 and 13000, where the mouse
// holds 12000) and names the page's value for any other.
TEST_F(CtlSettingsTest, SetTakesTheDpiValuesThePageGives) {
  const int m = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  ASSERT_EQ(Run({"show"}).status, kCtlOk);
  struct Row {
    const char* dpi;
    int nearest;  // 0: taken as it is
  } rows[] = {{"12000", 0}, {"12300", 12000}, {"12999", 12000}, {"13000", 0},   {"13500", 13000},
              {"10050", 10000}, {"10100", 0}, {"9950", 0},      {"24000", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dpi);
    const CtlResult r = Run({"set", "dpi", std::string("400,") + row.dpi});
    if (row.nearest == 0) {
      ASSERT_EQ(r.status, kCtlOk) << r.err;
      EXPECT_EQ(Stored(u"rodent_pro_wireless", u"dpi_group1_value"), std::stoi(row.dpi));
      EXPECT_EQ(DecodeDpi(0x11, emu_.State(m).dpi_x[1]), std::stoi(row.dpi)) << "the mouse holds it";
    } else {
      EXPECT_EQ(r.status, kCtlUsage);
      EXPECT_NE(r.err.find("nearest below: " + std::to_string(row.nearest) + ")"), std::string::npos) << r.err;
    }
  }
  // The response time: the page's range, refused beyond it.
  for (const char* taken : {"4", "20"}) EXPECT_EQ(Run({"set", "response", taken}).status, kCtlOk) << taken;
  for (const char* refused : {"3", "21", "25"}) EXPECT_EQ(Run({"set", "response", refused}).status, kCtlUsage) << refused;
  EXPECT_EQ(Stored(u"rodent_pro_wireless", u"button_respondtime"), 20);
}

TEST_F(CtlSettingsTest, EchoedWordsAreEscaped) {
  emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  CtlResult r = Run({"set", "rate", "\x1b]0;x\x07\xff"});
  EXPECT_EQ(r.status, kCtlUsage);
  EXPECT_EQ(r.err.rfind("rodentctl: rate \\x1B]0;x\\x07\\xFF is not offered", 0), 0u) << r.err;
  r = Run({"set", "\x1b[2J", "1"});
  EXPECT_EQ(r.err, "rodentctl: set: unknown setting \\x1B[2J; see 'rodentctl help set'\n");
}

TEST_F(CtlSettingsTest, UnlinkedMouseIsReported) {
  emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false,
                                     .identity_when_unlinked = true});
  const CtlResult r = Run({"set", "rate", "500"});
  EXPECT_NE(r.status, kCtlOk);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// The chosen model's mouse is off behind its receiver, so the command works on
// the other attached model: one line says so, naming both.
TEST_F(CtlSettingsTest, AChangeOnAnotherModelNamesTheSilentMouseAndTheMouseChanged) {
  emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false});
  const int swift = emu_.AddModel(Swift8kModel(), {.cable = true});
  const CtlResult r = Run({"set", "rate", "500"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(emu_.State(swift).report_rate, 0x02);
  EXPECT_EQ(r.err,
            "rodentctl: the mouse behind the Rodent Pro Wireless receiver does not answer (is it switched on?); "
            "working on Rodent Swift 8K (type 2)\n");
  // With every mouse answering nothing is said.
  emu_.SetMouseOn(0, true);
  EXPECT_EQ(Run({"set", "--type=2", "rate", "1000"}).err, "");
}

// The settings file cannot keep the value: one line naming the file, a
// non-zero exit, and nothing stale or zero reaches the mouse.
TEST_F(CtlSettingsTest, StoreFailuresAreReportedAndNothingIsSent) {
  const int m = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  ASSERT_EQ(Run({"show"}).status, kCtlOk);  // the file exists, copied from the mouse
  const std::string file = SettingsDb::FileFor(DataFolder("Rodent"), u"rodent_pro_wireless").string();

  // Rows missing: the profile's configuration rows are gone.
  {
    SQLiteDB raw;
    ASSERT_TRUE(raw.Open(file.c_str(), SQLITE_OPEN_READWRITE));
    ASSERT_EQ(raw.Execute("DELETE FROM t_configdata WHERE key = 'report_rate'"), 0);
    raw.Close();
  }
  emu_.ClearWrites(m, Link::kReceiver);
  CtlResult r = Run({"set", "rate", "500"});
  EXPECT_EQ(r.status, kCtlStoreError);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
  EXPECT_EQ(WritesTo(m, Link::kReceiver), 0);

  // Locked by another program: refused within the busy time-out, naming the file.
  SQLiteDB other;
  ASSERT_TRUE(other.Open(file.c_str(), SQLITE_OPEN_READWRITE));
  ASSERT_EQ(other.Execute("BEGIN EXCLUSIVE"), 0);
  emu_.ClearWrites(m, Link::kReceiver);
  r = Run({"set", "liftoff", "2"});
  other.Execute("ROLLBACK");
  EXPECT_EQ(r.status, kCtlStoreError);
  EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("did not answer"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(WritesTo(m, Link::kReceiver), 0);
}

TEST_F(CtlSettingsTest, BrokenSettingsFileIsReportedOnceNamingTheKeptFile) {
  emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  const std::filesystem::path file = SettingsDb::FileFor(DataFolder("Rodent"), u"rodent_pro_wireless");
  std::filesystem::create_directories(file.parent_path());
  {
    std::ofstream garbage(file);
    garbage << std::string(4096, 'x');
  }
  const CtlResult r = Run({"show"});
  EXPECT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
  bool kept_named = false;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().string();
    if (name != file.string() && name.rfind(file.string(), 0) == 0 && r.err.find(name) != std::string::npos) {
      kept_named = true;
    }
  }
  EXPECT_TRUE(kept_named) << r.err;
  // The data folder and the new file are the user's alone.
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(file).permissions() & perms::all, perms::owner_read | perms::owner_write);
  EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & perms::all, perms::owner_all);
}

}  // namespace
}  // namespace rodent
