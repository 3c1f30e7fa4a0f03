// libFuzzer target for the macro exchange import: the input is the bytes of a
// macro file (either layout), imported into a fresh settings database in
// memory. After every import the database must pass its integrity check; an
// import that was refused must have stored nothing, and one that succeeded
// must have stored exactly the macros it reports, each within the import
// bounds and holding only what the macro page could have stored.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "files/macro_exchange.h"
#include "store/value_rules.h"
#include "import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rodent;
  static fuzz::Texts texts;
  static fuzz::Scratch scratch("macro");
  static SettingsDb db;
  SetTextSource(&texts);
  static int existing = 0;
  fuzz::FreshDatabase(db, [](SettingsDb& fresh) { existing = fresh.CreateMacro(u"existing"); });
  if (existing <= 0) fuzz::Fail("cannot create a macro");
  const std::filesystem::path file = scratch.path / "in.xml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const MacroExchangeResult result = ImportMacroFile(db, file);
  fuzz::CheckIntegrity(db);
  std::vector<MacroRecord> macros;
  db.ListMacros(macros);
  if (macros.empty() || macros.front().macro_id != existing) fuzz::Fail("the existing macro was lost");
  std::vector<MacroEvent> kept;
  db.ListMacroEvents(existing, kept);
  if (!kept.empty()) fuzz::Fail("the existing macro gained events");
  if (!result.ok) {
    if (macros.size() != 1) fuzz::Fail("a refused import stored macros");
    return 0;
  }
  if (macros.size() != 1 + result.macro_ids.size()) fuzz::Fail("stored macros differ from the reported ones");
  if (static_cast<int>(result.macro_ids.size()) > kMaxImportMacros) fuzz::Fail("too many macros stored");
  size_t total = 0;
  for (size_t i = 0; i < result.macro_ids.size(); ++i) {
    if (macros[i + 1].macro_id != result.macro_ids[i]) fuzz::Fail("reported macro ids are not the stored ones");
    std::vector<MacroEvent> events;
    db.ListMacroEvents(result.macro_ids[i], events);
    if (static_cast<int>(events.size()) > kMaxEventsPerMacro) fuzz::Fail("too many events in one macro");
    total += events.size();
    const MacroRecord& m = macros[i + 1];
    if (!MacroNameProblem(m.name).empty() || !MacroPlayTypeValid(m.play_type) || !MacroPlayTimesValid(m.play_times) ||
        !MacroDelayTypeValid(m.delay_type) || !MacroDelayTimeValid(m.delay_type, m.delay_time)) {
      fuzz::Fail("a macro header the macro page could not store");
    }
    for (const MacroEvent& e : events) {
      if (!CheckMacroEvent(e.type, e.value)) fuzz::Fail("an event the macro page could not store");
    }
  }
  if (total > static_cast<size_t>(kMaxImportEvents)) fuzz::Fail("too many events stored");
  return 0;
}
