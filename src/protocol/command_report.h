#pragma once
// Report layouts of the mouse protocol, shared by every reader and writer of it
// (the device manager, the read and write commands, the notification reader and
// the emulated firmware). Header only.
//
// A command request is a 65-byte buffer, zero-filled before the fields are set:
//
//   byte 0       report ID, always 0
//   byte 1       command code
//   byte 2       0 in every request
//   byte 3       packet sequence: high nibble = packet index, low nibble = packet count
//                (0x00 in read requests, 0x01 in single-packet writes)
//   byte 4       payload length in write requests, 0 in read requests
//   bytes 5..31  payload (27 bytes)
//   byte 32      checksum: sum of bytes 5..31 modulo 256 (bytes 0..4 are not summed)
//   bytes 33..64 zero
//
// A request is sent with a transfer length of 33 (bytes 0..32) or 65 (all of it).
// An answer (input report, report ID stripped) is the completion of a request when
// its byte 1 (status) is 0; values of read commands start at byte 4.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace rodent {

// Command codes (byte 1 of a request; byte 0 of an unsolicited report).
namespace command {
inline constexpr uint8_t kReportRate = 0x02;        // write, 65
inline constexpr uint8_t kDpiStages = 0x03;         // write, 33
inline constexpr uint8_t kDpiColours = 0x04;        // write, 65
inline constexpr uint8_t kLightingMode = 0x05;      // write, 65
inline constexpr uint8_t kSensorParameters = 0x06;  // write, 65
inline constexpr uint8_t kPowerParameters = 0x07;   // write, 65
inline constexpr uint8_t kMacroData = 0x08;         // write, 33, multi-packet
inline constexpr uint8_t kKeyFunctions = 0x09;      // write, 33
inline constexpr uint8_t kCurrentLighting = 0x0E;   // write, 33
inline constexpr uint8_t kFactoryReset = 0x0F;      // write, 33 (bytes 4..5 = 0x01 0xFF)
inline constexpr uint8_t kIdentity = 0x10;          // read, 33
inline constexpr uint8_t kPrepare = 0x11;           // read, 33 (answer unused)
inline constexpr uint8_t kReadReportRate = 0x12;
inline constexpr uint8_t kReadDpiStages = 0x13;
inline constexpr uint8_t kReadDpiColours = 0x14;
inline constexpr uint8_t kReadCurrentLighting = 0x15;
inline constexpr uint8_t kReadSensorParameters = 0x16;
inline constexpr uint8_t kReadPowerParameters = 0x17;
inline constexpr uint8_t kFirmwareVersion = 0x20;   // read, 33
inline constexpr uint8_t kKeyProbe = 0x52;          // bytes 0 and 1 = 0x52, 65
inline constexpr uint8_t kNotifyLink = 0xC0;        // unsolicited: receiver link and battery
inline constexpr uint8_t kNotifyDpi = 0xC2;         // unsolicited: DPI stage changed
}  // namespace command

// Offsets in a request buffer.
namespace report_offset {
inline constexpr size_t kReportId = 0;
inline constexpr size_t kCommand = 1;
inline constexpr size_t kReserved = 2;
inline constexpr size_t kSequence = 3;
inline constexpr size_t kLength = 4;
inline constexpr size_t kPayload = 5;
inline constexpr size_t kChecksum = 32;
}  // namespace report_offset

inline constexpr size_t kCommandReportSize = 65;
inline constexpr size_t kPayloadSize = 27;
inline constexpr size_t kAnswerValues = 4;  // first value byte of a read answer
inline constexpr size_t kAnswerStatus = 1;
static_assert(report_offset::kPayload + kPayloadSize == report_offset::kChecksum,
              "the payload ends right before the checksum");

// How many bytes of a request are written and how many answer bytes are read back.
enum class TransferLength : size_t { kShort = 33, kLong = 65 };
inline constexpr size_t Bytes(TransferLength length) { return static_cast<size_t>(length); }
static_assert(Bytes(TransferLength::kShort) == report_offset::kChecksum + 1);
static_assert(Bytes(TransferLength::kLong) == kCommandReportSize);

using ReportBytes = std::array<uint8_t, kCommandReportSize>;

// The checksum of a request or answer buffer: sum of bytes 5..31 modulo 256.
inline uint8_t ReportChecksum(const ReportBytes& bytes) {
  unsigned sum = 0;
  for (size_t i = report_offset::kPayload; i < report_offset::kChecksum; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum & 0xFF);
}

// A command request (and, after SendCommand, the answer read back into it).
class CommandReport {
 public:
  CommandReport() { bytes_.fill(0); }

  // A read request: command code only, empty payload.
  static CommandReport ForRead(uint8_t code) {
    CommandReport r;
    r.set_command(code);
    return r;
  }
  // A single-packet write request: sequence 0x01, length = payload size (at most
  // 27; a longer payload is cut to 27 bytes).
  static CommandReport ForWrite(uint8_t code, std::span<const uint8_t> payload) {
    CommandReport r;
    r.set_command(code);
    r.set_sequence(0, 1);
    size_t n = payload.size() < kPayloadSize ? payload.size() : kPayloadSize;
    for (size_t i = 0; i < n; ++i) r.bytes_[report_offset::kPayload + i] = payload[i];
    r.set_length(static_cast<uint8_t>(n));
    return r;
  }

  uint8_t command() const { return bytes_[report_offset::kCommand]; }
  void set_command(uint8_t code) { bytes_[report_offset::kCommand] = code; }

  uint8_t sequence() const { return bytes_[report_offset::kSequence]; }
  void set_sequence_byte(uint8_t value) { bytes_[report_offset::kSequence] = value; }
  // Packet `index` (0-based) of `count` packets; both are kept to their nibble.
  void set_sequence(unsigned index, unsigned count) {
    bytes_[report_offset::kSequence] = static_cast<uint8_t>(((index & 0x0F) << 4) | (count & 0x0F));
  }

  uint8_t length() const { return bytes_[report_offset::kLength]; }
  void set_length(uint8_t value) { bytes_[report_offset::kLength] = value; }

  // Payload byte i (0..26) = buffer byte 5 + i.
  template <size_t I>
  uint8_t payload() const {
    static_assert(I < kPayloadSize, "payload index out of range");
    return bytes_[report_offset::kPayload + I];
  }
  template <size_t I>
  void set_payload(uint8_t value) {
    static_assert(I < kPayloadSize, "payload index out of range");
    bytes_[report_offset::kPayload + I] = value;
  }
  // Runtime-indexed forms; false (and nothing written) when i is out of range.
  bool SetPayloadAt(size_t i, uint8_t value) {
    if (i >= kPayloadSize) return false;
    bytes_[report_offset::kPayload + i] = value;
    return true;
  }
  uint8_t PayloadAt(size_t i) const { return i < kPayloadSize ? bytes_[report_offset::kPayload + i] : 0; }
  std::span<uint8_t, kPayloadSize> payload() {
    return std::span<uint8_t, kPayloadSize>(bytes_.data() + report_offset::kPayload, kPayloadSize);
  }
  std::span<const uint8_t, kPayloadSize> payload() const {
    return std::span<const uint8_t, kPayloadSize>(bytes_.data() + report_offset::kPayload, kPayloadSize);
  }

  uint8_t checksum() const { return bytes_[report_offset::kChecksum]; }
  uint8_t ComputeChecksum() const { return ReportChecksum(bytes_); }
  // Stores the checksum of bytes 5..31 at byte 32 (SendCommand does this itself).
  void Seal() { bytes_[report_offset::kChecksum] = ComputeChecksum(); }
  bool ChecksumValid() const { return checksum() == ComputeChecksum(); }

  // Answer view (after SendCommand): status byte and the values from byte 4.
  uint8_t status() const { return bytes_[kAnswerStatus]; }
  bool IsCompletion() const { return status() == 0; }
  template <size_t Offset>
  uint8_t byte() const {
    static_assert(Offset < kCommandReportSize, "offset out of range");
    return bytes_[Offset];
  }
  template <size_t Offset>
  void set_byte(uint8_t value) {
    static_assert(Offset < kCommandReportSize, "offset out of range");
    bytes_[Offset] = value;
  }
  uint8_t ByteAt(size_t offset) const { return offset < kCommandReportSize ? bytes_[offset] : 0; }

  ReportBytes& bytes() { return bytes_; }
  const ReportBytes& bytes() const { return bytes_; }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  ReportBytes bytes_;
};

// True when a delivered input report completes a request: something arrived and
// its status byte (byte 1) is 0.
// The mouse's own reports (0xC0 link and battery, 0xC2 DPI stage) arrive on
// the same interface but never answer a request, whatever their byte 1 holds:
// C0 00 (the mouse's link dropped) comes exactly when a write through the
// receiver goes unanswered, and taking it would report that write as done.
inline bool IsCompletion(const uint8_t* answer, int delivered) {
  return delivered > static_cast<int>(kAnswerStatus) && answer[kAnswerStatus] == 0 &&
         answer[0] != command::kNotifyLink && answer[0] != command::kNotifyDpi;
}

// The identity answer (command 0x10), 65 bytes, zero-filled and then overwritten
// by the first 33 bytes of the answer.
namespace identity_offset {
inline constexpr size_t kStatus = 1;
inline constexpr size_t kDeviceCode = 4;  // 4 characters, bytes 4..7
inline constexpr size_t kDeviceCodeSize = 4;
inline constexpr size_t kSensorCode = 10;
inline constexpr size_t kMaxRateCode = 11;
inline constexpr size_t kBatteryStatus = 12;
inline constexpr size_t kBatteryLevel = 13;
inline constexpr size_t kMouseLink = 14;  // 0 = mouse not connected (receiver)
}  // namespace identity_offset

struct IdentityBlock {
  ReportBytes bytes{};

  // The 4-character device code, each byte widened as a signed char.
  std::u16string DeviceCode() const {
    std::u16string code;
    for (size_t i = 0; i < identity_offset::kDeviceCodeSize; ++i) {
      auto c = static_cast<signed char>(bytes[identity_offset::kDeviceCode + i]);
      code.push_back(static_cast<char16_t>(static_cast<int16_t>(c)));
    }
    return code;
  }
  uint8_t SensorCode() const { return bytes[identity_offset::kSensorCode]; }
  uint8_t MaxRateCode() const { return bytes[identity_offset::kMaxRateCode]; }
  uint8_t BatteryStatus() const { return bytes[identity_offset::kBatteryStatus]; }
  uint8_t BatteryLevel() const { return bytes[identity_offset::kBatteryLevel]; }
  bool MouseLinked() const { return bytes[identity_offset::kMouseLink] != 0; }
};
static_assert(identity_offset::kMouseLink < Bytes(TransferLength::kShort));

// Unsolicited reports (read whenever no command is outstanding).
namespace notify_offset {
inline constexpr size_t kKind = 0;           // 0xC0 or 0xC2
inline constexpr size_t kLinkOrStages = 1;   // 0xC0: 1 = linked; 0xC2: high nibble index, low nibble count
inline constexpr size_t kBatteryLevel = 2;   // 0xC0: 0 = no battery information
inline constexpr size_t kBatteryStatus = 3;  // 0xC0
}  // namespace notify_offset

// Boot-loader upgrade reports are 64 bytes, byte 0 the report ID.
inline constexpr size_t kUpgradeReportSize = 64;
using UpgradeReport = std::array<uint8_t, kUpgradeReportSize>;

}  // namespace rodent
