// rodentctl profile and macro against the emulated mice: the profile list,
// switching (the full write reaches the mouse), renaming, exchange-file round
// trips, hostile imports that store and send nothing out of range, the macro
// commands, and errors as one line with their exit codes. The commands run
// the device worker on its own thread.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ctl/ctl_key.h"
#include "app/ctl/ctl_macro.h"
#include "app/ctl_fixture.h"
#include "app/ctl/ctl_profile.h"
#include "common/text.h"
#include "common/texts.h"
#include "protocol/command_report.h"
#include "emulator/emulator.h"
#include "files/profile_exchange.h"
#include "platform/paths.h"
#include "store/settings_db.h"
#include "store/sqlite_db.h"

namespace rodent {
namespace {

namespace fs = std::filesystem;

// The settings-file name part of the emulated Pro Wireless. File() passes it with the data folder
// to SettingsDb::FileFor, so the locked-file test opens the same file that rodentctl writes.
constexpr const char16_t* kAttr = u"rodent_pro_wireless";

using test::CtlResult;

// Counts newline characters. The error tests use it to require that a failure prints exactly one
// line on standard error; text without a final newline counts as zero lines.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Reads in binary so the CRLF line ends of exchange files stay as written, which lets two exports
// be compared byte for byte. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes in binary so the "\r\n" in the test texts reaches the file unchanged. An existing file is
// replaced.
void WriteAll(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// Registers the profile and macro commands before the base SetUp runs. Tests that also need key
// set add CtlKeyCommand themselves, as the hostile-files test does.
class CtlProfileMacroTest : public test::CtlFixture {
 protected:
  void SetUp() override {
    AddCtlCommand(CtlProfileCommand());
    AddCtlCommand(CtlMacroCommand());
    CtlFixture::SetUp();
    // If the base setup failed fatally, no mouse is added and mouse_ stays -1.
    if (HasFatalFailure()) return;
    // The mouse is reached only through its receiver, so every write the tests inspect is read
    // from Link::kReceiver.
    mouse_ = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  }

  std::string File() const { return SettingsDb::FileFor(DataFolder("Rodent"), kAttr).string(); }

  // Reads all stored values of one profile at once, so a whole profile can be compared before and
  // after a refused or partial import.
  std::map<std::u16string, std::u16string> Values(int profile) {
    std::map<std::u16string, std::u16string> values;
    Db()->GetConfigValues(profile, values);
    return values;
  }
  // operator[] makes an empty entry for a key that is missing, so a missing value reads as an
  // empty string instead of throwing.
  std::string Value(int profile, const std::u16string& key) { return ToUtf8(Values(profile)[key]); }

  // Command codes of the write reports that reached the mouse.
  std::multiset<int> WrittenCommands() {
    std::multiset<int> codes;
    for (const WrittenReport& w : emu_.Writes(mouse_, Link::kReceiver)) {
      // Only command codes from 0x02 to 0x0F are kept. A multiset keeps repeats, so a test can
      // require one write per command, not merely at least one.
      if (w.data[1] >= 0x02 && w.data[1] <= 0x0F) codes.insert(w.data[1]);
    }
    return codes;
  }

  int mouse_ = -1;
};

// A profile of distinct values that the pages of this mouse could produce.
void FillProfile(SettingsDb& db, int profile) {
  // The values are distinct, so a value that lands in the wrong field shows up. For example,
  // dpi_group2_rgb 0x123456 must reach the mouse as stage colour bytes 0x56, 0x34, 0x12.
  const std::map<std::u16string, int> values = {
      {u"report_rate", 2},          {u"dpi_count", 3},          {u"dpi_flag", 3},          {u"dpi_index", 2},
      {u"dpi_group0_value", 500},   {u"dpi_group1_value", 1500}, {u"dpi_group2_value", 3200},
      {u"dpi_group0_rgb", 0x0000FF}, {u"dpi_group1_rgb", 0x00FF00}, {u"dpi_group2_rgb", 0x123456},
      {u"liftoff_height", 2},       {u"sensor_flag", 12},       {u"sleep_light", 60},
      {u"move_wakeup", 0},          {u"move_closelight", 1},    {u"button_respondtime", 14},
  };
  // An ASSERT in a void helper returns only from FillProfile, so the calling test goes on; the
  // ASSERT still marks the test failed.
  for (const auto& [key, value] : values) ASSERT_TRUE(db.SetConfigValue(profile, key, ToU16(value)));
  // One key row, key code 3 with type 1 and value 2. The round-trip test later looks for
  // key_code="3" in the export.
  KeyAssignment key;
  key.profile = profile;
  key.key_code = 3;
  key.macro_type = 1;
  key.macro_value = 2;
  key.macro_desc = u"Right";
  ASSERT_GT(db.SaveKeyAssignment(key), 0);
}

// The window's language: text 61 names a profile.
class Spanish final : public TextSource {
 public:
  // Only id 61 has a text. Every other id gives an empty string.
  std::u16string Text(int id) override { return id == 61 ? u"Perfil" : u""; }
};

TEST_F(CtlProfileMacroTest, ListSelectAndRename) {
  // The first run creates the settings file. With no text source, the default names are stored in
  // English.
  CtlResult r = Run({"profile", "list"});  // makes the settings file, without language texts
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(r.out, "* 1  Profile 1\n  2  Profile 2\n  3  Profile 3\n  4  Profile 4\n");
  // The stored names as the window shows them in another language.
  Spanish spanish;
  // The text source is set only around this one run and cleared at once, so later runs show the
  // stored names again.
  SetTextSource(&spanish);
  r = Run({"profile", "list"});
  SetTextSource(nullptr);
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(r.out, "* 1  Perfil 1\n  2  Perfil 2\n  3  Perfil 3\n  4  Perfil 4\n");
  std::u16string stored;
  // The stored name stays English: the language changes only what is printed.
  ASSERT_TRUE(Db()->GetProfileName(2, stored));
  EXPECT_EQ(ToUtf8(stored), "Profile 2");

  { auto db = Db(); ASSERT_TRUE(db); FillProfile(*db, 3); }
  // Clears the record first, so that only the writes of the select are counted.
  emu_.ClearWrites(mouse_, Link::kReceiver);
  r = Run({"profile", "select", "3"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  // The full write: keys, lighting, stages, colours, rate, sensor and power.
  const std::multiset<int> sent = WrittenCommands();
  // Each part of the full write must be sent exactly once; a duplicate would also fail.
  for (int code : {command::kKeyFunctions, command::kDpiStages, command::kDpiColours, command::kReportRate, command::kSensorParameters,
                   command::kPowerParameters}) {
    EXPECT_EQ(sent.count(code), 1u) << "command " << code;
  }
  const MouseState s = emu_.State(mouse_);
  EXPECT_EQ(s.report_rate, 2);
  EXPECT_EQ(s.dpi_count, 3);
  EXPECT_EQ(s.dpi_index, 2);
  EXPECT_EQ(s.stage_colours[2], (std::array<uint8_t, 3>{0x56, 0x34, 0x12}));
  EXPECT_EQ(s.liftoff, 2);
  EXPECT_EQ(s.sleep_time, 60);
  EXPECT_EQ(s.button_response, 14);
  EXPECT_EQ(Db()->GetActiveProfile(), 3);
  r = Run({"profile", "list"});
  EXPECT_NE(r.out.find("\n* 3  "), std::string::npos) << r.out;
  // Profile 1 now starts the list without its star, so the mark moved and was not copied.
  EXPECT_EQ(r.out.find("  1  "), 0u) << r.out;

  // Non-ASCII letters, ampersand, angle brackets and quotes must pass through rename and list
  // unchanged.
  r = Run({"profile", "rename", "2", "Öl & Wasser <\"2\">"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(r.out, "profile 2: Profile 2 -> Öl & Wasser <\"2\">\n");
  r = Run({"profile", "list"});
  EXPECT_NE(r.out.find("\n  2  Öl & Wasser <\"2\">\n"), std::string::npos) << r.out;
  // A rename sends nothing and keeps the active profile.
  EXPECT_NE(r.out.find("\n* 3  "), std::string::npos) << r.out;
}

TEST_F(CtlProfileMacroTest, ProgramsOfAProfileAreKeptListedAndCleared) {
  ASSERT_EQ(Run({"profile", "list"}).status, kCtlOk);
  emu_.ClearWrites(mouse_, Link::kReceiver);
  // The repeated "steam" is stored once, and the names are joined with '|' in the order first
  // given.
  CtlResult r = Run({"profile", "app", "2", "steam", "Game.exe", "steam"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  std::vector<ProfileRecord> list;
  Db()->ListProfiles(list);
  EXPECT_EQ(ToUtf8(list.at(1).app), "steam|Game.exe");
  r = Run({"profile", "list"});
  EXPECT_NE(r.out.find("\n  2  Profile 2  (follows: steam|Game.exe)\n"), std::string::npos) << r.out;
  // The JSON form splits the stored rule back into an array of program names.
  r = Run({"profile", "list"}, true);
  EXPECT_EQ(nlohmann::json::parse(r.out).at("profiles").at(1).at("programs"),
            nlohmann::json::parse(R"(["steam", "Game.exe"])"));
  EXPECT_TRUE(WrittenCommands().empty());  // rules change nothing on the mouse by themselves

  // A missing program, a path, a name holding '|', a profile that is not a number and a profile
  // that does not exist are each refused as usage errors.
  struct Refused {
    std::vector<std::string> args;
    int status;
  } refused[] = {
      {{"profile", "app", "2"}, kCtlUsage},
      {{"profile", "app", "2", "/usr/bin/steam"}, kCtlUsage},
      {{"profile", "app", "2", "a|b"}, kCtlUsage},
      {{"profile", "app", "x", "steam"}, kCtlUsage},
      {{"profile", "app", "9", "steam"}, kCtlUsage},  // no profile 9
  };
  for (const Refused& c : refused) {
    r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_FALSE(r.err.empty());
  }
  Db()->ListProfiles(list);
  EXPECT_EQ(ToUtf8(list.at(1).app), "steam|Game.exe");  // a refused command changed nothing

  // --clear empties the rule, so the profile follows no program.
  ASSERT_EQ(Run({"profile", "app", "2", "--clear"}).status, kCtlOk);
  Db()->ListProfiles(list);
  EXPECT_EQ(list.at(1).app, u"");
}

TEST_F(CtlProfileMacroTest, ExportImportRoundTripReproducesEveryValue) {
  ASSERT_EQ(Run({"profile", "list"}).status, kCtlOk);  // the settings file, copied from the mouse
  { auto db = Db(); ASSERT_TRUE(db); FillProfile(*db, 2); }
  ASSERT_EQ(Run({"profile", "rename", "2", "Game"}).status, kCtlOk);
  // Sending profile 2 once gives it the model's light rows, as a profile in use has.
  ASSERT_EQ(Run({"profile", "select", "2"}).status, kCtlOk);
  ASSERT_EQ(Run({"profile", "select", "1"}).status, kCtlOk);
  // The first file's stem has a space. The import names profile 1 "Round Trip" after this stem,
  // not after the name="Game" inside the file, which is why the two exports differ only in their
  // name.
  const fs::path first = dir_ / "Round Trip.xml", second = dir_ / "again.xml";
  CtlResult r = Run({"profile", "export", "2", first.string()});
  ASSERT_EQ(r.status, kCtlOk) << r.err;

  emu_.ClearWrites(mouse_, Link::kReceiver);
  r = Run({"profile", "import", first.string()});  // into the active profile 1
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  // A file written by export must import with nothing skipped.
  EXPECT_EQ(r.out.find("skipped"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("into profile 1 (Round Trip)"), std::string::npos) << r.out;
  EXPECT_EQ(WrittenCommands().count(command::kKeyFunctions), 1u);
  EXPECT_EQ(emu_.State(mouse_).dpi_count, 3);
  EXPECT_EQ(emu_.State(mouse_).report_rate, 2);

  // Every value of profile 2 is now in profile 1: the two exports differ only in the name.
  r = Run({"profile", "export", "1", second.string()});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  std::string a = ReadAll(first), b = ReadAll(second);
  ASSERT_NE(a.find("name=\"Game\""), std::string::npos) << a;
  // 11 is the length of name="Game" and 17 that of name="Round Trip". Both are replaced by the
  // same text so that the rest of the files can be compared.
  a.replace(a.find("name=\"Game\""), 11, "name=\"X\"");
  b.replace(b.find("name=\"Round Trip\""), 17, "name=\"X\"");
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("key_code=\"3\""), std::string::npos);
  // The stored values must match too, not only the exported text.
  for (const char16_t* key : {u"report_rate", u"dpi_group2_rgb", u"sleep_light", u"button_respondtime"}) {
    EXPECT_EQ(Value(1, key), Value(2, key)) << ToUtf8(key);
  }
}

// Each field of the file is out of range or malformed except move_wakeup. Import still succeeds:
// it takes the good values and reports the skipped ones.
TEST_F(CtlProfileMacroTest, HostileImportStoresAndSendsNothingOutOfRange) {
  ASSERT_EQ(Run({"profile", "list"}).status, kCtlOk);
  const auto before = Values(1);
  const fs::path file = dir_ / "hostile.xml";
  WriteAll(file,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"x\">\r\n"
           "<keyitems>\r\n<item key_code=\"1\" macro_type=\"4\" macro_value=\"777\" macro_value2=\"0\" "
           "macro_value3=\"0\" macro_desc=\"gone\"/>\r\n<item key_code=\"2\" macro_type=\"99\" macro_value=\"1\" "
           "macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"\"/>\r\n</keyitems>\r\n"
           "<Mouse_DPI dpi_flag=\"1\" dpi_index=\"50\" dpi_count=\"99\">\r\n<DPI1 value=\"-5\" color=\"99999999\"/>\r\n"
           "<DPI2 value=\"abc\" color=\"1\"/>\r\n</Mouse_DPI>\r\n<Mouse>\r\n<button_respondtime value=\"300\"/>\r\n"
           "<report_rate value=\"99\"/>\r\n<sensor_flag value=\"2\"/>\r\n<liftoff_height value=\"7\"/>\r\n"
           "<sleep_light value=\"3\"/>\r\n<move_wakeup value=\"1\"/>\r\n</Mouse>\r\n</profileinfo>\r\n</profile>\r\n");
  emu_.ClearWrites(mouse_, Link::kReceiver);
  const CtlResult r = Run({"profile", "import", file.string()});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  // The report gives the count of skipped values and names each one, report_rate among them.
  EXPECT_NE(r.out.find("\nskipped 12 values"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("report_rate"), std::string::npos) << r.out;
  const auto after = Values(1);
  for (const char16_t* key : {u"dpi_index", u"dpi_count", u"dpi_group0_value", u"dpi_group0_rgb", u"dpi_group1_value",
                              u"button_respondtime", u"report_rate", u"sensor_flag", u"liftoff_height", u"sleep_light"}) {
    EXPECT_EQ(ToUtf8(after.at(key)), ToUtf8(before.at(key))) << ToUtf8(key);
  }
  // The only valid value is stored and sent: wake_on_move reaches the mouse, and the power write
  // goes out once.
  EXPECT_EQ(ToUtf8(after.at(u"move_wakeup")), "1");  // the one good value is taken
  std::vector<KeyAssignment> keys;
  Db()->ListKeyAssignments(1, keys);
  // The key item with an unknown macro and the one with an unknown type are both dropped, so
  // profile 1 keeps no key rows.
  EXPECT_TRUE(keys.empty());
  // On the wire: the mouse holds what it held, everything within range.
  const MouseState s = emu_.State(mouse_);
  // The mouse must still hold the values stored before the import, read back through ParseDecimal.
  EXPECT_EQ(s.report_rate, ParseDecimal(before.at(u"report_rate")));
  EXPECT_EQ(s.dpi_count, ParseDecimal(before.at(u"dpi_count")));
  EXPECT_EQ(s.button_response, ParseDecimal(before.at(u"button_respondtime")));
  EXPECT_EQ(s.liftoff, ParseDecimal(before.at(u"liftoff_height")));
  EXPECT_EQ(s.wake_on_move, 1);
  EXPECT_EQ(WrittenCommands().count(command::kPowerParameters), 1u);
}

// The files of the bug reports: a profile that takes button 1's click away
// and names a button the mouse lacks, and a macro with values the macro page
// never offers. Nothing of it is stored, and the mouse gets only what the
// window could have sent it; names are printed with their bidirectional
// characters escaped.
TEST_F(CtlProfileMacroTest, HostileFilesReachNeitherTheStoreNorTheMouse) {
  // The fixture registers only profile and macro, and this test also needs key set.
  AddCtlCommand(CtlKeyCommand());
  ASSERT_EQ(Run({"profile", "list"}).status, kCtlOk);
  const fs::path profile = dir_ / "profile.xml";
  // Two items put type 9, the disable function, on key code 0, the left button. A third names key
  // code 200. The import skips all three and stores nothing.
  WriteAll(profile,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"x\">\r\n<keyitems>\r\n"
           "<item key_code=\"0\" macro_type=\"9\" macro_value=\"1\" macro_value2=\"0\" macro_value3=\"0\" "
           "macro_desc=\"\"/>\r\n<item key_code=\"0\" macro_type=\"9\"/>\r\n"
           "<item key_code=\"200\" macro_type=\"1\" macro_value=\"2\" macro_desc=\"Right\"/>\r\n"
           "</keyitems>\r\n</profileinfo>\r\n</profile>\r\n");
  CtlResult r = Run({"profile", "import", profile.string()});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_NE(r.out.find("skipped 3 values"), std::string::npos) << r.out;
  std::vector<KeyAssignment> keys;
  Db()->ListKeyAssignments(1, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(emu_.State(mouse_).keys[0], (std::array<uint8_t, 3>{0x10, 0x01, 0x00})) << "button 1 still clicks";

  const fs::path macro = dir_ / "macro.xml";
  // The macro's header and four of its seven events hold values the macro page never offers. The
  // import keeps the macro with three events and reports seven skipped values.
  WriteAll(macro,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n"
           "<macroinfo macro_name=\"Evil\" macro_type=\"2147483647\" play_times=\"256\" delay_type=\"2\" "
           "delay_time=\"-1\"/>\r\n<macroitems>\r\n"
           "<item desc=\"\" index=\"0\" type=\"1\" value=\"-1\" timestamp=\"1\"/>\r\n"
           "<item desc=\"\" index=\"1\" type=\"4\" value=\"257\" timestamp=\"2\"/>\r\n"
           "<item desc=\"\" index=\"2\" type=\"2\" value=\"65\" timestamp=\"3\"/>\r\n"
           "<item desc=\"\" index=\"3\" type=\"1\" value=\"2147483647\" timestamp=\"4\"/>\r\n"
           "<item desc=\"\" index=\"4\" type=\"1\" value=\"50\" timestamp=\"5\"/>\r\n"
           "<item desc=\"\" index=\"5\" type=\"5\" value=\"257\" timestamp=\"6\"/>\r\n"
           "<item desc=\"\" index=\"6\" type=\"3\" value=\"65\" timestamp=\"3\"/>\r\n"
           "</macroitems>\r\n</macro>\r\n");
  r = Run({"macro", "import", macro.string()});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_NE(r.out.find("imported 1 macro: 1\nskipped 7 values"), std::string::npos) << r.out;
  // The out-of-range play mode and count are not kept: the list shows repeat:1.
  EXPECT_EQ(Run({"macro", "list"}).out, "id=1  play=repeat:1  events=3  name=Evil\n");

  // Played by button 5: the events and the play mode the window could send.
  r = Run({"key", "set", "5", "macro:Evil"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  Db()->ListKeyAssignments(1, keys);
  ASSERT_EQ(keys.size(), 1u);
  // The slot is read from the stored row, not assumed. Button 5 is Forward, key code 4, so the
  // expected slot bytes are 0x90, 0x24, 0x01 (4 + 0x20), as key code 2 gives 0x22.
  const int slot = keys[0].key_code;
  const MouseState s = emu_.State(mouse_);
  EXPECT_EQ(s.keys.at(static_cast<size_t>(slot)),
            (std::array<uint8_t, 3>{0x90, static_cast<uint8_t>(slot + 0x20), 0x01}));
  ASSERT_EQ(s.macros.count(slot), 1u);
  // The macro bytes sent for the slot must match exactly, so no rejected event reaches the mouse.
  EXPECT_EQ(s.macros.at(slot), (std::vector<uint8_t>{0x30, 50, 0x00, 0x04, 0xB0, 0x01, 0x00, 0x04}));

  // A name that reorders the line is shown escaped.
  {
    auto db = Db();
    MacroRecord m;
    ASSERT_TRUE(db->GetMacro(1, m));
    // The name holds a right-to-left override and an escape sequence. The list must print both as
    // visible escapes so the terminal line cannot be reordered or cleared.
    ASSERT_TRUE(db->RenameMacro(1, u"gpj.\u202Eexe\x1B[2J"));
  }
  EXPECT_EQ(Run({"macro", "list"}).out, "id=1  play=repeat:1  events=3  name=gpj.\\u202Eexe\\x1B[2J\n");
}

// Each file below is refused as a whole: truncated XML, one byte over kMaxProfileFileBytes, 100000
// key items, a macro file given as a profile, and a missing file.
TEST_F(CtlProfileMacroTest, RefusedImportsChangeNothing) {
  ASSERT_EQ(Run({"profile", "list"}).status, kCtlOk);
  const auto before = Values(1);
  std::u16string name_before;
  Db()->GetProfileName(1, name_before);
  const fs::path truncated = dir_ / "truncated.xml", huge = dir_ / "huge.xml", many = dir_ / "many.xml",
                 other = dir_ / "other.xml";
  WriteAll(truncated, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"x\">\r\n"
                      "<Mouse>\r\n<report_rate value=\"2\"/>\r\n<sleep");
  WriteAll(huge, std::string(kMaxProfileFileBytes + 1, ' '));
  std::string items = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo>\r\n<keyitems>\r\n";
  // A file of 100000 identical key items is refused as a whole, not trimmed.
  for (int i = 0; i < 100000; ++i) items += "<item key_code=\"1\" macro_type=\"1\" macro_value=\"1\"/>\r\n";
  WriteAll(many, items + "</keyitems>\r\n</profileinfo>\r\n</profile>\r\n");
  WriteAll(other, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n</macro>\r\n");
  // For each file: exit kCtlSetupError, one error line naming the file, no write, and profile 1's
  // values and name unchanged.
  for (const fs::path& file : {truncated, huge, many, other, dir_ / "missing.xml"}) {
    emu_.ClearWrites(mouse_, Link::kReceiver);
    const CtlResult r = Run({"profile", "import", file.string()});
    EXPECT_EQ(r.status, kCtlSetupError) << file;
    EXPECT_EQ(Lines(r.err), 1) << file << ": " << r.err;
    EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
    EXPECT_TRUE(WrittenCommands().empty()) << file;
    EXPECT_EQ(Values(1), before) << file;
    std::u16string name;
    Db()->GetProfileName(1, name);
    EXPECT_EQ(name, name_before) << file;
  }
}

// Two macros in one file. Empty has no record_item. Click has a press and a release, and its
// macro_type 2 is listed as play=mode2.
const char kTwoMacros[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n"
    "<macro_item macro_name=\"Empty\" macro_type=\"1\" play_times=\"1\" delay_type=\"0\" delay_time=\"0\"/>\r\n"
    "<macro_item macro_name=\"Click\" macro_type=\"2\" play_times=\"1\" delay_type=\"2\" delay_time=\"10\">\r\n"
    "<record_item>\r\n<item desc=\"\" index=\"0\" type=\"4\" value=\"2\" timestamp=\"1\"/>\r\n"
    "<item desc=\"\" index=\"1\" type=\"5\" value=\"2\" timestamp=\"1\"/>\r\n</record_item>\r\n</macro_item>\r\n"
    "</macro>\r\n";

TEST_F(CtlProfileMacroTest, MacroImportShowExportDelete) {
  const fs::path one = dir_ / "one.xml", two = dir_ / "two.xml";
  WriteAll(one, test::kOneMacroFile);
  WriteAll(two, kTwoMacros);
  CtlResult r = Run({"macro", "import", one.string()});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  // The file holds an unknown event type 42. The macro is kept without that event, and the report
  // names event 6.
  EXPECT_EQ(r.out,
            "imported 1 macro: 1\nskipped 1 value the macro page does not offer (a new macro's value or name is "
            "kept instead):\n  event 6: event type 42 is unknown\n");
  r = Run({"macro", "import", two.string()});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  // New macros take the next ids in file order, here 2 and 3 after macro 1.
  EXPECT_EQ(r.out, "imported 2 macros: 2 3\n");

  r = Run({"macro", "list"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(r.out,
            "id=1  play=repeat:3  events=5  name=Jump\n"
            "id=2  play=mode1  events=0  name=Empty\n"
            "id=3  play=mode2  events=2  name=Click\n");
  r = Run({"macro", "show", "1"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  // show prints one line per event: an arrow for press or release, or a delay in milliseconds. A
  // macro with no events prints nothing and still succeeds.
  EXPECT_EQ(r.out, "\u2193  A\n120 ms\n\u2191  A\n\u2193  LB\n\u2191  LB\n");
  r = Run({"macro", "show", "2"});
  EXPECT_EQ(r.status, kCtlOk);
  EXPECT_EQ(r.out, "");

  // Round trips: one macro, and every macro, read back as they were written.
  const fs::path single = dir_ / "single.xml", all = dir_ / "all.xml";
  ASSERT_EQ(Run({"macro", "export", "1", single.string()}).status, kCtlOk);
  ASSERT_EQ(Run({"macro", "export-all", all.string()}).status, kCtlOk);
  // Re-importing an export gives new ids after the highest so far; it never replaces the macro it
  // came from.
  EXPECT_EQ(Run({"macro", "import", single.string()}).out, "imported 1 macro: 4\n");
  EXPECT_EQ(Run({"macro", "import", all.string()}).out, "imported 3 macros: 5 6 7\n");
  const std::string listed = Run({"macro", "list"}).out;
  EXPECT_NE(listed.find("id=4  play=repeat:3  events=5  name=Jump\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("id=5  play=repeat:3  events=5  name=Jump\nid=6  play=mode1  events=0  name=Empty\n"
                        "id=7  play=mode2  events=2  name=Click\n"),
            std::string::npos) << listed;
  EXPECT_EQ(Run({"macro", "show", "5"}).out, Run({"macro", "show", "1"}).out);
  // The skipped event type 42 is not written to the export.
  EXPECT_EQ(ReadAll(dir_ / "single.xml").find("type=\"42\""), std::string::npos);

  // Delete: gone from the list; refused while a button plays the macro.
  r = Run({"macro", "delete", "2"});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_EQ(r.out, "deleted macro 2 (Empty)\n");
  EXPECT_EQ(Run({"macro", "list"}).out.find("id=2 "), std::string::npos);
  {
    auto db = Db();
    KeyAssignment key;
    key.profile = 1;
    key.key_code = 4;
    key.macro_type = 4;
    key.macro_value = 3;
    key.macro_desc = u"Click";
    ASSERT_GT(db->SaveKeyAssignment(key), 0);
  }
  // Deleting a macro a button still plays is refused as a usage error, and the macro stays.
  r = Run({"macro", "delete", "3"});
  EXPECT_EQ(r.status, kCtlUsage);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  // Key code 4 is the Forward button, which key list numbers 5.
  EXPECT_NE(r.err.find("assigned to button 5 of profile 1"), std::string::npos) << r.err;
  MacroRecord kept;
  EXPECT_TRUE(Db()->GetMacro(3, kept));
}

TEST_F(CtlProfileMacroTest, HelpListsActionsOptionsAndAnExample) {
  const struct {
    const char* command;
    std::vector<const char*> words;
  } cases[] = {
      {"profile", {"list", "select N", "rename N NAME", "export N FILE", "import FILE", "app N", "--clear"}},
      {"macro", {"list", "show ID", "import FILE", "export ID FILE", "export-all FILE", "delete ID"}},
  };
  // Each command's help must name its actions, the --type=N and --json options, and an example
  // line for that command.
  for (const auto& c : cases) {
    const CtlResult r = Run({c.command, "--help"});
    ASSERT_EQ(r.status, kCtlOk) << c.command;
    for (const char* word : c.words) EXPECT_NE(r.out.find(word), std::string::npos) << c.command << ": " << word;
    EXPECT_NE(r.out.find("--type=N"), std::string::npos) << c.command;
    EXPECT_NE(r.out.find("--json"), std::string::npos) << c.command;
    EXPECT_NE(r.out.find(std::string("example: rodentctl ") + c.command), std::string::npos) << r.out;
  }
}

TEST_F(CtlProfileMacroTest, ErrorsAreOneLineWithTheirExitCodes) {
  ASSERT_EQ(Run({"profile", "list"}).status, kCtlOk);
  const fs::path garbage = dir_ / "garbage.xml";
  WriteAll(garbage, "<macro><macroinfo macro_name=\"x\"");
  // The parent folders do not exist, so export fails while writing. That is kCtlSetupError, not a
  // usage error.
  const std::string unwritable = (dir_ / "no" / "such" / "folder.xml").string();
  struct Case {
    std::vector<std::string> words;
    int status;
  };
  // "4294967297" is 2^32 + 1. If it wrapped to 32 bits it would select profile 1 and succeed; it
  // must be refused. Macro ids are refused because no macro exists yet.
  const std::vector<Case> cases = {
      {{"profile"}, kCtlUsage},
      {{"profile", "bogus"}, kCtlUsage},
      {{"profile", "list", "extra"}, kCtlUsage},
      {{"profile", "select"}, kCtlUsage},
      {{"profile", "select", "0"}, kCtlUsage},
      {{"profile", "select", "x1"}, kCtlUsage},
      {{"profile", "select", "99"}, kCtlUsage},
      {{"profile", "select", "4294967297"}, kCtlUsage},
      {{"profile", "rename", "1", ""}, kCtlUsage},
      {{"profile", "rename", "1", "a\x1b[2Jb"}, kCtlUsage},
      {{"profile", "rename", "1", "\xff\xfe"}, kCtlUsage},
      {{"profile", "rename", "9", "x"}, kCtlUsage},
      {{"profile", "export", "9", (dir_ / "x.xml").string()}, kCtlUsage},
      {{"profile", "export", "1", unwritable}, kCtlSetupError},
      {{"profile", "--bogus", "list"}, kCtlUsage},
      {{"macro"}, kCtlUsage},
      {{"macro", "show", "1"}, kCtlUsage},
      {{"macro", "show", "-1"}, kCtlUsage},
      {{"macro", "delete", "1"}, kCtlUsage},
      {{"macro", "export", "1", (dir_ / "m.xml").string()}, kCtlUsage},
      {{"macro", "export-all", unwritable}, kCtlSetupError},
      {{"macro", "import", garbage.string()}, kCtlSetupError},
      {{"macro", "import", (dir_ / "missing.xml").string()}, kCtlSetupError},
      {{"macro", "frobnicate"}, kCtlUsage},
      {{"macro", "import", (dir_ / "\x1b[2J.xml").string()}, kCtlSetupError},
  };
  std::u16string name_before;
  Db()->GetProfileName(1, name_before);
  for (const Case& c : cases) {
    std::string name;
    // Joins the words into a label for failure messages.
    for (const std::string& w : c.words) name += w + " ";
    emu_.ClearWrites(mouse_, Link::kReceiver);
    const CtlResult r = Run(c.words);
    EXPECT_EQ(r.status, c.status) << name << r.err;
    EXPECT_EQ(Lines(r.err), 1) << name << ": " << r.err;
    // No error message may echo the raw escape byte from a name or file name given on the command
    // line.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << name;
    EXPECT_TRUE(WrittenCommands().empty()) << name;
  }
  // None of the refused commands changed profile 1's name, and the garbage import stored no macro.
  std::u16string name_after;
  Db()->GetProfileName(1, name_after);
  EXPECT_EQ(name_after, name_before);
  std::vector<MacroRecord> macros;
  EXPECT_EQ(Db()->ListMacros(macros), 0);

  // Asking for help is no error.
  for (const char* command : {"profile", "macro"}) {
    const CtlResult r = Run({command, "--help"});
    EXPECT_EQ(r.status, kCtlOk);
    EXPECT_NE(r.out.find(std::string(command) + " list"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// The settings file is locked by another program: the command says so in
// one line, exits with 6, and sends nothing.
TEST_F(CtlProfileMacroTest, LockedSettingsFile) {
  ASSERT_EQ(Run({"profile", "list"}).status, kCtlOk);
  SQLiteDB other;
  // A second connection to the same file holds an exclusive transaction while rodentctl runs.
  ASSERT_TRUE(other.Open(File().c_str(), SQLITE_OPEN_READWRITE));
  ASSERT_EQ(other.Execute("BEGIN EXCLUSIVE"), 0);
  // Both the select and the rename must fail with kCtlStoreError in one line, and send nothing to
  // the mouse.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"profile", "select", "2"}, {"profile", "rename", "2", "X"}}) {
    emu_.ClearWrites(mouse_, Link::kReceiver);
    const CtlResult r = Run(words);
    EXPECT_EQ(r.status, kCtlStoreError) << words[1] << ": " << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_TRUE(WrittenCommands().empty()) << words[1];
  }
  // A read-only command only reads, which the other program's lock allows.
  const CtlResult r = Run({"macro", "list"});
  EXPECT_EQ(r.status, kCtlOk) << r.err;
  // Ends the other connection's transaction, so the file is free again once the test is done.
  other.Execute("ROLLBACK");
}

// --json for the two lists: documents that parse back, names as stored
// (control characters and all: JSON escapes them), and refused for the other actions.
TEST_F(CtlProfileMacroTest, ListsAsJson) {
  // Quotes in the name test that the JSON writer escapes them and the parse returns them
  // unchanged.
  CtlResult r = Run({"profile", "rename", "2", "Shooter \"2\""});
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  r = Run({"profile", "list"}, true);
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  const nlohmann::json profiles = nlohmann::json::parse(r.out).at("profiles");
  ASSERT_GE(profiles.size(), 2u);
  // Each profile entry has exactly id, name, active and programs; a profile that follows no
  // program has an empty array.
  EXPECT_EQ(profiles[0], nlohmann::json({{"id", 1}, {"name", "Profile 1"}, {"active", true},
                                         {"programs", nlohmann::json::array()}}));
  EXPECT_EQ(profiles[1].at("name"), "Shooter \"2\"");
  EXPECT_EQ(profiles[1].at("active"), false);

  r = Run({"macro", "list"}, true);
  ASSERT_EQ(r.status, kCtlOk) << r.err;
  // With no macros, the document still has a "macros" key with an empty array.
  EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"({"macros": []})"));

  // --json is refused for actions other than list. The message names that command's list, and
  // nothing goes to standard output.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"profile", "select", "2"}, std::vector<std::string>{"macro", "show", "1"}}) {
    r = Run(words, true);
    EXPECT_EQ(r.status, kCtlUsage) << words[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--json is for " + words[0] + " list"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace rodent
