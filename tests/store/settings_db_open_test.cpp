// Finding, creating, checking and recovering the settings file of a model.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <vector>

#include "common/text.h"
#include "store/db_file_check.h"
#include "store/schema.h"
#include "store/settings_db.h"
#include "store/store_fixture.h"
#include "store/value_rules.h"

using namespace rodent;
using rodent::test::FixedTexts;
using rodent::test::RawDb;
using rodent::test::TempFolder;

namespace {

class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTextSource(&texts_); }
  void TearDown() override { SetTextSource(nullptr); }
  std::filesystem::path File() const { return SettingsDb::FileFor(dir_.path(), u"model_x"); }
  OpenResult Open(SettingsDb& db) { return db.OpenForDevice(dir_.path(), u"model_x"); }
  void WriteFile(const std::string& bytes) {
    std::filesystem::create_directories(File().parent_path());
    std::ofstream(File(), std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::filesystem::path> BrokenFiles() {
    std::vector<std::filesystem::path> out;
    for (auto& e : std::filesystem::directory_iterator(File().parent_path())) {
      if (e.path().filename().string().find(".broken-") != std::string::npos) {
        out.push_back(e.path());
      }
    }
    return out;
  }

  TempFolder dir_;
  FixedTexts texts_;
};

TEST_F(OpenTest, FileLiesInTheDbFolderNamedAfterTheModel) {
  EXPECT_EQ(SettingsDb::FileFor("/data/Rodent Files", u"rodent_pro_wireless"),
            std::filesystem::path("/data/Rodent Files/db/rodent_pro_wireless_data1.db"));
}

TEST_F(OpenTest, NewFileGetsTheFullLayoutInWalMode) {
  SettingsDb db;
  OpenResult r = Open(db);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.created);
  EXPECT_FALSE(r.recovered);
  EXPECT_TRUE(db.opened());
  EXPECT_EQ(db.path(), File().string());
  db.Close();

  RawDb raw(File());
  std::vector<std::string> names;
  for (int i = 1; i <= 16; ++i) {
    names.push_back(raw.Text("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite%' "
                             "ORDER BY rowid LIMIT 1 OFFSET " + std::to_string(i - 1)));
  }
  const std::vector<std::string> expected = {
      "t_configdata", "t_profile_data", "profileindex",  "t_key_macro_data", "keyindex",
      "t_key_otherdata", "otheridindex", "t_macro_data", "macroidindex",   "t_macrorecord",
      "macrorecordindex", "t_light_data", "lightindex",  "t_key_light_data", "keylightindex",
      "macroeventindex"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(raw.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.Int("SELECT count(*) FROM t_profile_data"), 0);  // profiles come with EnsureProfiles
}

TEST_F(OpenTest, ReopeningAnExistingFileChangesNothing) {
  {
    SettingsDb db;
    ASSERT_TRUE(Open(db));
    db.EnsureProfiles();
    db.SetConfigValue(2, u"dpi_index", u"3");
  }
  SettingsDb db;
  OpenResult r = Open(db);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r.created);
  EXPECT_FALSE(r.recovered);
  EXPECT_EQ(db.EnsureProfiles(), 1);
  std::u16string v;
  EXPECT_TRUE(db.GetConfigValue(2, u"dpi_index", v));
  EXPECT_EQ(v, u"3");
  std::vector<ProfileRecord> profiles;
  EXPECT_EQ(db.ListProfiles(profiles), 4);
  EXPECT_TRUE(BrokenFiles().empty());
}

TEST_F(OpenTest, ExistingFileIsKeptWhileAConnectionIsHeld) {
  SettingsDb db;
  ASSERT_TRUE(db.OpenForDevice(dir_.path(), u"first"));
  // Opening the same model again keeps the connection it holds.
  ASSERT_TRUE(db.OpenForDevice(dir_.path(), u"first"));
  EXPECT_TRUE(db.Close());
  EXPECT_FALSE(db.opened());
  ASSERT_TRUE(Open(db));
  EXPECT_TRUE(std::filesystem::exists(File()));
}

// Switching models is one operation: the connection follows the named file,
// so a write after the switch never lands in the other model's file.
TEST_F(OpenTest, OpeningAnotherModelSwitchesTheConnection) {
  SettingsDb db;
  ASSERT_TRUE(db.OpenForDevice(dir_.path(), u"model_a"));
  const int a_profile = db.EnsureProfiles();
  ASSERT_TRUE(db.SetConfigValue(a_profile, u"report_rate", u"2"));
  ASSERT_TRUE(db.OpenForDevice(dir_.path(), u"model_b"));  // no Close between
  const std::filesystem::path b = SettingsDb::FileFor(dir_.path(), u"model_b");
  EXPECT_EQ(db.path(), b.string());
  ASSERT_TRUE(std::filesystem::exists(b));
  const int b_profile = db.EnsureProfiles();
  ASSERT_GT(b_profile, 0);
  ASSERT_TRUE(db.SetConfigValue(b_profile, u"report_rate", u"8"));
  RawDb a_file(SettingsDb::FileFor(dir_.path(), u"model_a"));
  EXPECT_EQ(a_file.Text("SELECT value FROM t_configdata WHERE key = 'report_rate' AND profile = " +
                        std::to_string(a_profile)),
            "2");
  RawDb b_file(b);
  EXPECT_EQ(b_file.Text("SELECT value FROM t_configdata WHERE key = 'report_rate' AND profile = " +
                        std::to_string(b_profile)),
            "8");
}

// The settings hold recorded keystrokes: folder and files are the user's alone.
TEST_F(OpenTest, DataFolderAndFilesArePrivate) {
  using std::filesystem::perms;
  const std::filesystem::path data = dir_.path() / "data";
  ASSERT_TRUE(SettingsDb::EnsureDataFolder(data));
  EXPECT_EQ(std::filesystem::status(data).permissions() & perms::all, perms::owner_all);
  EXPECT_EQ(std::filesystem::status(data / "db").permissions() & perms::all, perms::owner_all);
  SettingsDb db;
  ASSERT_TRUE(db.OpenForDevice(data, u"model_a"));
  db.EnsureProfiles();
  const std::filesystem::path file = SettingsDb::FileFor(data, u"model_a");
  EXPECT_EQ(std::filesystem::status(file).permissions() & perms::all, perms::owner_read | perms::owner_write);
  const std::filesystem::path wal = file.string() + "-wal";
  if (std::filesystem::exists(wal)) {
    EXPECT_EQ(std::filesystem::status(wal).permissions() & perms::all, perms::owner_read | perms::owner_write);
  }
}

// An empty name is the placeholder model (none chosen yet): it has no file of
// its own, and must not leave a stray "_data1.db" behind.
TEST_F(OpenTest, ModelNameThatIsAPathOrEmptyIsRefused) {
  SettingsDb db;
  for (const char16_t* attr : {u"../escape", u"a/b", u"..", u"a\\b", u""}) {
    EXPECT_FALSE(db.OpenForDevice(dir_.path(), attr)) << ToUtf8(attr);
    EXPECT_FALSE(db.opened());
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "db" / "_data1.db"));
}

TEST_F(OpenTest, FileThatIsNotSqliteIsMovedAsideAndReplaced) {
  const std::string junk = "these are not the settings you are looking for\n" + std::string(5000, 'x');
  WriteFile(junk);
  SettingsDb db;
  OpenResult r = Open(db);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.recovered);
  EXPECT_TRUE(r.created);
  ASSERT_EQ(BrokenFiles().size(), 1u);
  EXPECT_EQ(r.broken_file, BrokenFiles()[0]);
  EXPECT_EQ(r.broken_file.filename().string().rfind("model_x_data1.db.broken-", 0), 0u);
  EXPECT_EQ(ReadFile(r.broken_file), junk);  // the user's file is kept as it was

  EXPECT_EQ(db.EnsureProfiles(), 1);
  std::u16string v;
  EXPECT_TRUE(db.GetConfigValue(4, u"dpi_group0_value", v));
  EXPECT_EQ(v, u"800");
}

TEST_F(OpenTest, DamagedSqliteFileIsMovedAsideAndReplaced) {
  {
    SettingsDb db(JournalMode::kRollbackSyncOff);
    ASSERT_TRUE(Open(db));
    db.EnsureProfiles();
    for (int i = 0; i < 300; ++i) db.CreateMacro(u"macro " + ToU16(i) + std::u16string(50, u'm'));
  }
  // Scribble over the middle of the file, past the header page.
  std::string bytes = ReadFile(File());
  ASSERT_GT(bytes.size(), 20000u);
  for (size_t i = 8192; i < 16384; ++i) bytes[i] = static_cast<char>(i * 7);
  WriteFile(bytes);

  SettingsDb db;
  OpenResult r = Open(db);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.recovered);
  EXPECT_EQ(BrokenFiles().size(), 1u);
  EXPECT_EQ(db.EnsureProfiles(), 1);
  std::vector<MacroRecord> macros;
  EXPECT_EQ(db.ListMacros(macros), 0);
}

TEST_F(OpenTest, InterruptedCreationIsCompleted) {
  WriteFile("");  // the file was made but nothing was written
  SettingsDb db;
  OpenResult r = Open(db);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r.recovered);
  EXPECT_TRUE(BrokenFiles().empty());
  EXPECT_EQ(db.EnsureProfiles(), 1);
  std::vector<ProfileRecord> profiles;
  EXPECT_EQ(db.ListProfiles(profiles), 4);
}

// Fills an open database with one row of each kind, ids from 1.
void FillOneOfEach(SettingsDb& db, const char16_t* rate) {
  ASSERT_EQ(db.EnsureProfiles(), 1);
  ASSERT_TRUE(db.SetConfigValue(1, u"report_rate", rate));
  const int macro = db.CreateMacro(u"m");
  ASSERT_EQ(macro, 1);
  MacroEvent e;
  e.macro_id = macro;
  e.type = 2;
  e.value = 4;
  ASSERT_TRUE(db.InsertMacroEvents({e}));
  KeyAssignment key;
  key.profile = 1;
  key.key_code = 2;
  key.macro_type = kKeyMacro;
  key.macro_value = macro;
  ASSERT_GT(db.SaveKeyAssignment(key), 0);
  LightSetting light;
  light.profile = 1;
  ASSERT_GT(db.InsertLight(light), 0);
  ASSERT_TRUE(db.MarkFilledFromMouse());
  ASSERT_EQ(db.IntegrityCheck(), "ok");
}

// Counts of rows of each kind: profiles, macros, events of macro 1, keys and
// lights of profile 1, whether filled from the mouse.
std::vector<int> RowCounts(SettingsDb& db) {
  std::vector<ProfileRecord> profiles;
  std::vector<MacroRecord> macros;
  std::vector<MacroEvent> events;
  std::vector<KeyAssignment> keys;
  return {db.ListProfiles(profiles), db.ListMacros(macros), db.ListMacroEvents(1, events),
          db.ListKeyAssignments(1, keys), db.CountLights(1), db.FilledFromMouse() ? 1 : 0};
}

// A database in memory: no file anywhere, every OpenInMemory starts empty
// (ids from 1 again), and a model's file opened in between keeps its rows.
TEST_F(OpenTest, DatabaseInMemoryStartsEmptyEveryTimeAndLeavesFilesAlone) {
  SettingsDb db;
  EXPECT_EQ(db.IntegrityCheck(), "");  // nothing open
  const std::vector<int> none = {0, 0, 0, 0, 0, 0};
  const std::vector<int> one_of_each = {4, 1, 1, 1, 1, 1};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const OpenResult r = db.OpenInMemory();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.created);
    EXPECT_EQ(db.path(), ":memory:");
    EXPECT_EQ(RowCounts(db), none);
    FillOneOfEach(db, u"4");
    EXPECT_EQ(RowCounts(db), one_of_each);
    if (round == 1) {
      ASSERT_TRUE(Open(db));
      EXPECT_EQ(RowCounts(db), none);  // the model's new file
      FillOneOfEach(db, u"8");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / ":memory:"));
  db.Close();
  RawDb file(File());
  EXPECT_EQ(file.Text("SELECT value FROM t_configdata WHERE key = 'report_rate' AND profile = 1"), "8");
  EXPECT_EQ(file.Int("SELECT count(*) FROM t_macro_data"), 1);
}

// An image of a database opens as a private copy, as often as wanted: what
// one copy changes is gone in the next; bytes that are no settings database
// leave nothing open.
TEST_F(OpenTest, ImageOpensAsAFreshCopyEveryTime) {
  SettingsDb db;
  EXPECT_EQ(db.Image(), "");
  ASSERT_TRUE(db.OpenInMemory());
  FillOneOfEach(db, u"4");
  const std::string image = db.Image();
  ASSERT_FALSE(image.empty());
  const std::vector<int> one_of_each = {4, 1, 1, 1, 1, 1};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const OpenResult r = db.OpenInMemory(image);
    ASSERT_TRUE(r);
    EXPECT_EQ(db.path(), ":memory:");
    EXPECT_EQ(RowCounts(db), one_of_each);
    std::u16string rate;
    ASSERT_TRUE(db.GetConfigValue(1, u"report_rate", rate));
    EXPECT_EQ(rate, u"4");
    // Changes of this copy only; the next copy has its own row ids again.
    ASSERT_TRUE(db.SetConfigValue(1, u"report_rate", u"2"));
    EXPECT_EQ(db.CreateMacro(u"second"), 2);
    ASSERT_TRUE(db.DeleteMacro(1));
    EXPECT_EQ(db.IntegrityCheck(), "ok");
    if (round == 1) {
      ASSERT_TRUE(Open(db));  // from a file back to a copy
    }
  }
  for (const std::string& bad : {std::string(), std::string("not a database"), image.substr(0, 100)}) {
    EXPECT_FALSE(db.OpenInMemory(bad)) << bad.size() << " bytes";
    EXPECT_FALSE(db.opened());
    EXPECT_EQ(RowCounts(db), std::vector<int>({0, 0, 0, 0, 0, 0}));
  }
  ASSERT_TRUE(db.OpenInMemory(image));  // and again after a refusal
  EXPECT_EQ(RowCounts(db), one_of_each);
}

// A file made before the index of a macro's events existed gets it when it is
// opened, with its rows kept, and a macro's events are then read through it
// instead of by reading the events of every macro.
TEST_F(OpenTest, FileWithoutTheMacroEventIndexGetsIt) {
  int macro = 0;
  {
    SettingsDb db;
    ASSERT_TRUE(Open(db));
    db.EnsureProfiles();
    macro = db.CreateMacro(u"m");
    std::vector<MacroEvent> events(3);
    for (int i = 0; i < 3; ++i) {
      events[i].macro_id = macro;
      events[i].type = 1;
      events[i].record_index = 2 - i;
      events[i].value = 10 + i;
      events[i].desc = u"d";
    }
    ASSERT_TRUE(db.InsertMacroEvents(events));
  }
  {
    RawDb raw(File());
    ASSERT_EQ(raw.Exec("DROP INDEX macroeventindex"), 0);
  }
  SettingsDb db;
  OpenResult r = Open(db);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r.created);
  std::vector<MacroEvent> events;
  ASSERT_EQ(db.ListMacroEvents(macro, events), 3);
  EXPECT_EQ(events[0].value, 12);  // in record_index order
  EXPECT_EQ(events[2].value, 10);
  db.Close();
  RawDb raw(File());
  EXPECT_EQ(raw.Int("SELECT count(*) FROM sqlite_master WHERE name = 'macroeventindex'"), 1);
  for (const char* sql : {"SELECT * FROM t_macrorecord WHERE macro_id = 1 ORDER BY record_index ASC",
                          "DELETE FROM t_macrorecord WHERE macro_id = 1"}) {
    std::string plan;  // the detail column of every step
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.handle(), (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3)) + std::string(";");
    sqlite3_finalize(st);
    EXPECT_NE(plan.find("macroeventindex"), std::string::npos) << sql << ": " << plan;
  }
}

TEST_F(OpenTest, RecordOperationsFailQuietlyWithoutAFile) {
  SettingsDb db;
  std::u16string text = u"stale";
  EXPECT_FALSE(db.SetConfigValue(1, u"dpi_index", u"2"));
  EXPECT_FALSE(db.GetConfigValue(1, u"dpi_index", text));
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(db.InsertProfile(ProfileRecord{}), 0);
  EXPECT_FALSE(db.GetProfileName(1, text));
  EXPECT_EQ(db.GetActiveProfile(), 0);
  EXPECT_FALSE(db.SetActiveProfile(1));
  KeyAssignment key;
  key.macro_value = 1;
  EXPECT_EQ(db.SaveKeyAssignment(key), 0);
  EXPECT_FALSE(db.GetKeyAssignment(1, 1, key));
  std::vector<KeyAssignment> keys(3);
  EXPECT_EQ(db.ListKeyAssignments(1, keys), 0);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(db.CountLights(1), 0);
  EXPECT_EQ(db.InsertLight(LightSetting{}), 0);
  EXPECT_EQ(db.CreateMacro(u"m"), 0);
  EXPECT_FALSE(db.DeleteMacro(1));
  EXPECT_FALSE(db.InsertMacroEvents({MacroEvent{}}));
  EXPECT_FALSE(db.ReplaceMacroEvents(1, {MacroEvent{}}));
  EXPECT_EQ(db.EnsureProfiles(), 0);
}

TEST(BrokenFileName, CarriesTheTimeAndNeverOverwrites) {
  TempFolder dir;
  const auto file = dir.path() / "m_data1.db";
  const auto when = std::chrono::system_clock::from_time_t(1700000000);  // 2023-11-14 22:13:20 UTC
  const auto first = BrokenFileName(file, when);
  EXPECT_EQ(first.filename(), "m_data1.db.broken-20231114-221320");
  std::ofstream(first) << "x";
  EXPECT_EQ(BrokenFileName(file, when).filename(), "m_data1.db.broken-20231114-221320-2");
}

TEST(MoveAside, TakesTheLogAlongAndDropsTheIndex) {
  TempFolder dir;
  const auto file = dir.path() / "m_data1.db";
  std::ofstream(file) << "main";
  std::ofstream(dir.path() / "m_data1.db-wal") << "log";
  std::ofstream(dir.path() / "m_data1.db-shm") << "index";
  const auto moved = MoveAside(file);
  ASSERT_FALSE(moved.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "m_data1.db-wal"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "m_data1.db-shm"));
  EXPECT_TRUE(std::filesystem::exists(moved.string() + "-wal"));
}

}  // namespace
