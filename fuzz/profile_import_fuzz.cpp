// libFuzzer target for the profile exchange import: the input is the bytes of
// a profile file, imported into profile 1 of a fresh settings database in
// memory. After every import the database must pass its integrity check and
// every stored value of the profile that the import changed must be one the
// value rules accept: configuration values, button assignments (a macro
// assignment naming an existing macro) and lighting rows. A refused import
// must leave the profile as it was.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/profile_exchange.h"
#include "import_check.h"
#include "store/value_rules.h"

namespace {

using namespace rodent;

struct Snapshot {
  std::u16string name;
  std::map<std::u16string, std::u16string> values;
  std::vector<KeyAssignment> keys;
  std::vector<LightSetting> lights;
};

Snapshot Take(SettingsDb& db, int profile) {
  Snapshot s;
  db.GetProfileName(profile, s.name);
  db.GetConfigValues(profile, s.values);
  db.ListKeyAssignments(profile, s.keys);
  db.ListLights(profile, s.lights);
  return s;
}

bool SameKeys(const std::vector<KeyAssignment>& a, const std::vector<KeyAssignment>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].key_code != b[i].key_code || a[i].macro_type != b[i].macro_type ||
        a[i].macro_value != b[i].macro_value || a[i].macro_value2 != b[i].macro_value2 ||
        a[i].macro_value3 != b[i].macro_value3) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Texts texts;
  static fuzz::Scratch scratch("profile");
  static SettingsDb db;
  SetTextSource(&texts);
  static int macro_id = 0;
  fuzz::FreshDatabase(db, [](SettingsDb& fresh) { macro_id = fresh.CreateMacro(u"existing"); });
  if (macro_id <= 0) fuzz::Fail("cannot create a macro");
  const std::filesystem::path file = scratch.path / "in.xml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Every input starts from the same rows: the profile before the import is read once.
  static const Snapshot before = Take(db, 1);
  ValueContext context;  // no mouse read: any sensor, any rate class
  const ProfileExchangeResult result = ImportProfile(db, 1, file, /*has_lighting=*/true, context);
  fuzz::CheckIntegrity(db);
  const Snapshot after = Take(db, 1);
  if (!result.ok) {
    if (after.name != before.name || after.values != before.values || !SameKeys(after.keys, before.keys) ||
        after.lights.size() != before.lights.size()) {
      fuzz::Fail("a refused import changed the profile");
    }
    return 0;
  }
  if (after.values.size() != before.values.size()) fuzz::Fail("configuration rows added or lost");
  context.dpi_count = 0;
  const auto count = after.values.find(u"dpi_count");
  if (count != after.values.end()) {
    if (const std::optional<int> n = StrictDecimal(count->second)) context.dpi_count = *n;
  }
  // The values the import stored (a new profile's built-in defaults include
  // placeholders such as unused DPI stages of 0, which no page produces).
  for (const auto& [key, value] : after.values) {
    const auto old = before.values.find(key);
    if (!IsConfigKey(key) || (old != before.values.end() && old->second == value)) continue;
    const ValueCheck check = CheckConfigValue(key, value, context, RuleMode::kStrict);
    if (!check.accepted) fuzz::Fail("stored " + ToUtf8(key) + "=" + ToUtf8(value) + ": " + check.reason);
  }
  for (const KeyAssignment& k : after.keys) {
    std::string why;
    if (!CheckKeyAssignment(k, &why)) fuzz::Fail("stored key " + std::to_string(k.key_code) + ": " + why);
    if (k.macro_type == kKeyMacro && k.macro_value != macro_id) fuzz::Fail("key names a macro that does not exist");
  }
  for (const LightSetting& l : after.lights) {
    std::string why;
    if (!CheckLightSetting(l, &why)) fuzz::Fail("stored light row: " + why);
  }
  return 0;
}
