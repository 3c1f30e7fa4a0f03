#pragma once
// The settings database a fuzz target's input starts from: held in memory and
// made afresh for every input, so that a finding reproduces from its input
// alone. The rows every input starts with are stored once; each input then
// gets a copy of the same bytes (no file, no sync, no rows written again).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "store/settings_db.h"

namespace rodent::fuzz {

// Opens `db` in memory holding the default profiles and what `fill` stores
// (run on the first call only; `fill` keeps the ids it needs).
inline void FreshDatabase(SettingsDb& db, const std::function<void(SettingsDb&)>& fill) {
  static std::string image;
  if (image.empty()) {
    if (!db.OpenInMemory() || db.EnsureProfiles() != 1) {
      std::fprintf(stderr, "cannot make the scratch database\n");
      std::abort();
    }
    fill(db);
    image = db.Image();
  }
  if (!db.OpenInMemory(image)) {
    std::fprintf(stderr, "cannot open the scratch database\n");
    std::abort();
  }
}

// After the input's run: PRAGMA integrity_check passes, and no transaction
// was left open (a new one can begin), which would hold back every later write.
inline void CheckIntegrity(SettingsDb& db) {
  const std::string result = db.IntegrityCheck();
  if (result != "ok") {
    std::fprintf(stderr, "integrity_check: %s\n", result.c_str());
    std::abort();
  }
  if (!db.RunTransaction([] { return true; })) {
    std::fprintf(stderr, "a transaction was left open\n");
    std::abort();
  }
}

}  // namespace rodent::fuzz
