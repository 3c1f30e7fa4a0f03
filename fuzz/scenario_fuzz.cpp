// libFuzzer target for the scenario reader: the input is the text of a
// scenario file. A file that parses attaches at most kMaxScenarioMice mice,
// each with a connection its model has; a refused one gets a message without
// control bytes (the words it repeats are escaped).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "emulator/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<rodent::ScenarioMouse> mice;
  std::string error;
  if (rodent::ParseScenario(text, &mice, &error)) {
    if (mice.size() > rodent::kMaxScenarioMice) std::abort();
    for (const rodent::ScenarioMouse& m : mice) {
      if (!m.cable && !m.receiver) std::abort();
      if ((m.cable && m.model.cable_pid == 0) || (m.receiver && m.model.receiver_pid == 0)) std::abort();
      if (m.battery_level < 0 || m.battery_level > 255 || m.latency_ms < 0 || m.latency_ms > 10'000) std::abort();
    }
  } else {
    if (error.rfind("line ", 0) != 0) std::abort();
    for (char c : error) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
  }
  return 0;
}
