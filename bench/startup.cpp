// Cold start of the window program: from the exec of `rodent --emulate
// --screenshot FILE` to the moment the main window has been drawn with the
// emulated mice read (the program's "wrote" line), and to the end of the
// process; plus the peak resident memory of each run.
//
//   bench_startup [--runs N] [--program PATH] [--keep FILE]
//
// PATH defaults to the rodent program beside this one. Each run gets fresh
// private settings and data (the screenshot mode uses its own scratch folders),
// so every run is a first start of the program.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Run {
  double shown_ms = -1;  // exec -> "wrote" line on standard output
  double total_ms = 0;   // exec -> process gone
  long max_rss_kb = 0;
  int status = -1;
};

std::string ProgramBesideThisOne() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "rodent";
  return (self.parent_path() / "rodent").string();
}

Run RunOnce(const std::string& program, const std::string& shot) {
  Run r;
  int out[2];
  if (pipe(out) != 0) return r;
  const auto start = SteadyClock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(program.c_str(), program.c_str(), "--emulate", "--screenshot", shot.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  char buffer[512];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
    seen.append(buffer, static_cast<size_t>(n));
    if (r.shown_ms < 0 && seen.find("wrote") != std::string::npos) {
      r.shown_ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    }
  }
  close(out[0]);
  struct rusage usage {};
  int status = 0;
  if (wait4(child, &status, 0, &usage) == child) {
    r.total_ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    r.max_rss_kb = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Summary(const char* what, const std::vector<double>& v, const char* unit) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  std::printf("%-28s median %8.1f %s   min %8.1f   max %8.1f   spread %6.1f\n", what, Median(v), unit, *lo, *hi,
              *hi - *lo);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  std::string program = ProgramBesideThisOne();
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_startup [--runs N] [--program PATH] [--keep FILE]\n");
      return 2;
    }
  }
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_startup: %s is not there (build the rodent target)\n", program.c_str());
    return 2;
  }
  const std::string shot =
      keep.empty() ? (std::filesystem::temp_directory_path() / ("rodent-bench-" + std::to_string(getpid()) + ".png")).string()
                   : keep;

  std::printf("%s --emulate --screenshot, %d runs\n", program.c_str(), runs);
  std::vector<double> shown, total, rss;
  for (int i = 0; i < runs; ++i) {
    const Run r = RunOnce(program, shot);
    std::printf("  run %2d: shown %7.1f ms, ended %7.1f ms, peak resident %6.1f MB%s\n", i + 1, r.shown_ms,
                r.total_ms, r.max_rss_kb / 1024.0, r.status == 0 ? "" : "  (failed)");
    if (r.status != 0 || r.shown_ms < 0) {
      std::fprintf(stderr, "bench_startup: run %d ended with status %d\n", i + 1, r.status);
      return 1;
    }
    shown.push_back(r.shown_ms);
    total.push_back(r.total_ms);
    rss.push_back(r.max_rss_kb / 1024.0);
  }
  if (keep.empty()) std::filesystem::remove(shot);
  Summary("start to window drawn", shown, "ms");
  Summary("start to process end", total, "ms");
  Summary("peak resident memory", rss, "MB");
  return 0;
}
