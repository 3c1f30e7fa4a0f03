#pragma once
// Shared by the exchange import targets: a settings database in a scratch
// folder (on tmpfs when there is one), made afresh for every input so that a
// finding reproduces from its input alone, and the checks run after an import.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/text.h"
#include "common/texts.h"
#include "store/settings_db.h"
#include "scratch.h"

namespace rodent::fuzz {

// Language text 61 names the default profiles.
struct Texts : TextSource {
  std::u16string Text(int id) override { return id == 61 ? std::u16string(u"Profile") : u"#" + ToU16(id); }
};


inline void Fail(const std::string& what) {
  std::fprintf(stderr, "check failed: %s\n", what.c_str());
  std::abort();
}

// Removes the model's settings file and opens a new one with the default profiles.
inline void FreshDatabase(SettingsDb& db, const std::filesystem::path& folder) {
  db.Close();
  std::error_code ec;
  std::filesystem::remove_all(folder / "db", ec);
  if (!db.OpenForDevice(folder, u"fuzz_model")) Fail("cannot open the scratch database");
  if (db.EnsureProfiles() != 1) Fail("no default profiles");
}

// PRAGMA integrity_check on a connection of its own, as another program would see the file.
inline void CheckIntegrity(const std::filesystem::path& folder) {
  sqlite3* raw = nullptr;
  const std::string file = SettingsDb::FileFor(folder, u"fuzz_model").string();
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fail("cannot reopen");
  sqlite3_stmt* st = nullptr;
  std::string result;
  if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  }
  sqlite3_finalize(st);
  sqlite3_close(raw);
  if (result != "ok") Fail("integrity_check: " + result);
}

}  // namespace rodent::fuzz
