// Profiles (t_profile_data), their default configuration rows, and the
// default profiles of a new file.
#include <sqlite3.h>

#include "common/text.h"
#include "common/texts.h"
#include "store/row_text.h"
#include "store/schema.h"
#include "store/settings_db.h"

namespace rodent {

void SettingsDb::InsertDefaultConfigLocked(int profile) {
  // One compiled statement for all 40 rows.
  SQLiteStatement st;
  if (db_.Prepare(st, "INSERT INTO t_configdata(profile, key, value) VALUES (?, ?, ?);") != SQLITE_OK) return;
  st.BindInt(1, profile);
  for (const DefaultConfigRow& row : DefaultConfigRows()) {
    st.BindText(2, row.key);
    st.BindText(3, row.value);
    st.Step();  // a failed row is simply missing
    st.Reset();
  }
}

int SettingsDb::InsertProfile(const ProfileRecord& record) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // The profile row and its 40 rows are one unit: a crash keeps both or neither.
  SQLiteAutoTransaction transaction(&db_);
  SQLiteStatement st;
  db_.Prepare(st, "INSERT INTO t_profile_data(name, status, app, type) VALUES (?, ?, ?, ?);");
  st.BindText(1, ToUtf8(record.name));
  st.BindInt(2, 0);
  st.BindText(3, ToUtf8(record.app));
  st.BindInt(4, 0);
  if (!StepSucceeded(st.Step())) return 0;
  const int id = static_cast<int>(db_.LastInsertRowId());
  st.Finalize();
  InsertDefaultConfigLocked(id);
  return transaction.Commit() ? id : 0;
}

bool SettingsDb::RenameProfile(int profile, std::u16string_view name) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "UPDATE t_profile_data SET name = ? WHERE profile = ?");
  st.BindText(1, ToUtf8(name));
  st.BindInt(2, profile);
  return StepSucceeded(st.Step());
}

bool SettingsDb::SetProfileApp(int profile, std::u16string_view app) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "UPDATE t_profile_data SET app = ? WHERE profile = ?");
  st.BindText(1, ToUtf8(app));
  st.BindInt(2, profile);
  return StepSucceeded(st.Step()) && sqlite3_changes(db_.handle()) == 1;
}

bool SettingsDb::GetProfileName(int profile, std::u16string& name) {
  name.clear();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT name FROM t_profile_data WHERE profile = ?");
  st.BindInt(1, profile);
  if (st.Step() != SQLITE_ROW) return false;
  name = ColumnText(st, 0);
  return true;
}

int SettingsDb::ListProfiles(std::vector<ProfileRecord>& list) {
  list.clear();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT * FROM t_profile_data");
  while (st.Step() == SQLITE_ROW) {
    ProfileRecord r;
    r.profile = st.GetInt(0);
    r.name = ColumnText(st, 1);
    r.status = st.GetInt(2);
    r.app = ColumnText(st, 3);
    r.type = st.GetInt(4);
    list.push_back(std::move(r));
  }
  return static_cast<int>(list.size());
}

bool SettingsDb::SetActiveProfile(int profile) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Both updates in one transaction: a crash never leaves the file without
  // an active profile.
  SQLiteAutoTransaction transaction(&db_);
  SQLiteStatement st;
  db_.Prepare(st, "UPDATE t_profile_data SET status = ?");
  st.BindInt(1, 0);
  st.Step();
  db_.Prepare(st, "UPDATE t_profile_data SET status = ? WHERE profile = ?");
  st.BindInt(1, 1);
  st.BindInt(2, profile);
  const bool ok = StepSucceeded(st.Step());
  st.Finalize();
  return transaction.Commit() && ok;
}

int SettingsDb::GetActiveProfile() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SQLiteStatement st;
  db_.Prepare(st, "SELECT profile FROM t_profile_data WHERE status = ?");
  st.BindInt(1, 1);
  return st.Step() == SQLITE_ROW ? st.GetInt(0) : 0;
}

int SettingsDb::EnsureProfiles(const std::function<void(int profile)>& apply_defaults) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::string count;
  // A failed count (no file, no table) is not "no profiles": nothing is made then.
  if (db_.QueryText("SELECT count(*) FROM t_profile_data", count) == SQLITE_ROW &&
      count == "0") {
    // The write lock is taken before counting again, so that the window and
    // rodentctl opening a new file at the same moment make four profiles,
    // not eight; and a crash keeps all four profiles or none.
    SQLiteAutoTransaction transaction(&db_, "BEGIN IMMEDIATE");
    if (db_.QueryText("SELECT count(*) FROM t_profile_data", count) == SQLITE_ROW &&
        count == "0") {
      int first = 0;
      for (int n = 1; n <= kDefaultProfileCount; ++n) {
        ProfileRecord record;
        record.name = DefaultProfileName(n);
        const int id = InsertProfile(record);
        if (id <= 0) continue;
        if (first == 0) first = id;
        if (apply_defaults) apply_defaults(id);
      }
      if (first > 0) SetActiveProfile(first);
    }
    transaction.Commit();
  }
  int active = GetActiveProfile();
  if (active < 1) {
    // Profile 1, or the first profile when the file has no profile 1.
    std::vector<ProfileRecord> list;
    int target = 1;
    if (ListProfiles(list) > 0) {
      target = list.front().profile;
      for (const ProfileRecord& p : list) {
        if (p.profile == 1) target = 1;
      }
    }
    SetActiveProfile(target);
    active = GetActiveProfile();
  }
  return active;
}

}  // namespace rodent
