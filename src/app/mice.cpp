/*
 * Chooses the HID backend a program talks to and writes it into a Mice struct. The choice is
 * either an emulator loaded from a scenario, with an optional per-scenario state file, or the real
 * hidapi backend. Tracing can wrap either. `backend` always points at the outermost layer, and the
 * unique_ptrs beside it own every layer beneath.
 */
#include "app/mice.h"

#include <cstdio>
#include <filesystem>

#include "platform/hid_hidapi.h"
#include "platform/paths.h"

namespace rodent {

std::string EmulatorStateFolder(const std::string& product) { return StateFolder(product) + "emulator/"; }

// An empty scenario maps to "default.state". Otherwise the path is made absolute, or left as typed
// if that fails, then normalized and hashed. Spellings of one file therefore share a state file.
// In the stem, characters outside letters, digits, '-', '_' and '.' become '_', and the stem is
// cut at 40 characters.
std::string EmulatorStatePath(const std::string& folder, const std::string& scenario) {
  if (scenario.empty()) return folder + "default.state";
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(scenario, ec);
  if (ec) full = scenario;
  const std::string text = full.lexically_normal().string();
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a, 64 bits
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  std::string stem;
  for (char c : full.stem().string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (stem.size() < 40) stem.push_back(plain ? c : '_');
  }
  char tail[24];
  // 16 lowercase hex digits, zero-padded, so every name has a tail of the same width.
  std::snprintf(tail, sizeof tail, "%016llx", static_cast<unsigned long long>(hash));
  return folder + (stem.empty() ? "scenario" : stem) + "-" + tail + ".state";
}

bool OpenMice(bool emulate, const std::string& scenario, bool trace, const std::string& program_folder,
              const std::string& state_folder, Mice& mice, std::string& error) {
  if (emulate) {
    mice.emulator = std::make_unique<Emulator>();
    std::string why;
    if (!mice.emulator->LoadScenarioOrDefault(scenario, program_folder, &why)) {
      // A reason starting with "line " is prefixed so it reads as an error in the built-in
      // scenario.
      error = why.rfind("line ", 0) == 0 ? "scenario (built-in): " + why : why;
      return false;
    }
    if (!state_folder.empty()) {
      std::string problem;
      // Failing to keep state is not fatal: the problem becomes a note. A problem reported on
      // success is noted too.
      if (!mice.emulator->KeepStateIn(EmulatorStatePath(state_folder, scenario), &problem)) {
        mice.note = "the emulated mice keep nothing after this run: " + problem;
      } else if (!problem.empty()) {
        mice.note = "emulated mice: " + problem;
      }
    }
    mice.backend = &mice.emulator->Backend();
    mice.clock = &mice.emulator->clock();
  } else {
    mice.real = MakeHidapiBackend();
    mice.backend = mice.real.get();
  }
  if (trace || TraceRequestedByEnvironment()) {
    // The tracer wraps whichever backend was chosen above and holds a reference to it.
    mice.trace = std::make_unique<TracingHidBackend>(*mice.backend);
    mice.backend = mice.trace.get();
  }
  return true;
}

}  // namespace rodent
