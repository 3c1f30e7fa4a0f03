#include "app/mice.h"

#include "platform/hid_hidapi.h"

namespace rodent {

bool OpenMice(bool emulate, const std::string& scenario, bool trace, const std::string& program_folder, Mice& mice,
              std::string& error) {
  if (emulate) {
    mice.emulator = std::make_unique<Emulator>();
    std::string why;
    if (!mice.emulator->LoadScenarioOrDefault(scenario, program_folder, &why)) {
      error = why.rfind("line ", 0) == 0 ? "scenario (built-in): " + why : why;
      return false;
    }
    mice.backend = &mice.emulator->Backend();
    mice.clock = &mice.emulator->clock();
  } else {
    mice.real = MakeHidapiBackend();
    mice.backend = mice.real.get();
  }
  if (trace || TraceRequestedByEnvironment()) {
    mice.trace = std::make_unique<TracingHidBackend>(*mice.backend);
    mice.backend = mice.trace.get();
  }
  return true;
}

}  // namespace rodent
