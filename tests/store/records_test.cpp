// Record operations: result rules and the edge cases callers rely on.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "store/settings_db.h"
#include "store/store_fixture.h"

using namespace rodent;
using rodent::test::RawDb;
using rodent::test::StoreTest;

namespace {

using ConfigValues = StoreTest;

// Profile 2's report_rate is changed to "1" while profile 1 still reads its built-in "2", so a
// write reaches only the row of the profile it names.
TEST_F(ConfigValues, WriteAndReadBackPerProfile) {
  EXPECT_TRUE(db_.SetConfigValue(2, u"report_rate", u"1"));
  std::u16string v;
  EXPECT_TRUE(db_.GetConfigValue(2, u"report_rate", v));
  EXPECT_EQ(v, u"1");
  EXPECT_TRUE(db_.GetConfigValue(1, u"report_rate", v));
  EXPECT_EQ(v, u"2");  // other profiles keep theirs
}

// SetConfigValue returns true for a key that has no row, yet writes nothing: the read fails and
// empties the output instead of leaving "stale". The table still holds 160 rows, four profiles of
// 40 keys. An unknown profile fails the same way.
TEST_F(ConfigValues, MissingKeyIsNotCreated) {
  EXPECT_TRUE(db_.SetConfigValue(1, u"no_such_key", u"5"));
  std::u16string v = u"stale";
  EXPECT_FALSE(db_.GetConfigValue(1, u"no_such_key", v));
  EXPECT_TRUE(v.empty());
  EXPECT_FALSE(db_.GetConfigValue(99, u"dpi_index", v));  // unknown profile
  RawDb raw(File());
  EXPECT_EQ(raw.Int("SELECT count(*) FROM t_configdata"), 160);
}

// GetConfigValues returns the number of keys read and fills the map with all 40 of a profile's
// keys, with the same values single reads give. For unknown profile 99 it returns 0 and the map is
// empty afterwards, so the map is refilled rather than merged into.
TEST_F(ConfigValues, AllValuesOfAProfileInOneRead) {
  EXPECT_TRUE(db_.SetConfigValue(2, u"report_rate", u"64"));
  std::map<std::u16string, std::u16string> values;
  EXPECT_EQ(db_.GetConfigValues(2, values), 40);
  EXPECT_EQ(values.size(), 40u);
  EXPECT_EQ(values.at(u"report_rate"), u"64");
  std::u16string one;
  ASSERT_TRUE(db_.GetConfigValue(2, u"dpi_group3_value", one));
  EXPECT_EQ(values.at(u"dpi_group3_value"), one);
  EXPECT_EQ(db_.GetConfigValues(1, values), 40);
  EXPECT_EQ(values.at(u"report_rate"), u"2");  // the other profile's own
  EXPECT_EQ(db_.GetConfigValues(99, values), 0);
  EXPECT_TRUE(values.empty());
}

// Quotes, a semicolon followed by SQL text, accented and CJK characters and one character outside
// the basic plane must read back unchanged, character for character.
TEST_F(ConfigValues, TextWithQuotesAndNonAsciiSurvives) {
  const std::u16string tricky = u"it's \"x\"; DROP TABLE t_configdata; \u00e9\u4e2d\U0001F600";
  EXPECT_TRUE(db_.SetConfigValue(1, u"version", tricky));
  std::u16string v;
  EXPECT_TRUE(db_.GetConfigValue(1, u"version", v));
  EXPECT_EQ(v, tricky);
}

using Profiles = StoreTest;

// The new profile gets id 5, after the four built-in ones. The status 1 and type 7 passed in are
// not stored: both read back as 0, so an insert never makes a profile active. The insert also
// writes the profile's config rows, which is why dpi_count reads "6".
TEST_F(Profiles, InsertStoresStatusAndTypeZeroAndItsDefaults) {
  ProfileRecord r;
  r.name = u"Mine";
  r.app = u"game";
  r.status = 1;
  r.type = 7;
  const int id = db_.InsertProfile(r);
  ASSERT_EQ(id, 5);
  std::vector<ProfileRecord> list;
  ASSERT_EQ(db_.ListProfiles(list), 5);
  EXPECT_EQ(list[4].name, u"Mine");
  EXPECT_EQ(list[4].app, u"game");
  EXPECT_EQ(list[4].status, 0);
  EXPECT_EQ(list[4].type, 0);
  std::u16string v;
  EXPECT_TRUE(db_.GetConfigValue(id, u"dpi_count", v));
  EXPECT_EQ(v, u"6");
}

// A name with a non-ASCII letter survives a rename. For an unknown id the read fails and clears
// the output string.
TEST_F(Profiles, RenameAndName) {
  EXPECT_TRUE(db_.RenameProfile(2, u"Work \u00fc"));
  std::u16string name;
  EXPECT_TRUE(db_.GetProfileName(2, name));
  EXPECT_EQ(name, u"Work \u00fc");
  name = u"stale";
  EXPECT_FALSE(db_.GetProfileName(42, name));
  EXPECT_TRUE(name.empty());
}

// Making profile 3 active clears the status of all the others; a second connection on the file
// finds exactly one row with status 1.
TEST_F(Profiles, OnlyOneProfileIsActive) {
  EXPECT_TRUE(db_.SetActiveProfile(3));
  EXPECT_EQ(db_.GetActiveProfile(), 3);
  RawDb raw(File());
  EXPECT_EQ(raw.Int("SELECT count(*) FROM t_profile_data WHERE status = 1"), 1);
}

// An unknown id still returns true, and because the other profiles are cleared, no profile stays
// active and GetActiveProfile returns 0.
TEST_F(Profiles, UnknownIdLeavesNoneActive) {
  EXPECT_TRUE(db_.SetActiveProfile(77));
  EXPECT_EQ(db_.GetActiveProfile(), 0);
}

using Keys = StoreTest;

// Builds an assignment whose layout value equals the key code and whose description holds double
// quotes. value and value2 decide whether the key has a function, while macro_value3 is always 9
// and does not keep a row alive.
KeyAssignment Key(int profile, int code, int value, int value2 = 0) {
  KeyAssignment k;
  k.profile = profile;
  k.key_code = code;
  k.layout_value = code;
  k.layout_desc = u"201";
  k.macro_type = 3;
  k.macro_value = value;
  k.macro_value2 = value2;
  k.macro_value3 = 9;
  k.macro_desc = u"Left \"click\"";
  return k;
}

// Every field, the returned key_id and the quoted description included, must read back equal. The
// same key code under profile 2 is not found.
TEST_F(Keys, SavedAssignmentReadsBackEveryField) {
  KeyAssignment saved = Key(1, 0x01, 0xF0, 2);
  saved.key_id = db_.SaveKeyAssignment(saved);
  ASSERT_GT(saved.key_id, 0);
  KeyAssignment read;
  ASSERT_TRUE(db_.GetKeyAssignment(1, 0x01, read));
  EXPECT_EQ(read, saved);
  EXPECT_FALSE(db_.GetKeyAssignment(2, 0x01, read));
}

// A second save for the same profile and key code replaces the row: one row remains, with a key_id
// greater than the first save's and the second save's value 11.
TEST_F(Keys, SavingTwiceLeavesOneRowWithANewId) {
  const int first = db_.SaveKeyAssignment(Key(1, 4, 10));
  const int second = db_.SaveKeyAssignment(Key(1, 4, 11));
  EXPECT_GT(first, 0);
  EXPECT_GT(second, first);
  std::vector<KeyAssignment> list;
  ASSERT_EQ(db_.ListKeyAssignments(1, list), 1);
  EXPECT_EQ(list[0].key_id, second);
  EXPECT_EQ(list[0].macro_value, 11);
}

// With macro_value and macro_value2 both 0, the save deletes the row of key 4 and returns 0,
// leaving key 5 alone.
TEST_F(Keys, AssignmentWithoutFunctionRemovesTheRow) {
  db_.SaveKeyAssignment(Key(1, 4, 10));
  db_.SaveKeyAssignment(Key(1, 5, 10));
  EXPECT_EQ(db_.SaveKeyAssignment(Key(1, 4, 0, 0)), 0);
  KeyAssignment read;
  EXPECT_FALSE(db_.GetKeyAssignment(1, 4, read));
  std::vector<KeyAssignment> list;
  ASSERT_EQ(db_.ListKeyAssignments(1, list), 1);
  EXPECT_EQ(list[0].key_code, 5);
  // Only the second value set still counts as a function.
  EXPECT_GT(db_.SaveKeyAssignment(Key(1, 4, 0, 3)), 0);
}

// SetKeyDescription changes macro_desc of profile 2's key 2 only. DeleteProfileKeys removes every
// row of profile 2 and leaves profile 3's row.
TEST_F(Keys, DescriptionAndProfileDelete) {
  db_.SaveKeyAssignment(Key(2, 1, 10));
  db_.SaveKeyAssignment(Key(2, 2, 10));
  db_.SaveKeyAssignment(Key(3, 1, 10));
  EXPECT_TRUE(db_.SetKeyDescription(2, 2, u"Copy"));
  KeyAssignment read;
  ASSERT_TRUE(db_.GetKeyAssignment(2, 2, read));
  EXPECT_EQ(read.macro_desc, u"Copy");
  EXPECT_TRUE(db_.DeleteProfileKeys(2));
  std::vector<KeyAssignment> list;
  EXPECT_EQ(db_.ListKeyAssignments(2, list), 0);
  EXPECT_EQ(db_.ListKeyAssignments(3, list), 1);
}

// Listing twice into the same vector gives 2 entries, not 4, so the vector is cleared before it is
// filled.
TEST_F(Keys, ListsAreRefilledNotAppended) {
  db_.SaveKeyAssignment(Key(1, 1, 10));
  db_.SaveKeyAssignment(Key(1, 2, 10));
  std::vector<KeyAssignment> list;
  EXPECT_EQ(db_.ListKeyAssignments(1, list), 2);
  EXPECT_EQ(db_.ListKeyAssignments(1, list), 2);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].key_code, 1);  // natural row order
  EXPECT_EQ(list[1].key_code, 2);
}

using Lights = StoreTest;

// Builds a light whose seven color values differ by slot and mode; mode 3 gives 3, 0x10003,
// 0x20003 up to 0x60003, so a slot or row mix-up shows in a comparison. The name "mode N" lets an
// update test see whether the name was written.
LightSetting Light(int profile, int mode) {
  LightSetting l;
  l.profile = profile;
  l.name = u"mode " + ToU16(mode);
  l.mode = mode;
  l.brightness = 3;
  l.speed = 2;
  l.direction = 1;
  l.colorful = 1;
  l.colorindex = 4;
  for (int i = 0; i < 7; ++i) l.color_value[i] = 0x10000 * i + mode;
  l.config_func = 5;
  l.reserved = 6;
  l.status = 0;
  return l;
}

// A profile starts with no lights. Each insert returns a positive id, and GetLight by profile and
// mode returns the whole record, id included. Profile 2 lists 0.
TEST_F(Lights, InsertCountGetList) {
  EXPECT_EQ(db_.CountLights(1), 0);
  for (int mode = 1; mode <= 3; ++mode) {
    LightSetting l = Light(1, mode);
    l.light_id = db_.InsertLight(l);
    ASSERT_GT(l.light_id, 0);
    LightSetting read;
    ASSERT_TRUE(db_.GetLight(1, mode, read));
    EXPECT_EQ(read, l);
  }
  EXPECT_EQ(db_.CountLights(1), 3);
  std::vector<LightSetting> list;
  EXPECT_EQ(db_.ListLights(1, list), 3);
  EXPECT_EQ(db_.ListLights(2, list), 0);
}

// UpdateLight finds the row by its mode argument 2, not by the record's mode 99. Brightness and
// color slot 6 change; name, mode and status keep their stored values, status still 1 from
// SetActiveLightMode.
TEST_F(Lights, UpdateKeepsNameAndStatus) {
  db_.InsertLight(Light(1, 2));
  db_.SetActiveLightMode(1, 2);
  LightSetting change = Light(1, 99);  // mode, name and status of the record are not written
  change.brightness = 1;
  change.color_value[6] = 123;
  change.name = u"other";
  EXPECT_TRUE(db_.UpdateLight(2, change));
  LightSetting read;
  ASSERT_TRUE(db_.GetLight(1, 2, read));
  EXPECT_EQ(read.brightness, 1);
  EXPECT_EQ(read.color_value[6], 123);
  EXPECT_EQ(read.name, u"mode 2");
  EXPECT_EQ(read.mode, 2);
  EXPECT_EQ(read.status, 1);
}

// A profile with no active mode reads 0. Making mode 3 and then mode 2 active on profile 1 leaves
// only 2 active there, and profile 2 keeps mode 1. DeleteLights also acts on one profile only.
TEST_F(Lights, ActiveModeIsPerProfile) {
  for (int mode = 1; mode <= 3; ++mode) {
    db_.InsertLight(Light(1, mode));
    db_.InsertLight(Light(2, mode));
  }
  EXPECT_EQ(db_.GetActiveLightMode(1), 0);
  EXPECT_TRUE(db_.SetActiveLightMode(1, 3));
  EXPECT_TRUE(db_.SetActiveLightMode(2, 1));
  EXPECT_TRUE(db_.SetActiveLightMode(1, 2));
  EXPECT_EQ(db_.GetActiveLightMode(1), 2);
  EXPECT_EQ(db_.GetActiveLightMode(2), 1);
  EXPECT_TRUE(db_.DeleteLights(1));
  EXPECT_EQ(db_.CountLights(1), 0);
  EXPECT_EQ(db_.CountLights(2), 3);
}

using Macros = StoreTest;

// Builds an event whose delay is ten times its index and whose description names its value; index
// 1 with value 10 gives delay 10 and "key 10".
MacroEvent Event(int macro, int index, int value) {
  MacroEvent e;
  e.macro_id = macro;
  e.type = 1;
  e.record_index = index;
  e.value = value;
  e.delay_time = index * 10;
  e.desc = u"key " + ToU16(value);
  return e;
}

// The new record equals {id, "Combo", 0, 1, 1, 0}; CreateMacro fills in the last four fields.
TEST_F(Macros, CreateUsesThePlayDefaults) {
  const int id = db_.CreateMacro(u"Combo");
  ASSERT_GT(id, 0);
  MacroRecord m;
  ASSERT_TRUE(db_.GetMacro(id, m));
  EXPECT_EQ(m, (MacroRecord{id, u"Combo", 0, 1, 1, 0}));
}

// UpdateMacro writes to the id argument b and ignores the record's own id a, so reading b gives b
// as its id. Macro a keeps its name until renamed, and the list comes in creation order.
TEST_F(Macros, UpdateUsesTheIdArgument) {
  const int a = db_.CreateMacro(u"a");
  const int b = db_.CreateMacro(u"b");
  EXPECT_TRUE(db_.UpdateMacro(b, MacroRecord{a, u"B2", 2, 5, 0, 30}));
  MacroRecord m;
  ASSERT_TRUE(db_.GetMacro(b, m));
  EXPECT_EQ(m, (MacroRecord{b, u"B2", 2, 5, 0, 30}));
  ASSERT_TRUE(db_.GetMacro(a, m));
  EXPECT_EQ(m.name, u"a");
  EXPECT_TRUE(db_.RenameMacro(a, u"A"));
  std::vector<MacroRecord> list;
  ASSERT_EQ(db_.ListMacros(list), 2);
  EXPECT_EQ(list[0].name, u"A");
  EXPECT_EQ(list[1].name, u"B2");
}

// Events inserted as 3, 1, 2 and then 0 list back sorted by record_index 0 to 3; element 1 is the
// event inserted with index 1.
TEST_F(Macros, EventsComeBackOrderedByIndex) {
  const int id = db_.CreateMacro(u"m");
  db_.InsertMacroEvents({Event(id, 3, 30), Event(id, 1, 10), Event(id, 2, 20)});
  db_.InsertMacroEvent(Event(id, 0, 5));
  std::vector<MacroEvent> events;
  ASSERT_EQ(db_.ListMacroEvents(id, events), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(events[i].record_index, i);
  EXPECT_EQ(events[1].desc, u"key 10");
  EXPECT_EQ(events[1].delay_time, 10);
  EXPECT_EQ(events[1].macro_id, id);
}

// Deleting a macro removes its own events and leaves another macro's. It returns true whether or
// not the macro has events.
TEST_F(Macros, DeleteTakesTheEventsAlong) {
  const int id = db_.CreateMacro(u"m");
  const int other = db_.CreateMacro(u"o");
  db_.InsertMacroEvents({Event(id, 0, 1), Event(other, 0, 1)});
  EXPECT_TRUE(db_.DeleteMacro(id));
  MacroRecord m;
  EXPECT_FALSE(db_.GetMacro(id, m));
  std::vector<MacroEvent> events;
  EXPECT_EQ(db_.ListMacroEvents(id, events), 0);
  EXPECT_EQ(db_.ListMacroEvents(other, events), 1);
  EXPECT_TRUE(db_.DeleteMacro(other));  // with events
  EXPECT_TRUE(db_.DeleteMacro(db_.CreateMacro(u"empty")));  // without
}

// The new events are stored under the id argument, not their own macro_id 999, so 999 lists
// nothing. An empty list removes every event.
TEST_F(Macros, ReplaceSwapsAllEvents) {
  const int id = db_.CreateMacro(u"m");
  db_.InsertMacroEvents({Event(id, 0, 1), Event(id, 1, 2), Event(id, 2, 3)});
  EXPECT_TRUE(db_.ReplaceMacroEvents(id, {Event(999, 0, 7), Event(999, 1, 8)}));
  std::vector<MacroEvent> events;
  ASSERT_EQ(db_.ListMacroEvents(id, events), 2);
  EXPECT_EQ(events[0].value, 7);
  EXPECT_EQ(events[1].value, 8);
  EXPECT_EQ(events[1].macro_id, id);
  EXPECT_EQ(db_.ListMacroEvents(999, events), 0);
  EXPECT_TRUE(db_.ReplaceMacroEvents(id, {}));
  EXPECT_EQ(db_.ListMacroEvents(id, events), 0);
}

// A replace writes only the rows that differ from the stored ones, position
// by position (a trigger of another connection counts the writes), and
// afterwards the macro holds the new list in order, numbered from 0.
TEST_F(Macros, ReplaceWritesOnlyTheRowsThatChange) {
  // Each case gives the values before and after and the expected UPDATE, INSERT and DELETE counts.
  // The counts come from comparing by position: "the first deleted" turns 1,2,3 into 2,3, so
  // positions 0 and 1 change (2 updates) and position 2 goes (1 delete).
  struct Case {
    const char* what;
    std::vector<int> before, after;  // event values in order
    int updates, inserts, deletes;
  } cases[] = {
      {"the same list", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 0, 0, 0},
      {"one event moved up", {1, 2, 3, 4, 5}, {1, 3, 2, 4, 5}, 2, 0, 0},
      {"the last moved to the top", {1, 2, 3, 4, 5}, {5, 1, 2, 3, 4}, 5, 0, 0},
      {"the last deleted", {1, 2, 3, 4, 5}, {1, 2, 3, 4}, 0, 0, 1},
      {"the first deleted", {1, 2, 3}, {2, 3}, 2, 0, 1},
      {"one added at the end", {1, 2}, {1, 2, 3}, 0, 1, 0},
      {"all cleared", {1, 2, 3}, {}, 0, 0, 3},
  };
  // A second macro with two events lets the end of the test check that no replace touches another
  // macro's rows.
  const int other = db_.CreateMacro(u"other");
  ASSERT_TRUE(db_.InsertMacroEvents({Event(other, 0, 100), Event(other, 1, 101)}));
  RawDb raw(File());
  // Through a separate connection, one trigger per kind logs each row write on t_macrorecord into
  // writes, so the counts show exactly what a replace did.
  ASSERT_EQ(raw.Exec("CREATE TABLE writes(kind TEXT)"), 0);
  for (const char* kind : {"UPDATE", "INSERT", "DELETE"}) {
    ASSERT_EQ(raw.Exec(std::string("CREATE TRIGGER count_") + kind + " AFTER " + kind +
                       " ON t_macrorecord BEGIN INSERT INTO writes VALUES ('" + kind + "'); END"),
              0);
  }
  // Every new event carries record_index 7, so the stored indices 0, 1, 2 and on must come from
  // list position.
  auto events_of = [](int id, const std::vector<int>& values) {
    std::vector<MacroEvent> out;
    // The list's own numbers do not matter: the order does.
    for (size_t i = 0; i < values.size(); ++i) out.push_back(Event(id, 7, values[i]));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int id = db_.CreateMacro(u"m");
    std::vector<MacroEvent> first = events_of(id, c.before);
    // The starting rows are numbered 0 to n-1, the numbering a replace produces, so identical
    // lists compare equal.
    for (size_t i = 0; i < first.size(); ++i) first[i].record_index = static_cast<int>(i);
    ASSERT_TRUE(db_.InsertMacroEvents(first));
    // Clears the log after the setup inserts so only the replace's writes are counted.
    ASSERT_EQ(raw.Exec("DELETE FROM writes"), 0);
    std::vector<MacroEvent> next = events_of(id, c.after);
    ASSERT_TRUE(db_.ReplaceMacroEvents(id, next));
    EXPECT_EQ(raw.Int("SELECT count(*) FROM writes WHERE kind = 'UPDATE'"), c.updates);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM writes WHERE kind = 'INSERT'"), c.inserts);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM writes WHERE kind = 'DELETE'"), c.deletes);
    std::vector<MacroEvent> stored;
    // The store's list and a raw row count must both equal the new length, so no surplus rows
    // remain.
    ASSERT_EQ(db_.ListMacroEvents(id, stored), static_cast<int>(c.after.size()));
    EXPECT_EQ(raw.Int("SELECT count(*) FROM t_macrorecord WHERE macro_id = " + std::to_string(id)),
              static_cast<long long>(c.after.size()));
    // Each stored event has the value at its position in after, is numbered by position, and
    // carries the new event's desc and delay.
    for (size_t i = 0; i < stored.size(); ++i) {
      EXPECT_EQ(stored[i].value, c.after[i]);
      EXPECT_EQ(stored[i].record_index, static_cast<int>(i));
      EXPECT_EQ(stored[i].desc, next[i].desc);
      EXPECT_EQ(stored[i].delay_time, next[i].delay_time);
    }
  }
  std::vector<MacroEvent> untouched;
  ASSERT_EQ(db_.ListMacroEvents(other, untouched), 2);
  EXPECT_EQ(untouched[0].value, 100);
  EXPECT_EQ(untouched[1].value, 101);
}

// Another connection installs a trigger that refuses some inserts.
class FailingInserts : public StoreTest {
 protected:
  // Adds a BEFORE INSERT trigger on the table through a second connection that aborts with
  // 'refused' whenever the condition holds. The default condition "1" refuses every insert. The
  // trigger is named after the table, so each table can have one.
  void Refuse(const std::string& table, const std::string& when = "1") {
    RawDb raw(File());
    ASSERT_EQ(raw.Exec("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
                       " WHEN " + when + " BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              0);
  }
};

// Earlier successful inserts leave a last insert id on the connection. With every insert refused,
// each method must return 0 or false instead of that old id. The refused profile insert adds no
// config rows, so the count stays at 160.
TEST_F(FailingInserts, ReturnZeroNeverAStaleId) {
  db_.CreateMacro(u"earlier");  // leaves a last insert id behind
  db_.InsertLight(Light(1, 1));
  for (const char* table : {"t_macro_data", "t_macrorecord", "t_light_data", "t_key_macro_data",
                            "t_profile_data"}) {
    Refuse(table);
  }
  EXPECT_EQ(db_.CreateMacro(u"m"), 0);
  EXPECT_EQ(db_.InsertMacro(MacroRecord{}), 0);
  EXPECT_EQ(db_.InsertMacroEvent(Event(1, 0, 1)), 0);
  EXPECT_FALSE(db_.InsertMacroEvents({Event(1, 0, 1)}));
  EXPECT_EQ(db_.InsertLight(Light(1, 2)), 0);
  EXPECT_EQ(db_.SaveKeyAssignment(Key(1, 1, 10)), 0);
  EXPECT_EQ(db_.InsertProfile(ProfileRecord{}), 0);
  RawDb raw(File());
  EXPECT_EQ(raw.Int("SELECT count(*) FROM t_configdata"), 160);  // no rows for a failed profile
}

// Only the third new event, index 2, is refused, a failure partway through the list. The replace
// fails and both old events remain with values 1 and 2, so none of the new rows are kept.
TEST_F(FailingInserts, FailedReplaceKeepsTheOldEvents) {
  const int id = db_.CreateMacro(u"m");
  db_.InsertMacroEvents({Event(id, 0, 1), Event(id, 1, 2)});
  Refuse("t_macrorecord", "NEW.record_index = 2");
  EXPECT_FALSE(db_.ReplaceMacroEvents(id, {Event(id, 0, 5), Event(id, 1, 6), Event(id, 2, 7)}));
  std::vector<MacroEvent> events;
  ASSERT_EQ(db_.ListMacroEvents(id, events), 2);
  EXPECT_EQ(events[0].value, 1);
  EXPECT_EQ(events[1].value, 2);
  // The connection is usable afterwards.
  EXPECT_TRUE(db_.ReplaceMacroEvents(id, {Event(id, 0, 9)}));
}

}  // namespace
