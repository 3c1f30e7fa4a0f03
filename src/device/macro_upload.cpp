/*
 * Turns one button's macro records into a byte block and cuts it into macro-data command packets.
 * BuildMacroData writes the key slot, then one 4-byte entry per key or button event, adding the
 * delay records up into the entry before them. BuildMacroPackets sends that block whole or in
 * numbered pieces. CountMacroEvents counts the same records that get an entry.
 */
#include "device/macro_upload.h"

#include <algorithm>

#include "protocol/key_codes.h"

namespace rodent {

namespace {

bool IsEvent(int type) {
  // Types 2 to 5 are the events; delay records (1) and any other type are not.
  return type >= macro_record::kKeyDown && type <= macro_record::kButtonUp;
}

// Type and code byte of an event record.
void Encode(const MacroEvent& e, uint8_t* type, uint8_t* code) {
  // Modifier keys send a modifier bit, other keys their HID usage. Each up type is its down type
  // plus 0x80.
  const bool modifier = IsModifierVk(e.value);
  switch (e.type) {
    case macro_record::kKeyDown:
      *type = modifier ? 0x20 : 0x30;
      *code = static_cast<uint8_t>(modifier ? ModifierBit(e.value) : VkToHidUsage(e.value));
      break;
    case macro_record::kKeyUp:
      *type = modifier ? 0xA0 : 0xB0;
      *code = static_cast<uint8_t>(modifier ? ModifierBit(e.value) : VkToHidUsage(e.value));
      break;
    case macro_record::kButtonDown:
      *type = 0x10;
      *code = static_cast<uint8_t>(e.value & 0xFF);
      break;
    default:  // button up
      *type = 0x90;
      *code = static_cast<uint8_t>(e.value & 0xFF);
      break;
  }
}

void PutDelay(std::vector<uint8_t>& data, size_t event_at, long long sum) {
  // The field is 16 bits; a longer pause is sent as the longest one.
  const int delay = sum <= 0 ? 1 : static_cast<int>(std::min<long long>(sum, 0xFFFF));
  data[event_at + 1] = static_cast<uint8_t>(delay & 0xFF);
  data[event_at + 2] = static_cast<uint8_t>(delay >> 8);
}

}  // namespace

int CountMacroEvents(const std::vector<MacroEvent>& records) {
  return static_cast<int>(std::count_if(records.begin(), records.end(),
                                        [](const MacroEvent& e) { return IsEvent(e.type); }));
}

std::vector<uint8_t> BuildMacroData(int key_slot, const std::vector<MacroEvent>& records) {
  std::vector<uint8_t> data;
  data.reserve(1 + 4 * records.size());
  data.push_back(static_cast<uint8_t>(key_slot & 0xFF));
  // Delay records since the last event; those before the first event stay in
  // the sum and so end up in the first event's delay.
  long long sum = 0;
  // Offset 0 holds the slot byte, so no event starts there and 0 can mean none.
  size_t last = 0;  // offset of the last event written; 0 = none yet
  for (const MacroEvent& e : records) {
    if (e.type == macro_record::kDelay) {
      sum += e.value;
      continue;
    }
    if (!IsEvent(e.type)) continue;
    if (last != 0) {
      PutDelay(data, last, sum);
      sum = 0;
    }
    uint8_t type = 0;
    uint8_t code = 0;
    Encode(e, &type, &code);
    last = data.size();
    data.push_back(type);
    data.push_back(0x01);  // a new event starts with delay 1
    data.push_back(0x00);
    data.push_back(code);
  }
  // Delays after the last event go into it; with none it keeps the 1 written below.
  if (last != 0 && sum != 0) PutDelay(data, last, sum);
  return data;
}

std::vector<CommandReport> BuildMacroPackets(const std::vector<uint8_t>& data) {
  std::vector<CommandReport> packets;
  const int length = static_cast<int>(data.size());
  // 101 events give 405 bytes. 102 events give 409 bytes, which returns no packets.
  if (length > 1 + 4 * kMaxMacroEvents) return packets;
  // Up to 6 events (25 bytes) go in one packet with sequence 0 of 1.
  if (length <= 1 + 4 * kMacroSinglePacketEvents) {
    CommandReport r;
    r.set_command(command::kMacroData);
    r.set_sequence(0, 1);
    r.set_length(static_cast<uint8_t>(length));
    for (int i = 0; i < length; ++i) r.SetPayloadAt(static_cast<size_t>(i), data[static_cast<size_t>(i)]);
    packets.push_back(r);
    return packets;
  }
  // Ceiling division: 29 bytes give 2 packets (27 and 2); 405 bytes give 15.
  const int count = (length + kMacroPacketData - 1) / kMacroPacketData;
  for (int p = 0; p < count; ++p) {
    const int from = p * kMacroPacketData;
    const int n = std::min(kMacroPacketData, length - from);
    CommandReport r;
    r.set_command(command::kMacroData);
    r.set_sequence(static_cast<unsigned>(p), static_cast<unsigned>(count));
    r.set_length(static_cast<uint8_t>(n));
    for (int i = 0; i < n; ++i) {
      r.SetPayloadAt(static_cast<size_t>(i), data[static_cast<size_t>(from + i)]);
    }
    packets.push_back(r);
  }
  return packets;
}

}  // namespace rodent
