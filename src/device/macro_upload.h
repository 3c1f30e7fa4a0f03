#pragma once
// The macro data of one button (command 0x08): the events of a macro encoded
// as 4-byte events behind the key slot number, sent in one packet or in up to
// 15 packets of 27 bytes.
#include <cstdint>
#include <vector>

#include "protocol/command_report.h"
#include "store/records.h"

namespace rodent {

// Macro record types (t_macrorecord.type).
namespace macro_record {
inline constexpr int kDelay = 1;
inline constexpr int kKeyDown = 2;
inline constexpr int kKeyUp = 3;
inline constexpr int kButtonDown = 4;
inline constexpr int kButtonUp = 5;
}  // namespace macro_record

// The packet count is kept in the low nibble of byte 3, so at most 15 packets
// of 27 bytes: 1 + 4 * 101 = 405 bytes.
inline constexpr int kMaxMacroEvents = 101;
inline constexpr int kMacroPacketData = 27;
inline constexpr int kMacroSinglePacketEvents = 6;

// The data block: byte 0 = key slot, then per event: type byte, delay in ms
// (16 bits little-endian), code byte. Delay records are folded into the delay
// of the event before them (delays before the first event into the first);
// an event's delay is at least 1; records of other types send nothing.
std::vector<uint8_t> BuildMacroData(int key_slot, const std::vector<MacroEvent>& records);

// The number of events the records send (delay and unknown records not counted).
int CountMacroEvents(const std::vector<MacroEvent>& records);

// The 0x08 packets of a data block: one packet with byte 4 = length when the
// block holds at most 6 events; else packets of 27 bytes with byte 3 =
// index * 16 + count and the last one holding the rest. Empty when the block
// has more than 101 events (the count would not fit its nibble).
std::vector<CommandReport> BuildMacroPackets(const std::vector<uint8_t>& data);

}  // namespace rodent
