/*
 * Emulates a mouse's command interface. HandleRequest checks the checksum of each 64-byte request
 * and routes it to the key probe, to FillRead for reads or to HandleWrite for writes, then answers
 * through MakeAnswer. Every setting lives in state_, which FactoryReset rebuilds from the model's
 * defaults while keeping the counters. Macro data arrives over several packets that are assembled
 * in macro_block_. PressDpiButton acts like a press of the physical button: it cycles the stage
 * and returns the report that goes with it.
 */
#include "emulator/emulated_mouse.h"

#include <algorithm>

#include "emulator/mouse_protocol.h"

namespace rodent {

using namespace emulated_protocol;

namespace {

// Report-rate codes in Hz; 0 for a code the firmware does not know.
int RateHz(uint8_t code) {
  switch (code) {
    case 0x08: return 125;
    case 0x04: return 250;
    case 0x02: return 500;
    case 0x01: return 1000;
    case 0x10: return 2000;
    case 0x20: return 4000;
    case 0x40: return 8000;
    default: return 0;
  }
}

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr std::array<std::array<uint8_t, 3>, 6> kDefaultStageColours = {{
    {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF},
    {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF}}};

// The factory key table: each button gives its own HID button bit. Key slots
// follow the HID button order: left (0x01), right (0x02), wheel (0x04), back
// (0x08), forward (0x10); slot 5 is the DPI button's stage cycle.
constexpr std::array<std::array<uint8_t, 3>, 6> kDefaultKeys = {{
    {0x10, 0x01, 0x00}, {0x10, 0x02, 0x00}, {0x10, 0x04, 0x00},
    {0x10, 0x08, 0x00}, {0x10, 0x10, 0x00}, {0x40, 0x01, 0x00}}};

}  // namespace

std::vector<uint8_t> MakeAnswer(uint8_t command, uint8_t status, uint8_t sequence) {
  std::vector<uint8_t> a(kReportSize, 0);
  // Field offsets are counted from byte 1; byte 0 stays zero.
  a[1 + kAnsCommand] = command;
  a[1 + kAnsStatus] = status;
  a[1 + kAnsSequence] = sequence;
  return a;
}

EmulatedMouse::EmulatedMouse(MouseModel model) : model_(std::move(model)) { FactoryReset(); }

void EmulatedMouse::FactoryReset() {
  // The counters, the battery values and the record of applied writes are carried over the reset,
  // so a test can still read them afterwards.
  const int resets = state_.factory_resets;
  const uint8_t level = state_.battery_level;
  const uint8_t status = state_.battery_status;
  const int probes = state_.key_probes;
  std::map<uint8_t, int> applied = std::move(state_.applied_writes);
  std::map<uint8_t, std::vector<uint8_t>> last = std::move(state_.last_applied);
  state_ = MouseState{};
  state_.applied_writes = std::move(applied);
  state_.last_applied = std::move(last);
  state_.factory_resets = resets;
  state_.battery_level = level;
  state_.battery_status = status;
  state_.key_probes = probes;
  state_.report_rate = 0x01;
  state_.dpi_count = model_.default_dpi_count;
  state_.dpi_index = model_.default_dpi_index;
  state_.dpi_x = model_.default_dpi_raw;
  state_.dpi_y = model_.default_dpi_raw;
  state_.stage_colours = kDefaultStageColours;
  state_.light_mode = 0x04;
  for (LightingParams& p : state_.lighting) {
    p.brightness = 4;
    p.speed = 2;
    p.colour_count = 1;
    p.colours[0] = {0xFF, 0xFF, 0xFF};
  }
  state_.liftoff = 1;
  state_.sensor_switch8 = 0;
  state_.sensor_switch4 = 1;
  state_.sleep_time = 30;  // 5 minutes, in tens of seconds
  state_.wake_on_move = 1;
  state_.lights_off_on_move = 0;
  state_.button_response = 4;
  for (size_t s = 0; s < kDefaultKeys.size(); ++s) state_.keys[s] = kDefaultKeys[s];
  macro_block_.clear();
  macro_next_packet_ = 0;
  macro_packets_ = 0;
}

std::vector<uint8_t> EmulatedMouse::IdentityAnswer(uint8_t link) const {
  std::vector<uint8_t> a = MakeAnswer(kGetIdentity, kStatusOk);
  uint8_t* v = a.data() + 1;
  for (size_t k = 0; k < 4; ++k) {
    // The model's device code fills up to four bytes; a shorter code is padded with zeros and a
    // longer one is cut.
    v[kIdCode + k] = k < model_.device_code.size() ? static_cast<uint8_t>(model_.device_code[k]) : 0;
  }
  PutU16(v + kIdValue, model_.id_value);
  v[kIdSensor] = model_.sensor_code;
  v[kIdHighestRate] = model_.highest_rate;
  v[kIdBatteryStatus] = state_.battery_status;
  v[kIdBatteryLevel] = state_.battery_level;
  v[kIdLink] = link;
  return a;
}

std::vector<uint8_t> EmulatedMouse::HandleRequest(const std::vector<uint8_t>& request, uint8_t link) {
  // A short request is refused with command 0 and sequence 0, because its fields can't be read.
  if (request.size() < kReportSize) return MakeAnswer(0, kStatusBadParameter);
  const uint8_t* req = request.data();
  const uint8_t command = req[kReqCommand];
  const uint8_t sequence = req[kReqSequence];
  // A checksum mismatch is refused before the command is looked at.
  if (req[kReqChecksum] != Checksum(req)) return MakeAnswer(command, kStatusBadChecksum, sequence);
  if (req[0] == kKeyProbe) {
    // The key probe travels with report ID 0x52 and repeats it as the command.
    if (command != kKeyProbe) return MakeAnswer(command, kStatusUnknownCommand, sequence);
    ++state_.key_probes;
    // Byte 2 is recorded as the probed key; nothing else in the state changes.
    state_.last_probed_key = req[2];
    return MakeAnswer(command, kStatusOk, sequence);
  }
  switch (command) {
    case kGetIdentity:
      return IdentityAnswer(link);
    case kGetInfo:
    case kGetReportRate:
    case kGetDpiStages:
    case kGetStageColours:
    case kGetLighting:
    case kGetSensor:
    case kGetPower:
    case kGetFirmware: {
      std::vector<uint8_t> a = MakeAnswer(command, kStatusOk, sequence);
      FillRead(command, a.data() + 1 + kAnsValues, link);
      return a;
    }
    case kSetReportRate:
    case kSetDpiStages:
    case kSetStageColours:
    case kSetLightingMode:
    case kSetSensor:
    case kSetPower:
    case kSetMacro:
    case kSetKeys:
    case kSelectLighting:
    case kFactoryReset: {
      const uint8_t status = HandleWrite(req);
      if (status == kStatusOk) {
        // Only accepted writes are counted and kept whole, so a test can check exactly what the
        // mouse took.
        ++state_.applied_writes[command];
        state_.last_applied[command] = request;
      }
      return MakeAnswer(command, status, sequence);
    }
    default:
      return MakeAnswer(command, kStatusUnknownCommand, sequence);
  }
}

void EmulatedMouse::FillRead(uint8_t command, uint8_t* v, uint8_t) const {
  const MouseState& s = state_;
  switch (command) {
    case kGetInfo:
      v[0] = static_cast<uint8_t>(s.keys.size());    // key slots
      v[1] = 6;                                        // DPI stages
      v[2] = model_.lighting ? 1 : 0;
      break;
    case kGetReportRate:
      v[0] = s.report_rate;
      break;
    case kGetDpiStages:
      // The index goes in the high nibble and the count in the low one: index 2 of 5 stages gives
      // 0x25.
      v[0] = static_cast<uint8_t>(s.dpi_index << 4 | (s.dpi_count & 0x0F));
      for (size_t k = 0; k < 6; ++k) {
        // Each stage takes 4 bytes after the packed byte, x then y as u16 LE, so stage k starts at
        // 1 + 4k.
        PutU16(v + 1 + 4 * k, s.dpi_x[k]);
        PutU16(v + 3 + 4 * k, s.dpi_y[k]);
      }
      break;
    case kGetStageColours:
      for (size_t k = 0; k < 6; ++k) std::copy(s.stage_colours[k].begin(), s.stage_colours[k].end(), v + 3 * k);
      break;
    case kGetLighting: {
      // The low nibble of the mode picks the parameters; brightness and speed share one byte,
      // packed the same way as the stage byte.
      const LightingParams& p = s.lighting[s.light_mode & 0x0F];
      v[0] = s.light_mode;
      v[1] = static_cast<uint8_t>(p.brightness << 4 | p.speed);
      break;
    }
    case kGetSensor:
      v[0] = s.liftoff;
      v[1] = s.sensor_switch8;
      v[2] = s.sensor_switch4;
      break;
    case kGetPower:
      v[0] = s.sleep_time;
      v[1] = s.wake_on_move;
      v[2] = s.lights_off_on_move;
      v[3] = s.button_response;
      break;
    case kGetFirmware:
      v[0] = model_.firmware[0];
      v[1] = model_.firmware[1];
      break;
    default:
      break;
  }
}

uint8_t EmulatedMouse::HandleWrite(const uint8_t* req) {
  MouseState& s = state_;
  const uint8_t* p = req + kReqPayload;
  switch (req[kReqCommand]) {
    case kSetReportRate: {
      const int hz = RateHz(p[0]);
      // The ceiling is the model's highest rate or 1000 Hz, whichever is larger. With highest_rate
      // 0x20 (4000 Hz), code 0x40 (8000 Hz) is refused; an unknown highest_rate leaves the ceiling
      // at 1000.
      const int highest = RateHz(model_.highest_rate) > 1000 ? RateHz(model_.highest_rate) : 1000;
      if (hz == 0 || hz > highest) return kStatusBadParameter;
      s.report_rate = p[0];
      return kStatusOk;
    }
    case kSetDpiStages: {
      // The nibbles are packed as in the read, so 0x25 means index 2 and count 5; the index must
      // be below the count.
      const uint8_t count = p[0] & 0x0F;
      const uint8_t index = p[0] >> 4;
      if (count < 1 || count > 6 || index >= count) return kStatusBadParameter;
      s.dpi_count = count;
      s.dpi_index = index;
      for (size_t k = 0; k < 6; ++k) {
        // All six stages are taken, including those past the count.
        s.dpi_x[k] = U16(p + 1 + 4 * k);
        s.dpi_y[k] = U16(p + 3 + 4 * k);
      }
      return kStatusOk;
    }
    case kSetStageColours:
      for (size_t k = 0; k < 6; ++k) std::copy(p + 3 * k, p + 3 * k + 3, s.stage_colours[k].begin());
      return kStatusOk;
    case kSetLightingMode: {
      // A length of 0 is accepted and changes nothing.
      if (req[kReqLength] == 0) return kStatusOk;  // a mode without parameters
      const uint8_t mode = p[0];
      // A mode byte past the lighting table is refused before any state changes.
      if (mode >= s.lighting.size()) return kStatusBadParameter;
      LightingParams& l = s.lighting[mode];
      s.light_mode = mode;
      l.brightness = p[1] >> 4;
      l.speed = p[1] & 0x0F;
      if (mode == 2) {
        // Mode 2 takes its colour count from byte 2, capped at 7, but always copies all seven
        // slots. Mode 3 takes one colour from bytes 2 to 4, and other modes keep their colours.
        l.colour_count = std::min<uint8_t>(p[2], 7);
        for (size_t k = 0; k < 7; ++k) std::copy(p + 3 + 3 * k, p + 6 + 3 * k, l.colours[k].begin());
      } else if (mode == 3) {
        l.colour_count = 1;
        std::copy(p + 2, p + 5, l.colours[0].begin());
      }
      return kStatusOk;
    }
    case kSetSensor:
      s.liftoff = p[0];
      s.sensor_switch8 = p[1];
      s.sensor_switch4 = p[2];
      return kStatusOk;
    case kSetPower:
      s.sleep_time = p[0];
      s.wake_on_move = p[1];
      s.lights_off_on_move = p[2];
      s.button_response = p[3];
      return kStatusOk;
    case kSetMacro:
      return HandleMacroPacket(req);
    case kSetKeys:
      for (size_t k = 0; k < s.keys.size(); ++k) std::copy(p + 3 * k, p + 3 * k + 3, s.keys[k].begin());
      return kStatusOk;
    case kSelectLighting: {
      // This command carries the mode in the length byte and brightness and speed in the first
      // payload byte.
      const uint8_t mode = req[kReqLength];
      if (mode >= s.lighting.size()) return kStatusBadParameter;
      s.light_mode = mode;
      s.lighting[mode].brightness = p[0] >> 4;
      s.lighting[mode].speed = p[0] & 0x0F;
      return kStatusOk;
    }
    case kFactoryReset:
      // Only length 1 with payload byte 0xFF triggers the reset.
      if (req[kReqLength] != 0x01 || p[0] != 0xFF) return kStatusBadParameter;
      // The counter is raised before FactoryReset, which carries it over.
      ++s.factory_resets;
      FactoryReset();
      return kStatusOk;
    default:
      return kStatusUnknownCommand;
  }
}

// Macro data arrives as P packets of at most 27 bytes; packet i carries
// i * 16 + P in byte 3. The block is the key slot followed by 4-byte events.
// A packet out of order discards the transfer in progress.
uint8_t EmulatedMouse::HandleMacroPacket(const uint8_t* req) {
  // The sequence byte packs the packet index and the count: 0x13 is packet 1 of 3.
  const int index = req[kReqSequence] >> 4;
  const int count = req[kReqSequence] & 0x0F;
  const size_t length = req[kReqLength];
  // A malformed packet is refused and also drops any transfer in progress.
  if (count == 0 || index >= count || length == 0 || length > kReqPayloadSize) {
    macro_block_.clear();
    macro_next_packet_ = 0;
    return kStatusBadParameter;
  }
  // Packet 0 always starts over, even in the middle of another transfer.
  if (index == 0) {
    macro_block_.clear();
    macro_packets_ = count;
  } else if (index != macro_next_packet_ || count != macro_packets_) {
    macro_block_.clear();
    macro_next_packet_ = 0;
    return kStatusBadSequence;
  }
  // Every packet but the last is full.
  if (index + 1 < count && length != kReqPayloadSize) {
    macro_block_.clear();
    macro_next_packet_ = 0;
    return kStatusBadParameter;
  }
  macro_block_.insert(macro_block_.end(), req + kReqPayload, req + kReqPayload + length);
  macro_next_packet_ = index + 1;
  if (macro_next_packet_ < count) return kStatusOk;
  // Complete: slot, then whole events only.
  const int slot = macro_block_[0];
  // A trailing partial event is dropped: a 10-byte block gives the slot plus 2 events, and 1 byte
  // is lost.
  const size_t events = (macro_block_.size() - 1) / 4;
  state_.macros[slot] = std::vector<uint8_t>(macro_block_.begin() + 1,
                                             macro_block_.begin() + 1 + static_cast<long>(4 * events));
  macro_block_.clear();
  macro_next_packet_ = 0;
  return kStatusOk;
}

std::vector<uint8_t> EmulatedMouse::PressDpiButton() {
  MouseState& s = state_;
  // A stage count of 0 is treated as 1, so the modulo never divides by zero.
  const uint8_t count = std::max<uint8_t>(s.dpi_count, 1);
  // Index 3 of 4 wraps to 0.
  s.dpi_index = static_cast<uint8_t>((s.dpi_index + 1) % count);
  std::vector<uint8_t> r(kReportSize, 0);
  r[1] = kDpiStageReport;
  // The report carries the index and count packed as in the stage read.
  r[2] = static_cast<uint8_t>(s.dpi_index << 4 | (s.dpi_count & 0x0F));
  return r;
}

}  // namespace rodent
