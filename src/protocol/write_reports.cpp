/*
 * Builds the byte reports that write a mouse's settings, one function per command, using only the
 * values passed in. Most builders start from Write, which sets the command code, a one-of-one
 * sequence and byte 4, and then fill payload bytes counted from 0. Button assignments take two
 * steps: BuildKeyTable folds a profile's rows onto a default table through KeyCodeOfRow, and
 * BuildKeyFunctionsReport flattens that table into one report. TransferLengthOf picks the transfer
 * length a command is sent with.
 */
#include "protocol/write_reports.h"

#include "protocol/key_codes.h"
#include "protocol/sensor_table.h"

namespace rodent {

namespace {

// Keeps only the lowest 8 bits: 0x1234 gives 0x34, and -1 gives 0xFF.
uint8_t Low(int v) { return static_cast<uint8_t>(v & 0xFF); }

// A one-packet write with byte 4 given explicitly.
CommandReport Write(uint8_t code, uint8_t byte4) {
  CommandReport r;
  r.set_command(code);
  r.set_sequence(0, 1);
  r.set_length(byte4);
  return r;
}

// Writes the colour lowest byte first, so 0x00332211 puts 0x11, 0x22 and 0x33 at payload_index, +1
// and +2; any top byte is dropped.
void PutRgb(CommandReport& r, size_t payload_index, int rgb) {
  r.SetPayloadAt(payload_index, Low(rgb));
  r.SetPayloadAt(payload_index + 1, Low(rgb >> 8));
  r.SetPayloadAt(payload_index + 2, Low(rgb >> 16));
}

// Slots 6..8 start as all-zero codes, so with no row for them they are sent as zeros.
constexpr KeyTable kDefaultKeys = {{
    {0x10, 0x01, 0x00},
    {0x10, 0x02, 0x00},
    {0x10, 0x04, 0x00},
    {0x10, 0x08, 0x00},
    {0x10, 0x10, 0x00},
    {0x40, 0x01, 0x00},
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00},
}};

// The codes of the list families, indexed by the family's value (index 0 is
// the code of a value outside the list).
constexpr std::array<KeySlotCode, 11> kMouseButtonCodes = {{
    {0x10, 0x00, 0x00},
    {0x10, 0x01, 0x00}, {0x10, 0x04, 0x00}, {0x10, 0x02, 0x00}, {0x30, 0x32, 0x03}, {0x10, 0x10, 0x00},
    {0x10, 0x08, 0x00}, {0x20, 0x01, 0x00}, {0x20, 0xFF, 0x00}, {0x10, 0x00, 0xF5}, {0x10, 0x00, 0xF6},
}};
constexpr std::array<KeySlotCode, 9> kMediaCodes = {{
    {0x80, 0x00, 0x00},
    {0x80, 0x83, 0x01}, {0x80, 0xCD, 0x00}, {0x80, 0xB7, 0x00}, {0x80, 0xB6, 0x00},
    {0x80, 0xB5, 0x00}, {0x80, 0xE9, 0x00}, {0x80, 0xEA, 0x00}, {0x80, 0xE2, 0x00},
}};
constexpr std::array<KeySlotCode, 4> kDpiCodes = {{
    {0x40, 0x00, 0x00}, {0x40, 0x02, 0x00}, {0x40, 0x03, 0x00}, {0x40, 0x01, 0x00},
}};
constexpr std::array<KeySlotCode, 12> kShortcutCodes = {{
    {0x80, 0x00, 0x00},
    {0x80, 0x6F, 0x00}, {0x80, 0x70, 0x00}, {0x80, 0x92, 0x01}, {0x80, 0x94, 0x01}, {0x80, 0x23, 0x02},
    {0x80, 0x8A, 0x01}, {0x70, 0x08, 0x07}, {0x70, 0x08, 0x2B}, {0x70, 0x01, 0x06}, {0x70, 0x01, 0x19},
    {0x70, 0x01, 0x1B},
}};

// A value below 1 or not below N falls back to entry 0: with kDpiCodes (N = 4), v = 3 picks entry
// 3, while v = 0 or v = 4 picks entry 0.
template <size_t N>
constexpr KeySlotCode CodeOf(const std::array<KeySlotCode, N>& table, int v) {
  return v >= 1 && static_cast<size_t>(v) < N ? table[static_cast<size_t>(v)] : table[0];
}

KeySlotCode MouseButtonCode(int v) { return CodeOf(kMouseButtonCodes, v); }
KeySlotCode MediaCode(int v) { return CodeOf(kMediaCodes, v); }
KeySlotCode DpiCode(int v) { return CodeOf(kDpiCodes, v); }
KeySlotCode ShortcutCode(int v) { return CodeOf(kShortcutCodes, v); }

}  // namespace

// Any code not listed, kDpiStages and kKeyFunctions among them, is sent short.
TransferLength TransferLengthOf(uint8_t code) {
  switch (code) {
    case command::kReportRate:
    case command::kDpiColours:
    case command::kLightingMode:
    case command::kSensorParameters:
    case command::kPowerParameters:
    case command::kKeyProbe:
      return TransferLength::kLong;
    default:
      return TransferLength::kShort;
  }
}

CommandReport BuildReportRateReport(int rate_code) {
  CommandReport r = Write(command::kReportRate, 0x01);
  r.set_payload<0>(Low(rate_code));
  return r;
}

CommandReport BuildDpiStagesReport(int sensor, int stage_index, int stage_count,
                                   const std::array<int, 6>& stage_dpi) {
  CommandReport r = Write(command::kDpiStages, 0x25);
  // Index in the high nibble and count in the low one: index 2, count 4 gives 0x24; values above
  // 15 run into the other nibble before Low cuts the sum to 8 bits.
  r.set_payload<0>(Low(stage_index * 16 + stage_count));
  for (size_t k = 0; k < stage_dpi.size(); ++k) {
    // Each stage is clamped to the sensor's range before encoding, so an out-of-range stored value
    // still reaches the mouse as a valid one.
    const int raw = EncodeDpi(sensor, ClampDpiForWrite(sensor, stage_dpi[k]));
    // Each stage takes four payload bytes after the index/count byte: stage 0 uses 1..4 and stage
    // 5 uses 21..24.
    const size_t at = 1 + 4 * k;
    r.SetPayloadAt(at, Low(raw));
    r.SetPayloadAt(at + 1, Low(raw >> 8));
    // The same raw value is written a second time, low byte first; bits above 16 are dropped in
    // both copies.
    r.SetPayloadAt(at + 2, Low(raw));
    r.SetPayloadAt(at + 3, Low(raw >> 8));
  }
  return r;
}

CommandReport BuildDpiColoursReport(const std::array<int, 6>& stage_rgb) {
  CommandReport r = Write(command::kDpiColours, 0x12);
  // Six colours at payload 0, 3, ..., 15 fill 18 bytes, the 0x12 in byte 4.
  for (size_t k = 0; k < stage_rgb.size(); ++k) PutRgb(r, 3 * k, stage_rgb[k]);
  return r;
}

CommandReport BuildLightModeReport(int mode, const LightSetting& row) {
  // Brightness 3 and speed 5 give 0x35; only the low four bits of each are kept.
  const uint8_t bs = static_cast<uint8_t>(((row.brightness & 0x0F) << 4) | (row.speed & 0x0F));
  CommandReport r;
  // The mode picks byte 4 and the parameters: mode 2 has a count byte and seven colours ending at
  // payload 3 + 3 * 7 = 24 (0x18), and mode 3 has one colour at payload 2..4, five bytes in all.
  switch (mode) {
    case 0:
    case 4:
    case 5:
      r = Write(command::kLightingMode, 0x02);
      break;
    case 1:
      r = Write(command::kLightingMode, 0x03);
      break;
    case 2:
      r = Write(command::kLightingMode, 0x18);
      r.set_payload<2>(0x07);
      for (size_t c = 0; c < 7; ++c) PutRgb(r, 3 + 3 * c, row.color_value[c]);
      break;
    case 3:
      r = Write(command::kLightingMode, 0x05);
      PutRgb(r, 2, row.color_value[0]);
      break;
    default:
      // An unknown mode returns here, so neither the mode byte nor the brightness/speed byte is
      // set.
      return Write(command::kLightingMode, 0x00);  // no parameters
  }
  // Set after the switch because each case replaced r with a fresh report from Write.
  r.set_payload<0>(Low(mode));
  r.set_payload<1>(bs);
  return r;
}

CommandReport BuildSensorReport(int liftoff_height, int sensor_flag) {
  CommandReport r = Write(command::kSensorParameters, 0x05);
  r.set_payload<0>(Low(liftoff_height));
  // Bits 8 and 4 of sensor_flag become 1 or 0 bytes: flag 12 gives 1, 1 and flag 8 gives 1, 0.
  r.set_payload<1>((sensor_flag & 8) ? 1 : 0);
  r.set_payload<2>((sensor_flag & 4) ? 1 : 0);
  return r;
}

CommandReport BuildPowerReport(int sleep_light, int move_wakeup, int move_closelight,
                               int button_respondtime) {
  CommandReport r = Write(command::kPowerParameters, 0x04);
  r.set_payload<0>(Low(sleep_light));
  r.set_payload<1>(Low(move_wakeup));
  r.set_payload<2>(Low(move_closelight));
  r.set_payload<3>(Low(button_respondtime));
  return r;
}

CommandReport BuildCurrentLightingReport(int mode, int brightness_speed) {
  // Byte 4 carries the mode here, not a length.
  CommandReport r = Write(command::kCurrentLighting, Low(mode));
  r.set_payload<0>(Low(brightness_speed));
  return r;
}

CommandReport BuildFactoryResetReport() {
  CommandReport r = Write(command::kFactoryReset, 0x01);
  r.set_payload<0>(0xFF);
  return r;
}

CommandReport BuildKeyProbeReport(int key_number) {
  CommandReport r;
  // Write is not used: byte 0 and byte 1 both get the probe code and byte 2 the key number, and
  // the sequence and length setters are never called.
  r.set_byte<0>(command::kKeyProbe);
  r.set_byte<1>(command::kKeyProbe);
  r.set_byte<2>(Low(key_number));
  return r;
}

KeySlotCode KeyCodeOfRow(const KeyAssignment& row, const KeySlotCode& previous,
                         const MacroLookup& lookup) {
  const int v = row.macro_value;
  const int v2 = row.macro_value2;
  switch (static_cast<KeyFunction>(row.macro_type)) {
    case KeyFunction::kMouseButton:
      return MouseButtonCode(v);
    case KeyFunction::kKeyboardKey:
      // A modifier usage 0xE0..0xE7 with no second value is sent as its modifier bit in the middle
      // byte; otherwise v2 is the middle byte and v the last.
      if (v2 == 0 && v >= 0xE0 && v <= 0xE7) return {0x70, Low(ModifierBit(v)), 0x00};
      return {0x70, Low(v2), Low(v)};
    case KeyFunction::kMediaKey:
      return MediaCode(v);
    case KeyFunction::kMacro: {
      // With no lookup, or no macro of that id, the slot keeps the code it had before this row.
      std::optional<MacroRecord> macro = lookup ? lookup(v) : std::nullopt;
      if (!macro) return previous;
      int flag = 0;
      int count = 0;
      // play_type 1 or 3 gives 0x10 and play_type 2 gives 0x40; otherwise play_times of at least 1
      // gives 0x20 with that count, else both stay 0. For example, play_type 0, play_times 3 and
      // key_code 2 give {0x90, 0x22, 0x03}.
      if (macro->play_type == 1 || macro->play_type == 3) {
        flag = 0x10;
      } else if (macro->play_type == 2) {
        flag = 0x40;
      } else if (macro->play_times >= 1) {
        flag = 0x20;
        count = macro->play_times;
      }
      return {0x90, Low(row.key_code + flag), Low(count)};
    }
    case KeyFunction::kDpi:
      return DpiCode(v);
    case KeyFunction::kSpecial:
      // Special codes keep the previous last byte; values other than 1 and 2 keep the previous
      // middle byte as well.
      if (v == 1) return {0x60, 0x04, previous[2]};
      if (v == 2) return {0x60, 0x01, previous[2]};
      return {0x60, previous[1], previous[2]};
    case KeyFunction::kTwoValue:
      return {0x30, Low(v), Low(v2)};
    case KeyFunction::kShortcut:
      return ShortcutCode(v);
    case KeyFunction::kDisabled:
      return {0x60, 0x00, 0x00};
  }
  // Reached when macro_type matches no enumerator, for example 0 or 10.
  return previous;  // not a family
}

KeyTable BuildKeyTable(const std::vector<KeyAssignment>& rows, const MacroLookup& lookup) {
  KeyTable table = kDefaultKeys;
  for (const KeyAssignment& row : rows) {
    // Only layer-0 rows count. A later row for the same slot overwrites an earlier one, and each
    // row receives the slot's code so far as previous.
    if (row.fn_layer != 0) continue;
    if (row.key_code < 0 || row.key_code >= kKeySlotsSent) continue;
    KeySlotCode& slot = table[static_cast<size_t>(row.key_code)];
    slot = KeyCodeOfRow(row, slot, lookup);
  }
  return table;
}

CommandReport BuildKeyFunctionsReport(const KeyTable& table) {
  CommandReport r = Write(command::kKeyFunctions, 0x0F);
  for (size_t s = 0; s < table.size(); ++s) {
    // Slot s fills payload 3s..3s+2, so the nine slots take 27 bytes.
    for (size_t b = 0; b < 3; ++b) r.SetPayloadAt(3 * s + b, table[s][b]);
  }
  return r;
}

}  // namespace rodent
