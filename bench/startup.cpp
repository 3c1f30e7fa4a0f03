// Start-up of the window program against a bare Qt Widgets window of the same
// Qt (bench_bare_window), all under one Xvfb, in alternating rounds:
//
//   bare window | rodent --emulate, first start | rodent --emulate, later start
//               | rodent, first start           | rodent, later start
//
// A first start has a new home, configuration and data folder; a later start
// keeps the folders of one earlier start. The headline figure is the time from
// the exec to the window drawn on the display (the first expose painted and
// flushed). The programs tell their stages with RODENT_STARTUP_TRACE; each
// stage's median is reported as time since the exec and as the step from the
// stage before. After the window is drawn each program runs --settle ms more
// (the start-up scan) before its memory is read from /proc/PID/smaps_rollup
// (anonymous, proportional and resident) and it is ended with SIGTERM.
//
//   bench_startup [--rounds N] [--settle MS] [--program PATH] [--bare PATH]
//
// The medians come from a machine other programs share: alternating the
// programs spreads their load over all kinds alike, and the CPU time up to
// the window drawn (all threads, from /proc/PID/task/*/schedstat) leaves out
// the waits for a CPU that the time since the exec holds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Memory {
  double anonymous_mb = -1, pss_mb = -1, rss_mb = -1;
};

struct Run {
  std::vector<std::pair<std::string, double>> marks;  // stage, ms since exec, in the order told
  double painted_ms = -1;
  double cpu_ms = -1;  // time on a CPU, all threads, up to the window drawn
  Memory memory;
  bool ok = false;
};

struct Kind {
  std::string name;
  std::string what;
  std::vector<std::string> args;  // after the program
  bool bare = false;
  bool first = false;  // a new home each start
  std::string home;    // kept home of later starts
  std::vector<Run> runs;
};

// What each stage mark ends.
const std::map<std::string, std::string>& StageNames() {
  static const std::map<std::string, std::string> names = {
      {"main", "libraries and static set-up"},
      {"mice", "the mice (emulated or hidraw)"},
      {"qt", "Qt application set-up"},
      {"config", "configuration file read"},
      {"settings", "settings files made and opened"},
      {"pages", "pages built"},
      {"window", "window set-up (models, tray, worker)"},
      {"show", "single-instance channel, show"},
      {"painted", "first frame drawn (headline)"},
  };
  return names;
}

std::string ProgramBesideThisOne(const char* name) {
  std::error_code ec;
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return name;
  return (self.parent_path() / name).string();
}

Memory ReadMemory(pid_t pid) {
  Memory m;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long kb = 0;
  std::string unit;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    if (!(fields >> key >> kb)) continue;
    if (key == "Anonymous:") m.anonymous_mb = kb / 1024.0;
    if (key == "Pss:") m.pss_mb = kb / 1024.0;
    if (key == "Rss:") m.rss_mb = kb / 1024.0;
  }
  return m;
}

// The time all threads of `pid` have run on a CPU so far: on a busy machine it
// says what the start costs, where the time since the exec also holds the
// waits for a CPU.
double CpuMs(pid_t pid) {
  double ns = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double on_cpu = 0;
    if (in >> on_cpu) ns += on_cpu;
  }
  return ns / 1e6;
}

void MakeHome(const std::string& home) {
  for (const char* sub : {"", "/config", "/data", "/cache", "/state", "/run"}) {
    fs::create_directories(home + sub);
  }
  chmod((home + "/run").c_str(), 0700);
}

// Starts `argv` with its own home on `display`, waits for its "painted" line,
// lets it run `settle_ms` more, reads its memory and ends it.
Run RunOnce(const std::vector<std::string>& argv, const std::string& home, const std::string& display,
            int settle_ms) {
  Run r;
  int err[2];
  if (pipe(err) != 0) return r;
  const long long start = NowNs();
  const pid_t child = fork();
  if (child == 0) {
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    close(err[1]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDIN_FILENO);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("RODENT_STARTUP_TRACE", "1", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(err[1]);
  std::string seen;
  const long long give_up = start + 30'000'000'000LL;
  long long settle_end = -1;
  while (true) {
    const long long now = NowNs();
    const long long until = settle_end >= 0 ? settle_end : give_up;
    if (now >= until) break;
    pollfd p{err[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>((until - now) / 1000000) + 1);
    if (ready <= 0) continue;
    char buffer[1024];
    const ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended
    seen.append(buffer, static_cast<size_t>(n));
    size_t eol;
    while ((eol = seen.find('\n')) != std::string::npos) {
      const std::string line = seen.substr(0, eol);
      seen.erase(0, eol + 1);
      char stage[64];
      long long at = 0;
      if (std::sscanf(line.c_str(), "rodent-startup: %63s %lld", stage, &at) == 2) {
        const double ms = (at - start) / 1e6;
        r.marks.emplace_back(stage, ms);
        if (std::strcmp(stage, "painted") == 0 && settle_end < 0) {
          r.painted_ms = ms;
          r.cpu_ms = CpuMs(child);
          settle_end = NowNs() + settle_ms * 1000000LL;
        }
      }
    }
  }
  if (r.painted_ms >= 0) r.memory = ReadMemory(child);
  kill(child, SIGTERM);
  int status = 0;
  for (int i = 0; i < 300; ++i) {
    if (waitpid(child, &status, WNOHANG) == child) break;
    if (i == 299) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    usleep(10000);
  }
  close(err[0]);
  r.ok = r.painted_ms >= 0 && r.memory.rss_mb > 0;
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F>
std::vector<double> Collect(const Kind& k, F field) {
  std::vector<double> v;
  for (const Run& r : k.runs) v.push_back(field(r));
  return v;
}

// The X server every program of the run draws on; its display name.
std::string StartXvfb(pid_t* pid) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  *pid = fork();
  if (*pid == 0) {
    close(fd[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    const std::string displayfd = std::to_string(fd[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", displayfd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fd[1]);
  std::string number;
  char c;
  pollfd p{fd[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0 && read(fd[0], &c, 1) == 1 && c != '\n') number += c;
  close(fd[0]);
  return number.empty() ? std::string() : ":" + number;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  int settle_ms = 1000;
  std::string program = ProgramBesideThisOne("rodent");
  std::string bare = ProgramBesideThisOne("bench_bare_window");
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--settle" && i + 1 < argc) {
      settle_ms = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (a == "--bare" && i + 1 < argc) {
      bare = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_startup [--rounds N] [--settle MS] [--program PATH] [--bare PATH]\n");
      return 2;
    }
  }
  for (const std::string& p : {program, bare}) {
    if (access(p.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "bench_startup: %s is not there (build the rodent and bench_bare_window targets)\n",
                   p.c_str());
      return 2;
    }
  }
  pid_t xvfb = -1;
  const std::string display = StartXvfb(&xvfb);
  if (display.empty()) {
    std::fprintf(stderr, "bench_startup: Xvfb did not start (install the xvfb package)\n");
    if (xvfb > 0) kill(xvfb, SIGTERM);
    return 2;
  }
  const fs::path scratch = fs::temp_directory_path() / ("rodent-bench-startup-" + std::to_string(getpid()));

  std::vector<Kind> kinds = {
      {"bare", "bare Qt window", {bare}, true, false, {}, {}},
      {"emulate_first", "rodent --emulate, first start", {program, "--emulate"}, false, true, {}, {}},
      {"emulate_later", "rodent --emulate, later start", {program, "--emulate"}, false, false, {}, {}},
      {"real_first", "rodent, first start", {program}, false, true, {}, {}},
      {"real_later", "rodent, later start", {program}, false, false, {}, {}},
  };
  int homes = 0;
  auto new_home = [&] {
    const std::string home = (scratch / ("home" + std::to_string(++homes))).string();
    MakeHome(home);
    return home;
  };
  std::printf("bench_startup: %d alternating rounds under Xvfb %s, %d ms settle before the memory is read\n", rounds,
              display.c_str(), settle_ms);
  // One start of each, not counted: files in the page cache, later homes made.
  int status = 0;
  for (Kind& k : kinds) {
    if (!k.first) k.home = new_home();
    const Run warm = RunOnce(k.args, k.first ? new_home() : k.home, display, settle_ms);
    if (!warm.ok) {
      std::fprintf(stderr, "bench_startup: %s did not draw its window\n", k.what.c_str());
      status = 1;
    }
  }
  for (int round = 0; round < rounds && status == 0; ++round) {
    for (Kind& k : kinds) {
      const std::string home = k.first ? new_home() : k.home;
      Run r = RunOnce(k.args, home, display, settle_ms);
      if (!r.ok) {
        std::fprintf(stderr, "bench_startup: %s did not draw its window in round %d\n", k.what.c_str(), round + 1);
        status = 1;
        break;
      }
      if (k.first) fs::remove_all(home);
      k.runs.push_back(std::move(r));
    }
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  if (status != 0) return status;

  const Kind& floor = kinds[0];
  const double floor_ms = Median(Collect(floor, [](const Run& r) { return r.painted_ms; }));
  const double floor_anon = Median(Collect(floor, [](const Run& r) { return r.memory.anonymous_mb; }));
  const double floor_cpu = Median(Collect(floor, [](const Run& r) { return r.cpu_ms; }));
  std::printf("\n%-32s %10s %7s %8s %7s %11s %8s %8s\n", "window drawn (median)", "ms", "ratio", "CPU ms", "ratio",
              "anonymous", "PSS", "RSS");
  for (const Kind& k : kinds) {
    const double ms = Median(Collect(k, [](const Run& r) { return r.painted_ms; }));
    const double anon = Median(Collect(k, [](const Run& r) { return r.memory.anonymous_mb; }));
    const double cpu = Median(Collect(k, [](const Run& r) { return r.cpu_ms; }));
    std::printf("%-32s %10.1f %6.2fx %8.1f %6.2fx %8.1f MB %5.1f MB %5.1f MB\n", k.what.c_str(), ms, ms / floor_ms, cpu,
                cpu / floor_cpu, anon,
                Median(Collect(k, [](const Run& r) { return r.memory.pss_mb; })),
                Median(Collect(k, [](const Run& r) { return r.memory.rss_mb; })));
  }
  for (const Kind& k : kinds) {
    std::printf("\n%s: stages (median ms since the exec, step from the stage before)\n", k.what.c_str());
    double before = 0;
    for (const auto& [stage, unused] : k.runs.front().marks) {
      const double at = Median(Collect(k, [&stage](const Run& r) {
        for (const auto& [s, ms] : r.marks) {
          if (s == stage) return ms;
        }
        return -1.0;
      }));
      const auto name = StageNames().find(stage);
      std::printf("  %-9s %-40s %8.1f %8.1f\n", stage.c_str(),
                  name == StageNames().end() ? "" : name->second.c_str(), at, at - before);
      before = at;
    }
    const std::vector<double> all = Collect(k, [](const Run& r) { return r.painted_ms; });
    const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
    std::printf("  drawn: min %.1f, max %.1f ms over %zu starts\n", *lo, *hi, all.size());
  }
  // One line for scripts.
  std::printf("\nRESULT");
  for (const Kind& k : kinds) {
    std::printf(" %s_ms=%.1f %s_cpu_ms=%.1f", k.name.c_str(), Median(Collect(k, [](const Run& r) { return r.painted_ms; })),
                k.name.c_str(), Median(Collect(k, [](const Run& r) { return r.cpu_ms; })));
  }
  std::printf(" anonymous_mb_over_bare=%.1f\n",
              Median(Collect(kinds[2], [](const Run& r) { return r.memory.anonymous_mb; })) - floor_anon);
  return 0;
}
