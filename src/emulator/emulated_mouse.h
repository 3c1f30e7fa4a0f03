#pragma once
// The firmware of an emulated mouse: the settings it keeps and its answers to
// the command reports. Not thread-safe by itself; the Emulator serialises all
// access.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "emulator/mouse_model.h"

namespace rodent {

struct LightingParams {
  uint8_t brightness = 0;   // 0..15
  uint8_t speed = 0;        // 0..15
  uint8_t colour_count = 0; // colours the last write carried
  std::array<std::array<uint8_t, 3>, 7> colours{};  // red, green, blue
};

// Everything the mouse keeps, as the protocol carries it.
struct MouseState {
  uint8_t report_rate = 0x01;                   // report-rate code
  uint8_t dpi_count = 0;                        // active stages
  uint8_t dpi_index = 0;                        // current stage
  std::array<uint16_t, 6> dpi_x{};              // raw values, horizontal copy
  std::array<uint16_t, 6> dpi_y{};              // raw values, vertical copy
  std::array<std::array<uint8_t, 3>, 6> stage_colours{};  // red, green, blue
  uint8_t light_mode = 0;
  std::array<LightingParams, 16> lighting{};    // per lighting mode number
  uint8_t liftoff = 0;
  uint8_t sensor_switch8 = 0;                   // the switch of sensor flag bit value 8
  uint8_t sensor_switch4 = 0;                   // the switch of sensor flag bit value 4
  uint8_t sleep_time = 0;
  uint8_t wake_on_move = 0;
  uint8_t lights_off_on_move = 0;
  uint8_t button_response = 0;
  std::array<std::array<uint8_t, 3>, 9> keys{}; // function code of key slots 0..8
  std::map<int, std::vector<uint8_t>> macros;   // key slot -> events (4 bytes each)
  uint8_t battery_level = 100;
  uint8_t battery_status = 0;
  int factory_resets = 0;
  // Write requests the firmware took (answered with status 0), by command
  // code: how many, and the last one as it arrived (report ID first).
  std::map<uint8_t, int> applied_writes;
  std::map<uint8_t, std::vector<uint8_t>> last_applied;
  int key_probes = 0;
  uint8_t last_probed_key = 0;
};

class EmulatedMouse {
 public:
  explicit EmulatedMouse(MouseModel model);

  const MouseModel& model() const { return model_; }
  const MouseState& state() const { return state_; }
  MouseState& mutable_state() { return state_; }

  // Handles one output report (report ID first, padded to 65 bytes) and
  // returns the answer input report (report ID 0 first, 64 data bytes).
  // `link` is what identity byte 14 reports.
  std::vector<uint8_t> HandleRequest(const std::vector<uint8_t>& request, uint8_t link);

  // The DPI button: moves to the next active stage and returns the 0xC2
  // report announcing it.
  std::vector<uint8_t> PressDpiButton();

  // The identity answer with the given link byte (report ID first).
  std::vector<uint8_t> IdentityAnswer(uint8_t link) const;

  void FactoryReset();

 private:
  uint8_t HandleWrite(const uint8_t* req);
  uint8_t HandleMacroPacket(const uint8_t* req);
  void FillRead(uint8_t command, uint8_t* values, uint8_t link) const;

  MouseModel model_;
  MouseState state_;
  // A macro transfer in progress: the packets received so far.
  std::vector<uint8_t> macro_block_;
  int macro_next_packet_ = 0;
  int macro_packets_ = 0;
};

// An answer input report: report ID 0, then 64 data bytes with the command
// echoed in data byte 0 and `status` in data byte 1.
std::vector<uint8_t> MakeAnswer(uint8_t command, uint8_t status, uint8_t sequence = 0);

}  // namespace rodent
