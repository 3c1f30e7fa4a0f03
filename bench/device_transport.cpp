// Command transport against the emulated mice on the real clock: the round trip
// of one read command with 0 ms and 1 ms of device latency per report, and a
// full scan (enumerate, open, identify) of 1, 4 and 16 attached interfaces.
//
// Prints one human line per measurement and a RESULT line:
//   RESULT send_0ms_us=.. send_1ms_us=.. send_1ms_ratio=.. send_1ms_aim_met=0|1
//          scan1_us=.. scan4_us=.. scan16_us=.. (0 ms latency)
//          scan1_1ms_us=.. scan4_1ms_us=.. scan16_1ms_us=.. (1 ms latency)
//          scan1_1ms_ratio=.. scan4_1ms_ratio=.. scan16_1ms_ratio=.. (per interface, to latency)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "device/device_manager.h"
#include "emulator/emulator.h"
#include "platform/app_settings.h"

using namespace rodent;

namespace {

using Micros = std::chrono::duration<double, std::micro>;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void AddRows(DeviceManager& dm) {
  dm.AddSupportRow(0x1209, 0x5A01, u"", 1, kModeCable, u"RPW1");
  dm.AddSupportRow(0x1209, 0x5A02, u"", 1, kModeReceiver, u"RPW1");
  dm.AddSupportRow(0x1209, 0x5A03, u"", 2, kModeCable, u"RS8K");
}

// Median microseconds of one read command (0x12, 33 bytes) on a cable mouse.
double SendRoundTrip(int latency_ms, int iterations) {
  Emulator emu;  // system clock: reads really wait
  MouseAttachment how;
  how.cable = true;
  how.latency_ms = latency_ms;
  emu.AddModel(Swift8kModel(), how);
  MemorySettings settings;
  DeviceManager dm(emu.Backend(), emu.clock(), settings);
  AddRows(dm);
  dm.Rescan();
  dm.SetSelectedType(2);
  std::vector<double> times;
  times.reserve(iterations);
  int failures = 0;
  for (int i = 0; i < iterations; ++i) {
    CommandReport r = CommandReport::ForRead(command::kReadReportRate);
    auto t0 = std::chrono::steady_clock::now();
    bool ok = dm.SendCommand(r, TransferLength::kShort);
    times.push_back(Micros(std::chrono::steady_clock::now() - t0).count());
    if (!ok) ++failures;
  }
  if (failures) std::printf("  (%d of %d commands failed)\n", failures, iterations);
  return Median(times);
}

// Median microseconds of a full scan of `mice` cable mice (one vendor interface each).
double Scan(int mice, int latency_ms, int iterations) {
  Emulator emu;
  MouseAttachment how;
  how.cable = true;
  how.latency_ms = latency_ms;
  for (int i = 0; i < mice; ++i) emu.AddModel(Swift8kModel(), how);
  MemorySettings settings;
  DeviceManager dm(emu.Backend(), emu.clock(), settings);
  AddRows(dm);
  std::vector<double> times;
  for (int i = 0; i < iterations; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    dm.Rescan();
    times.push_back(Micros(std::chrono::steady_clock::now() - t0).count());
    if (dm.EntryCount() != static_cast<size_t>(mice)) {
      std::printf("  scan found %zu of %d interfaces\n", dm.EntryCount(), mice);
    }
  }
  return Median(times);
}

}  // namespace

int main() {
  const double send0 = SendRoundTrip(0, 2000);
  std::printf("SendCommand read, 0 ms latency: %9.1f us per command\n", send0);
  const double send1 = SendRoundTrip(1, 300);
  const double ratio = send1 / 1000.0;
  std::printf("SendCommand read, 1 ms latency: %9.1f us per command (%.3f x latency; aim <= 1.2 -> %s)\n",
              send1, ratio, ratio <= 1.2 ? "met" : "MISSED");

  // One scan identifies each interface with one read command, so at 1 ms of
  // latency its floor is 1 ms per interface.
  const int counts[] = {1, 4, 16};
  double scan0[3], scan1[3];
  for (int i = 0; i < 3; ++i) {
    scan0[i] = Scan(counts[i], 0, counts[i] < 16 ? 50 : 20);
    scan1[i] = Scan(counts[i], 1, counts[i] < 16 ? 20 : 10);
  }
  for (int i = 0; i < 3; ++i) {
    std::printf("scan of %2d interfaces, 0 ms latency: %9.1f us (%.1f us per interface)\n", counts[i],
                scan0[i], scan0[i] / counts[i]);
    std::printf("scan of %2d interfaces, 1 ms latency: %9.1f us (%.1f us per interface, %.3f x latency)\n",
                counts[i], scan1[i], scan1[i] / counts[i], scan1[i] / counts[i] / 1000.0);
  }
  std::printf(
      "RESULT send_0ms_us=%.1f send_1ms_us=%.1f send_1ms_ratio=%.3f send_1ms_aim_met=%d"
      " scan1_us=%.1f scan4_us=%.1f scan16_us=%.1f"
      " scan1_1ms_us=%.1f scan4_1ms_us=%.1f scan16_1ms_us=%.1f"
      " scan1_1ms_ratio=%.3f scan4_1ms_ratio=%.3f scan16_1ms_ratio=%.3f\n",
      send0, send1, ratio, ratio <= 1.2 ? 1 : 0, scan0[0], scan0[1], scan0[2], scan1[0], scan1[1],
      scan1[2], scan1[0] / 1000.0, scan1[1] / 4000.0, scan1[2] / 16000.0);
  return 0;
}
