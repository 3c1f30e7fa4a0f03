// Updates on the real clock: writing a 64 KiB firmware image into the emulated
// boot loader (0 ms and 1 ms of answer latency), unpacking a 4 MiB package,
// and how soon a cancel ends a request to a server that never answers.
//
// Prints one human line per measurement and a RESULT line:
//   RESULT flash64k_0ms_ms=.. flash64k_1ms_ms=.. reports_per_s=.. unpack4m_ms=.. cancel_ms=..
#include <arpa/inet.h>
#include <minizip/zip.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "emulator/emulator.h"
#include "update/firmware_upgrade.h"
#include "update/http_client.h"
#include "update/unzip.h"

using namespace rodent;

namespace {

using Millis = std::chrono::duration<double, std::milli>;

// Takes its samples by copy so the caller's order is kept; for an even count it picks the upper
// middle value, e.g. sorted {1,2,3,9} gives v[2]=3, and an empty vector gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Each round builds a fresh emulator and upgrader, so no round inherits device state, and the
// median of the round times is returned; `reports` keeps only the last round's count.
double Flash(int latency_ms, int rounds, int& reports) {
  std::vector<uint8_t> image(64 * 1024);
  // A fixed byte pattern, the same in every round and every run.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 131 + 7);
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    Emulator emu;
    MouseAttachment how;
    how.upgrade_mode = true;
    how.latency_ms = latency_ms;
    emu.AddModel(Swift8kModel(), how);
    FirmwareUpgrader upgrader(emu.Backend(), emu.clock());
    // Only Write is timed; building the emulator and the upgrader happens before t0.
    const auto t0 = std::chrono::steady_clock::now();
    const FirmwareResult result = upgrader.Write(0x1209, 0x5A03, image, nullptr);
    times.push_back(Millis(std::chrono::steady_clock::now() - t0).count());
    reports = upgrader.reports_sent();
    // A failed round still adds its time to the samples the median is taken from.
    if (result != FirmwareResult::kDone) std::printf("  (flash failed: %s)\n", FirmwareResultText(result));
  }
  return Median(times);
}

double Unpack(int rounds) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rodent-bench-unpack";
  // The fixed scratch folder is wiped first, so nothing left by an earlier run changes the
  // figures.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string zip = (dir / "package.zip").string();
  std::string data(4 << 20, '\0');
  uint32_t x = 2463534242u;
  // A xorshift step every fourth byte, so four neighbouring bytes share one nibble; bytes 32 to 63
  // of every 64-byte block stay zero.
  for (size_t i = 0; i < data.size(); ++i) {
    if (i % 4 == 0) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
    }
    data[i] = static_cast<char>(i % 64 < 32 ? (x & 0x0F) : 0);  // compresses about 4:1
  }
  zipFile z = zipOpen64(zip.c_str(), APPEND_STATUS_CREATE);
  zip_fileinfo info{};
  // Deflate at level 6, with the final argument setting the zip64 flag.
  zipOpenNewFileInZip64(z, "firmware     -131.bin", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
  zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size()));
  zipCloseFileInZip(z);
  zipClose(z, nullptr);
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    // The name passed is that of the one entry written above, and each round unpacks into the same
    // out folder.
    const Unpacked u = UnpackArchive(zip, (dir / "out").string(), {"firmware     -131.bin"});
    times.push_back(Millis(std::chrono::steady_clock::now() - t0).count());
    if (u.result != UnpackResult::kOk) std::printf("  (unpack failed: %s)\n", UnpackResultText(u.result));
  }
  std::filesystem::remove_all(dir);
  return Median(times);
}

// A listening socket that is never accepted: the connection is made, no answer comes.
double CancelLatency(int rounds) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in addr lets bind pick a free port, which getsockname then writes back into addr for
  // the URL.
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::printf("  (no listening socket)\n");
    return 0;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/version";
  std::vector<double> times;
  // The 200 ms before the cancel is not counted: each sample runs from the moment Cancel is called
  // to the moment TextRequest returns, and the join makes the canceller's write of `cancelled`
  // visible before it is read.
  for (int r = 0; r < rounds; ++r) {
    Downloader http;
    std::chrono::steady_clock::time_point cancelled;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      cancelled = std::chrono::steady_clock::now();
      http.Cancel();
    });
    std::string body;
    const int result = http.TextRequest(url, body);
    const auto back = std::chrono::steady_clock::now();
    canceller.join();
    times.push_back(Millis(back - cancelled).count());
    if (result != kHttpCancelled) std::printf("  (request ended with %d)\n", result);
  }
  ::close(listener);
  return Median(times);
}

}  // namespace

int main() {
  int reports = 0;
  const double flash0 = Flash(0, 5, reports);
  std::printf("flash 64 KiB, 0 ms latency: %.1f ms (%d reports)\n", flash0, reports);
  // After this call `reports` holds the count from the 1 ms run.
  const double flash1 = Flash(1, 3, reports);
  std::printf("flash 64 KiB, 1 ms latency: %.1f ms\n", flash1);
  const double unpack = Unpack(5);
  std::printf("unpack a 4 MiB image: %.1f ms\n", unpack);
  const double cancel = CancelLatency(5);
  std::printf("cancel to return, silent server: %.1f ms\n", cancel);
  // reports_per_s divides that count by the 0 ms median in seconds, e.g. 600 reports over 120 ms
  // gives 5000.
  std::printf("RESULT flash64k_0ms_ms=%.1f flash64k_1ms_ms=%.1f reports_per_s=%.0f unpack4m_ms=%.1f cancel_ms=%.1f\n",
              flash0, flash1, flash0 > 0 ? reports / (flash0 / 1000.0) : 0.0, unpack, cancel);
  return 0;
}
