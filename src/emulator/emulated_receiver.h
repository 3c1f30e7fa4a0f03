#pragma once
// The 2.4 GHz receiver of an emulated mouse. While its mouse is linked it
// passes every command through and returns the mouse's answer. While the
// mouse is off or out of range it answers the identity query itself, with the
// mouse's identity and link byte 14 = 0, and every other command with status
// kStatusNotLinked. By default that identity answer carries status
// kStatusNotLinked too (so a host's identity query fails, as with a real
// receiver whose mouse is off); `identity_when_unlinked` makes it status 0.
// It sends the 0xC0 report when the mouse links or drops and when the battery
// changes: C0, link (1 linked, 0 not), battery level, battery status.
#include <cstdint>
#include <vector>

#include "emulator/emulated_mouse.h"

namespace rodent {

class EmulatedReceiver {
 public:
  explicit EmulatedReceiver(EmulatedMouse& mouse) : mouse_(mouse) {}

  std::vector<uint8_t> HandleRequest(const std::vector<uint8_t>& request, bool linked);
  std::vector<uint8_t> LinkReport(bool linked) const;

  bool identity_when_unlinked = false;

 private:
  EmulatedMouse& mouse_;
};

}  // namespace rodent
