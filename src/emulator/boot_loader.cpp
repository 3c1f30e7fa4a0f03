/*
 * Emulates the upgrade interface. HandleReport checks each 64-byte report and either starts a
 * transfer, ends it, or stores the 16-byte chunks of a data report into an image. CompleteImage
 * returns that image once no chunk is missing. One chunk can be corrupted on purpose to exercise
 * CRC failures.
 */
#include "emulator/boot_loader.h"

#include <algorithm>

namespace rodent {

uint16_t Crc16Modbus(const uint8_t* data, size_t length) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    // The CRC is reflected, with initial value 0xFFFF and polynomial 0xA001, and is shifted one
    // bit at a time.
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

namespace {
constexpr uint8_t kStatusOk = 0x00;
constexpr uint8_t kStatusRejected = 0x01;
constexpr size_t kSubBlock = 20;
constexpr size_t kChunk = 16;

bool IsStart(const std::vector<uint8_t>& r) { return r[2] == 0x02 && r[3] == 0x00 && r[4] == 0x01; }
bool IsEnd(const std::vector<uint8_t>& r) { return r[2] == 0x06 && r[3] == 0x00 && r[4] == 0x02; }
}  // namespace

std::vector<uint8_t> EmulatedBootLoader::HandleReport(const std::vector<uint8_t>& r) {
  std::vector<uint8_t> answer(kReportSize, 0);
  answer[0] = kReportId;
  answer[1] = 0x02;
  answer[2] = r.size() > 2 ? r[2] : 0;
  auto reject = [&]() {
    ++state_.rejected_reports;
    answer[3] = kStatusRejected;
    return answer;
  };
  if (r.size() < kReportSize || r[0] != kReportId || r[1] != 0x02) return reject();
  if (IsStart(r)) {
    // A start discards any earlier transfer and its counters; the pending fault injection lives
    // outside state_ and is kept.
    state_ = BootLoaderState{};
    state_.started = true;
    return answer;
  }
  if (IsEnd(r)) {
    if (!state_.started) return reject();
    state_.finished = true;
    return answer;
  }
  const size_t length = r[2];
  // The only lengths accepted are 20, 40 and 60, that is, one to three sub-blocks.
  if (!state_.started || state_.finished || r[3] != 0x00 || length == 0 || length > 60 ||
      length % kSubBlock != 0) {
    return reject();
  }
  const size_t blocks = length / kSubBlock;
  std::vector<uint8_t> received;  // the report as it arrived, after an injected fault
  if (corrupt_chunk_ >= 0) {
    for (size_t k = 0; k < blocks; ++k) {
      const uint8_t* b = r.data() + 4 + kSubBlock * k;
      if (static_cast<long>(b[0] | b[1] << 8) != corrupt_chunk_) continue;
      received = r;
      // Offset 2 of a sub-block is its first image byte, so the CRC no longer matches, and the
      // fault is used up.
      received[4 + kSubBlock * k + 2] ^= 0x01;
      corrupt_chunk_ = -1;
      break;
    }
  }
  const std::vector<uint8_t>& in = received.empty() ? r : received;
  // Every CRC is checked before any chunk is stored, so a report is taken whole or not at all.
  for (size_t k = 0; k < blocks; ++k) {
    const uint8_t* b = in.data() + 4 + kSubBlock * k;
    const uint16_t crc = static_cast<uint16_t>(b[18] | b[19] << 8);
    if (Crc16Modbus(b, 18) != crc) {
      ++state_.crc_errors;
      return reject();
    }
  }
  for (size_t k = 0; k < blocks; ++k) {
    // This loop reads the report as sent; it is reached only when the checked copy passed.
    const uint8_t* b = r.data() + 4 + kSubBlock * k;
    const size_t chunk = static_cast<size_t>(b[0] | b[1] << 8);
    const size_t end = (chunk + 1) * kChunk;
    if (state_.image.size() < end) {
      // If chunk 3 arrives first, end is 64: the image grows to 64 bytes of 0xFF and chunks 0 to 2
      // stay marked missing.
      state_.image.resize(end, 0xFF);
      state_.chunks.resize(chunk + 1, false);
    }
    std::copy(b + 2, b + 2 + kChunk, state_.image.begin() + static_cast<long>(chunk * kChunk));
    state_.chunks[chunk] = true;
  }
  ++state_.data_reports;
  return answer;
}

std::vector<uint8_t> EmulatedBootLoader::CompleteImage() const {
  // An image with no chunk at all also comes back empty.
  if (std::find(state_.chunks.begin(), state_.chunks.end(), false) != state_.chunks.end()) return {};
  return state_.image;
}

}  // namespace rodent
