// Settings file: the time to read one value and to write one value as the
// file grows (1,000 to 30,000 lines, every name different). Reading and
// rewriting should cost about the same per line at every size.
//
//   bench_settings_file [--dir FOLDER]
//
// The file goes into FOLDER (default: a new folder below /tmp).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings_file.h"

using namespace rodent;
using Clock = std::chrono::steady_clock;

namespace {

// Microseconds per call of `op`, over at least `min_calls` calls and 0.2 s.
template <class F>
double MicrosPerCall(F op, int min_calls) {
  const auto start = Clock::now();
  int calls = 0;
  while (calls < min_calls || Clock::now() - start < std::chrono::milliseconds(200)) {
    op(calls);
    ++calls;
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[++i];
  }
  bool made = false;
  if (dir.empty()) {
    std::string tmpl = "/tmp/rodent-bench-settings-XXXXXX";
    if (!mkdtemp(tmpl.data())) return 1;
    dir = tmpl;
    made = true;
  }
  double read_ns_per_line[2] = {0, 0};
  const int sizes[] = {1000, 30000};
  for (int s = 0; s < 2; ++s) {
    const int lines = sizes[s];
    {
      std::ofstream out(dir + "/settings.conf");
      for (int i = 0; i < lines; ++i) out << "name" << i << "=" << i << "\n";
    }
    FileSettings settings(dir);
    const double read_us = MicrosPerCall([&](int) { (void)settings.Read("name" + std::to_string(lines - 1)); }, 5);
    const double write_us = MicrosPerCall([&](int i) { settings.WriteInt("name0", i); }, 5);
    read_ns_per_line[s] = read_us * 1000 / lines;
    std::printf("%6d lines: read %.1f us (%.1f ns a line), write %.1f us (%.1f ns a line)\n", lines, read_us,
                read_us * 1000 / lines, write_us, write_us * 1000 / lines);
  }
  std::printf("RESULT read_1k_ns_per_line=%.1f read_30k_ns_per_line=%.1f ratio=%.2f\n", read_ns_per_line[0],
              read_ns_per_line[1], read_ns_per_line[1] / read_ns_per_line[0]);
  if (made) std::filesystem::remove_all(dir);
  return 0;
}
