#pragma once
// The boot loader of an emulated mouse: the upgrade interface (usage page
// 0xFFEF, usage 0) takes 64-byte reports with report ID 0x05:
//   start   05 02 02 00 01 FF..
//   data    05 02 <20 x sub-blocks> 00, then per sub-block k at 4 + 20k:
//           chunk number (u16 LE), 16 image bytes, CRC-16/MODBUS (u16 LE)
//           over those 18 bytes; unused slots are 0xFF
//   end     05 02 06 00 02 FF..
// Each sub-block's CRC is checked; a bad one rejects the whole report (no
// chunk of it is stored). Every report is answered with 05 02 <byte 2> <status>
// (status 0 = accepted), which a host reads only when it needs to.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rodent {

uint16_t Crc16Modbus(const uint8_t* data, size_t length);

struct BootLoaderState {
  bool started = false;
  bool finished = false;          // the end report arrived after a start
  int data_reports = 0;           // accepted data reports
  int rejected_reports = 0;       // bad CRC, bad layout, data before start
  int crc_errors = 0;             // sub-blocks with a bad CRC
  std::vector<uint8_t> image;     // chunk n at bytes 16n..16n+15 (padding included)
  std::vector<bool> chunks;       // which chunks arrived
};

class EmulatedBootLoader {
 public:
  static constexpr uint8_t kReportId = 0x05;
  static constexpr size_t kReportSize = 64;  // with the report ID

  // Handles one output report (report ID first) and returns the answer.
  std::vector<uint8_t> HandleReport(const std::vector<uint8_t>& report);
  const BootLoaderState& state() const { return state_; }
  // The image up to the last chunk received; empty while chunks are missing.
  std::vector<uint8_t> CompleteImage() const;

  // Fault injection: the next data report that carries chunk `chunk` reaches
  // the boot loader with one bit of that chunk's data flipped, so its CRC
  // check fails and the report is refused. Survives a start report.
  void CorruptChunkOnce(size_t chunk) { corrupt_chunk_ = static_cast<long>(chunk); }

 private:
  BootLoaderState state_;
  long corrupt_chunk_ = -1;
};

}  // namespace rodent
