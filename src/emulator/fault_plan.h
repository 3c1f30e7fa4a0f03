#pragma once
// Faults injected on one emulated USB device (cable mouse or receiver). Counts
// are "the next N"; -1 means "every one until cleared". They apply to every
// interface of the device.
#include <cstddef>
#include <cstdint>

namespace rodent {

struct FaultPlan {
  int fail_writes = 0;         // Write returns -1 (the device never sees the report)
  int drop_answers = 0;        // the device takes the report but sends no answer
  int status_answers = 0;      // answers carry `status` in byte 1 instead of 0
  uint8_t status = 0x05;
  int garbage_answers = 0;     // answers are replaced by pseudo-random bytes
  int short_answers = 0;       // answers are cut to `short_length` data bytes
  size_t short_length = 3;
  int latency_ms = 0;          // every input report becomes readable this much later
  // The device is unplugged right after the Nth write from now reached it
  // (0 = never): the write succeeds, its answer never arrives, the handle's
  // reads then fail. The removal events reach the hot-plug callback on the
  // writing thread.
  int vanish_after_writes = 0;
};

}  // namespace rodent
