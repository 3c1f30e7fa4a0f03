#pragma once
// The fixed identity of an emulated mouse model.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rodent {

struct MouseModel {
  std::string name;
  std::string device_code;          // 4 characters, identity bytes 4..7
  uint16_t vendor_id = 0x1209;
  uint16_t cable_pid = 0;           // 0: no cable connection
  uint16_t receiver_pid = 0;        // 0: no receiver
  uint16_t receiver_release = 0x0100;
  uint8_t sensor_code = 0;          // identity byte 10
  uint8_t highest_rate = 0;         // identity byte 11 (report-rate code)
  uint16_t id_value = 0;            // identity bytes 8..9
  std::array<uint8_t, 2> firmware{};  // answer of command 0x20, bytes 4..5
  bool lighting = false;
  // Factory DPI stages as raw sensor values, their count and current stage.
  std::array<uint16_t, 6> default_dpi_raw{};
  uint8_t default_dpi_count = 4;
  uint8_t default_dpi_index = 1;

  // Release number of the cable interface: the firmware bytes.
  uint16_t CableRelease() const { return static_cast<uint16_t>(firmware[0] << 8 | firmware[1]); }
};

// "Rodent Pro Wireless": cable 0x5A01 and receiver 0x5A02, lighting, RPW1.
MouseModel ProWirelessModel();
// "Rodent Swift 8K": cable 0x5A03 only, no lighting, up to 8000 Hz, RS8K.
MouseModel Swift8kModel();
// The built-in model with this device code (case-sensitive), if any.
std::optional<MouseModel> BuiltInModel(std::string_view device_code);

}  // namespace rodent
