#pragma once
// The write commands as pure functions: stored values in, command reports out.
// The write tasks read the values from the settings store and send what these
// build; tests check the bytes without a device.
//
// Every report has byte 0 = 0, byte 2 = 0, byte 3 = 0x01 (one packet of one)
// unless said otherwise; byte 4 is the payload length or the fixed value the
// mouse expects; SendCommand adds the checksum.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "protocol/command_report.h"
#include "store/records.h"

namespace rodent {

// The function families of a button (t_key_macro_data.macro_type).
enum class KeyFunction : int {
  kMouseButton = 1,
  kKeyboardKey = 2,
  kMediaKey = 3,
  kMacro = 4,
  kDpi = 5,
  kSpecial = 6,
  kTwoValue = 7,
  kShortcut = 8,
  kDisabled = 9,
};

// Lighting modes a model may offer (t_light_data.mode, byte 4 of 0x05 / 0x0E).
enum class LightMode : int { kOff = 0, kMode1 = 1, kMode2, kMode3, kMode4, kMode5, kMode6 };
inline constexpr int kLightModeCount = 6;

// How the selected model is attached (DeviceManager::AttachmentOfSelected).
enum class Attachment : int { kNone = -1, kCable = 0, kReceiver = 1 };

// The transfer length each command is sent with.
TransferLength TransferLengthOf(uint8_t command_code);

// 0x02: byte 4 = 1, byte 5 = report-rate code.
CommandReport BuildReportRateReport(int rate_code);

// 0x03: byte 4 = 0x25, byte 5 = index * 16 + count, then per stage k the raw
// value twice (horizontal, vertical), little-endian. Each stage value is
// limited to [step, maximum] of the sensor and encoded with EncodeDpi.
CommandReport BuildDpiStagesReport(int sensor, int stage_index, int stage_count,
                                   const std::array<int, 6>& stage_dpi);

// 0x04: byte 4 = 0x12, then red, green, blue of each of the six stage colours
// (Windows colour values: red in the lowest byte).
CommandReport BuildDpiColoursReport(const std::array<int, 6>& stage_rgb);

// 0x05 for lighting mode `mode` with that mode's stored row (brightness and
// speed packed as brightness * 16 + speed).
CommandReport BuildLightModeReport(int mode, const LightSetting& row);

// 0x06: byte 4 = 5, lift-off code, sensor switch of bit 8, sensor switch of bit 4.
CommandReport BuildSensorReport(int liftoff_height, int sensor_flag);

// 0x07: byte 4 = 4, sleep time, wake on move, lights off on move, button response.
CommandReport BuildPowerReport(int sleep_light, int move_wakeup, int move_closelight,
                               int button_respondtime);

// 0x0E: byte 4 = mode, byte 5 = brightness * 16 + speed.
CommandReport BuildCurrentLightingReport(int mode, int brightness_speed);

// 0x0F: bytes 4..5 = 0x01 0xFF.
CommandReport BuildFactoryResetReport();

// The key probe: bytes 0 and 1 = 0x52, byte 2 = physical key number.
CommandReport BuildKeyProbeReport(int key_number);

// --- Key table (command 0x09) --------------------------------------------------

inline constexpr int kKeySlotsSent = 9;  // slots 0..8 reach the mouse
using KeySlotCode = std::array<uint8_t, 3>;
using KeyTable = std::array<KeySlotCode, kKeySlotsSent>;

// The macro a key row of type 4 names; nullopt when the macro does not exist.
using MacroLookup = std::function<std::optional<MacroRecord>(int macro_id)>;

// The key table of a profile: the default functions of slots 0..5, then each
// layer-0 row in order (a later row for the same slot wins). Rows for slots
// outside 0..8 are ignored.
KeyTable BuildKeyTable(const std::vector<KeyAssignment>& rows, const MacroLookup& lookup);

// The code of one row, given the slot's code so far (some codes keep bytes of
// it, and an unknown type keeps all of it).
KeySlotCode KeyCodeOfRow(const KeyAssignment& row, const KeySlotCode& previous,
                         const MacroLookup& lookup);

// 0x09: byte 4 = 0x0F, then the 3-byte codes of slots 0..8.
CommandReport BuildKeyFunctionsReport(const KeyTable& table);

}  // namespace rodent
