#pragma once
// The command protocol as the emulated firmware sees it. Requests are output
// reports of 64 data bytes after report ID 0 (offsets below count the report
// ID as byte 0); answers are input reports of 64 data bytes without a report
// ID (offsets count from the first data byte: byte 1 = status, values from 4).
#include <cstddef>
#include <cstdint>

namespace rodent::emulated_protocol {

inline constexpr size_t kReportData = 64;   // data bytes of every vendor report
inline constexpr size_t kReportSize = 65;   // with the report ID

// Request layout.
inline constexpr size_t kReqCommand = 1;
inline constexpr size_t kReqSequence = 3;   // high nibble packet index, low nibble packet count
inline constexpr size_t kReqLength = 4;
inline constexpr size_t kReqPayload = 5;    // bytes 5..31
inline constexpr size_t kReqPayloadSize = 27;
inline constexpr size_t kReqChecksum = 32;

// Answer layout (delivered form).
inline constexpr size_t kAnsCommand = 0;
inline constexpr size_t kAnsStatus = 1;
inline constexpr size_t kAnsSequence = 3;
inline constexpr size_t kAnsValues = 4;

enum Command : uint8_t {
  kSetReportRate = 0x02,
  kSetDpiStages = 0x03,
  kSetStageColours = 0x04,
  kSetLightingMode = 0x05,
  kSetSensor = 0x06,
  kSetPower = 0x07,
  kSetMacro = 0x08,
  kSetKeys = 0x09,
  kSelectLighting = 0x0E,
  kFactoryReset = 0x0F,
  kGetIdentity = 0x10,
  kGetInfo = 0x11,
  kGetReportRate = 0x12,
  kGetDpiStages = 0x13,
  kGetStageColours = 0x14,
  kGetLighting = 0x15,
  kGetSensor = 0x16,
  kGetPower = 0x17,
  kGetFirmware = 0x20,
  kKeyProbe = 0x52,
  kLinkReport = 0xC0,        // receiver, unsolicited
  kDpiStageReport = 0xC2,    // mouse, unsolicited
};

// Identity answer offsets.
inline constexpr size_t kIdCode = 4;        // 4 characters
inline constexpr size_t kIdValue = 8;       // u16, little-endian
inline constexpr size_t kIdSensor = 10;
inline constexpr size_t kIdHighestRate = 11;
inline constexpr size_t kIdBatteryStatus = 12;
inline constexpr size_t kIdBatteryLevel = 13;
inline constexpr size_t kIdLink = 14;

// Status bytes of the emulated firmware (0 = done).
enum Status : uint8_t {
  kStatusOk = 0x00,
  kStatusBadChecksum = 0x01,
  kStatusUnknownCommand = 0x02,
  kStatusNotLinked = 0x03,       // receiver: its mouse is not connected
  kStatusBadParameter = 0x04,
  kStatusBadSequence = 0x06,     // multi-packet transfer out of order
};

// The checksum byte of a request: bytes 5..31 summed modulo 256.
inline uint8_t Checksum(const uint8_t* request) {
  unsigned sum = 0;
  for (size_t k = kReqPayload; k < kReqPayload + kReqPayloadSize; ++k) sum += request[k];
  return static_cast<uint8_t>(sum);
}

}  // namespace rodent::emulated_protocol
