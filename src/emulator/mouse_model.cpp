/*
 * Builds the two built-in mouse models as plain values and looks one up by its device code. Each
 * call returns a new value, so a caller may change its model freely.
 */
#include "emulator/mouse_model.h"

namespace rodent {

MouseModel ProWirelessModel() {
  MouseModel m;
  m.name = "Rodent Pro Wireless";
  m.device_code = "RPW1";
  m.cable_pid = 0x5A01;
  m.receiver_pid = 0x5A02;
  m.sensor_code = 0x11;
  m.highest_rate = 0x10;
  m.id_value = 0x5A01;
  m.firmware = {0x01, 0x05};
  m.lighting = true;
  // 400, 800, 1600, 3200, 6400, 10000 DPI for sensor 0x11 (raw = DPI / 50 up to 10000).
  m.default_dpi_raw = {8, 16, 32, 64, 128, 200};
  return m;
}

MouseModel Swift8kModel() {
  MouseModel m;
  m.name = "Rodent Swift 8K";
  m.device_code = "RS8K";
  m.cable_pid = 0x5A03;
  m.sensor_code = 0x95;
  m.highest_rate = 0x40;
  m.id_value = 0x5A03;
  m.firmware = {0x01, 0x34};
  m.lighting = false;
  // 400, 800, 1600, 3200, 6400, 12800 DPI for sensor 0x95 (raw = DPI / 50 - 1).
  m.default_dpi_raw = {7, 15, 31, 63, 127, 255};
  return m;
}

// Builds both models on each call and compares device codes exactly. An unknown code, such as
// lowercase rpw1, gives nullopt.
std::optional<MouseModel> BuiltInModel(std::string_view device_code) {
  for (const MouseModel& m : {ProWirelessModel(), Swift8kModel()}) {
    if (m.device_code == device_code) return m;
  }
  return std::nullopt;
}

}  // namespace rodent
