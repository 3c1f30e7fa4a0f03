/*
 * Answers the host's requests through the emulated receiver. While linked, requests go straight to
 * the mouse with link byte 1; otherwise only a report-ID-0 identity query gets the mouse's
 * identity, and every other command is refused.
 */
#include "emulator/emulated_receiver.h"

#include "emulator/mouse_protocol.h"

namespace rodent {

using namespace emulated_protocol;

std::vector<uint8_t> EmulatedReceiver::HandleRequest(const std::vector<uint8_t>& request, bool linked) {
  if (linked) return mouse_.HandleRequest(request, 1);
  // A short request is refused here, before its command and sequence bytes are read.
  if (request.size() < kReportSize) return MakeAnswer(0, kStatusBadParameter);
  const uint8_t command = request[kReqCommand];
  if (request[0] == 0 && command == kGetIdentity) {
    std::vector<uint8_t> a = mouse_.IdentityAnswer(0);
    a[1 + kAnsStatus] = identity_when_unlinked ? kStatusOk : kStatusNotLinked;
    return a;
  }
  return MakeAnswer(command, kStatusNotLinked, request[kReqSequence]);
}

std::vector<uint8_t> EmulatedReceiver::LinkReport(bool linked) const {
  std::vector<uint8_t> r(kReportSize, 0);
  r[1] = kLinkReport;
  r[2] = linked ? 1 : 0;
  r[3] = mouse_.state().battery_level;
  r[4] = mouse_.state().battery_status;
  return r;
}

}  // namespace rodent
