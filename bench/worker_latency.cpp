// The device worker's reaction time and idle cost, on the emulator in real
// time:
//  1. QueueTask -> first byte of the command on the wire, p50 and p99 over
//     1000 report-rate writes queued while the worker idles;
//  2. wake-ups per second of the whole process (every thread's context
//     switches) while idle: with no device, with one idle mouse on its cable,
//     and with the two default emulated mice (one behind its receiver);
//  3. mouse DPI button -> the DeviceEvents stage call, p50 and p99;
//  4. the full profile write (task 5) with 1 ms of device latency per report,
//     against the floor of one latency per report.
// --guard runs part 1 with the window's task guard: each task first takes the
// lock files of the mice's nodes (in a scratch folder), as in the window.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "device/device_worker.h"
#include "device/device_manager.h"
#include "device/mouse_lock_guard.h"
#include "device/worker_thread.h"
#include "emulator/emulator.h"
#include "emulator/mouse_model.h"
#include "platform/app_settings.h"
#include "store/settings_db.h"

namespace rodent {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Stamps the moment each report reaches the emulated device.
class StampingHandle final : public HidHandle {
 public:
  StampingHandle(std::unique_ptr<HidHandle> inner, std::atomic<int64_t>* last_write,
                 std::atomic<int>* writes)
      : inner_(std::move(inner)), last_write_(last_write), writes_(writes) {}
  int Write(const uint8_t* data, size_t length) override {
    last_write_->store(SteadyClock::now().time_since_epoch().count());
    writes_->fetch_add(1);
    return inner_->Write(data, length);
  }
  int Read(uint8_t* data, size_t length, int timeout_ms) override {
    return inner_->Read(data, length, timeout_ms);
  }
  bool SetInputListener(std::function<void()> listener) override {
    return inner_->SetInputListener(std::move(listener));
  }

 private:
  std::unique_ptr<HidHandle> inner_;
  std::atomic<int64_t>* last_write_;
  std::atomic<int>* writes_;
};

class StampingBackend final : public HidBackend {
 public:
  explicit StampingBackend(HidBackend& inner) : inner_(inner) {}
  std::vector<HidDeviceInfo> Enumerate() override { return inner_.Enumerate(); }
  std::unique_ptr<HidHandle> Open(const std::string& path) override {
    auto h = inner_.Open(path);
    if (!h) return nullptr;
    return std::make_unique<StampingHandle>(std::move(h), &last_write, &writes);
  }
  std::atomic<int64_t> last_write{0};
  std::atomic<int> writes{0};

 private:
  HidBackend& inner_;
};

// The models of the bench: nothing to load, lighting on.
class BenchModels final : public ModelCatalog {
 public:
  ModelLoad Load(int, SettingsDb&) override {
    ModelLoad load;
    load.description.has_lighting = true;
    load.database.ok = true;
    return load;
  }
  void ApplyDefaults(int, SettingsDb&, int, bool) override {}
};

// Stamps the moment the worker reports a DPI stage change.
class StageStamps final : public NoDeviceEvents {
 public:
  void OnStage(const StageEvent&) override {
    last.store(SteadyClock::now().time_since_epoch().count());
    count.fetch_add(1);
  }
  std::atomic<int64_t> last{0};
  std::atomic<int> count{0};
};

enum class Mice { kNone, kOneOnCable, kDefaultPair };

// Context switches of every thread of this process so far.
uint64_t ProcessContextSwitches() {
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::FILE* f = std::fopen((task.path() / "status").c_str(), "r");
    if (!f) continue;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long v = 0;
      if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &v) == 1 ||
          std::sscanf(line, "nonvoluntary_ctxt_switches: %llu", &v) == 1) {
        total += v;
      }
    }
    std::fclose(f);
  }
  return total;
}

struct Setup {
  explicit Setup(bool with_device, int latency_ms = 0)
      : Setup(with_device ? Mice::kOneOnCable : Mice::kNone, latency_ms) {}
  explicit Setup(Mice mice, int latency_ms = 0) {
    if (mice == Mice::kOneOnCable) {
      mouse = emu.AddModel(ProWirelessModel(),
                           {.cable = true, .receiver = false, .latency_ms = latency_ms});
    } else if (mice == Mice::kDefaultPair) {
      mouse = emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .latency_ms = latency_ms});
      emu.AddModel(Swift8kModel(), {.cable = true, .receiver = false, .latency_ms = latency_ms});
    }
    folder = std::filesystem::temp_directory_path() /
             ("rodent-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    db.OpenForDevice(folder, u"bench");
    const int profile = db.EnsureProfiles();
    worker = std::make_unique<DeviceWorker>(dm, db, models, events, SystemClock());
    worker->set_current_profile(profile);
    worker->set_supports_lighting(true);
    worker->SetSupportRows({{0x1209, 0x5A01, 1, kModeCable, u"RPW1"},
                            {0x1209, 0x5A02, 1, kModeReceiver, u"RPW1"},
                            {0x1209, 0x5A03, 2, kModeCable, u"RS8K"}});
    LightSetting light;
    light.profile = profile;
    light.mode = 1;
    db.InsertLight(light);
  }
  ~Setup() {
    worker.reset();
    db.Close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  Emulator emu;
  StampingBackend stamping{emu.Backend()};
  MemorySettings settings;
  DeviceManager dm{stamping, SystemClock(), settings};
  std::filesystem::path folder;
  SettingsDb db;
  BenchModels models;
  StageStamps events;
  std::unique_ptr<DeviceWorker> worker;
  int mouse = -1;
};

template <typename Pred>
bool WaitFor(Pred pred, int timeout_ms) {
  const auto end = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  while (SteadyClock::now() < end) {
    if (pred()) return true;
    std::this_thread::yield();
  }
  return pred();
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace
}  // namespace rodent

int main(int argc, char** argv) {
  using namespace rodent;
  using std::chrono::duration;
  // --only=latency|idle|notify|full runs one part (the others print 0);
  // --latency=N sets the device latency of the full write (1 ms by default;
  // 0 shows the cost of the program alone).
  std::string only;
  int latency_ms = 1;
  bool guard = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--only=", 0) == 0) only = a.substr(7);
    if (a.rfind("--latency=", 0) == 0) latency_ms = std::max(0, std::atoi(a.c_str() + 10));
    if (a == "--guard") guard = true;
  }
  auto part = [&only](const char* name) { return only.empty() || only == name; };

  // 1. Queue -> wire.
  double p50 = 0, p99 = 0, worst = 0;
  if (part("latency")) {
    Setup s(true);
    std::string lock_folder;
    if (guard) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "rodent-bench-XXXXXX").string();
      if (mkdtemp(tmpl.data())) lock_folder = tmpl + "/";
      s.worker->SetTaskGuard(MouseLockGuard(s.stamping, lock_folder, "Rodent"));
    }
    s.worker->QueueTask(TaskId::kStartupScan);
    s.worker->Start();
    if (!WaitFor([&] { return s.worker->has_devices() && s.worker->tasks().Empty(); }, 10000)) {
      std::fprintf(stderr, "bench_worker_latency: the emulated mouse was not found\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> phase(0, 9999);  // microseconds into the idle wait
    std::vector<double> ms;
    ms.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(2000 + phase(rng)));
      const int before = s.stamping.writes.load();
      const auto t0 = SteadyClock::now();
      s.worker->QueueTask(TaskId::kWriteReportRate);
      if (!WaitFor([&] { return s.stamping.writes.load() > before; }, 5000)) {
        std::fprintf(stderr, "bench_worker_latency: a task never reached the wire\n");
        return 1;
      }
      const auto t1 = SteadyClock::time_point(SteadyClock::duration(s.stamping.last_write.load()));
      ms.push_back(duration<double, std::milli>(t1 - t0).count());
      WaitFor([&] { return s.worker->tasks().Empty(); }, 5000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let the answer be taken
    }
    if (!lock_folder.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(lock_folder, ec);
    }
    p50 = Percentile(ms, 0.50);
    p99 = Percentile(ms, 0.99);
    worst = *std::max_element(ms.begin(), ms.end());
  }

  // 2. Idle wake-ups of the whole process.
  auto idle_rate = [](Mice mice) {
    Setup s(mice);
    s.worker->QueueTask(TaskId::kStartupScan);
    s.worker->Start();
    WaitFor([&] { return s.worker->counters().tasks_run.load() == 1 && s.worker->tasks().Empty(); }, 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t switches0 = ProcessContextSwitches();
    const auto t0 = SteadyClock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const uint64_t switches = ProcessContextSwitches() - switches0;
    const double secs = duration<double>(SteadyClock::now() - t0).count();
    // The measuring thread's own sleep and look are two of them.
    return static_cast<double>(switches > 2 ? switches - 2 : 0) / secs;
  };
  const double idle_none = part("idle") ? idle_rate(Mice::kNone) : 0;
  const double idle_one = part("idle") ? idle_rate(Mice::kOneOnCable) : 0;
  const double idle_pair = part("idle") ? idle_rate(Mice::kDefaultPair) : 0;

  // 3. DPI button on the mouse -> the stage event.
  double n50 = 0, n99 = 0;
  if (part("notify")) {
    Setup s(Mice::kOneOnCable);
    s.worker->QueueTask(TaskId::kStartupScan);
    s.worker->Start();
    WaitFor([&] { return s.worker->has_devices() && s.worker->tasks().Empty(); }, 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> phase(0, 9999);
    std::vector<double> ms;
    for (int i = 0; i < 300; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(2000 + phase(rng)));
      const int before = s.events.count.load();
      const auto t0 = SteadyClock::now();
      s.emu.PressDpiButton(s.mouse);
      if (!WaitFor([&] { return s.events.count.load() > before; }, 5000)) {
        std::fprintf(stderr, "bench_worker_latency: a DPI button press never reached the events\n");
        return 1;
      }
      const auto t1 = SteadyClock::time_point(SteadyClock::duration(s.events.last.load()));
      ms.push_back(duration<double, std::milli>(t1 - t0).count());
    }
    n50 = Percentile(ms, 0.50);
    n99 = Percentile(ms, 0.99);
  }

  // 4. Full profile write with 1 ms per report.
  double ratio = 0, full_ms = 0;
  int reports = 0;
  if (part("full")) {
    Setup s(true, latency_ms);
    s.worker->RunTask(TaskId::kStartupScan);
    const int runs = 50;
    const int writes0 = s.stamping.writes.load();
    const auto t0 = SteadyClock::now();
    for (int i = 0; i < runs; ++i) s.worker->RunTask(TaskId::kWriteAllSettings);
    full_ms = duration<double, std::milli>(SteadyClock::now() - t0).count() / runs;
    reports = (s.stamping.writes.load() - writes0) / runs;
    ratio = reports > 0 && latency_ms > 0 ? full_ms / (reports * latency_ms) : 0;
  }

  std::printf("worker: queue->wire p50 %.2f ms, p99 %.2f ms (max %.2f ms) over 1000 tasks; "
              "process wake-ups/s while idle: %.1f without device, %.1f with one mouse, %.1f with the default pair; "
              "DPI button->event p50 %.2f ms, p99 %.2f ms; "
              "full profile write %.2f ms for %d reports at %d ms each (%.2fx the floor)\n",
              p50, p99, worst, idle_none, idle_one, idle_pair, n50, n99, full_ms, reports, latency_ms, ratio);
  std::printf("RESULT queue_to_wire_p50_ms=%.3f queue_to_wire_p99_ms=%.3f idle_wakeups_no_device=%.1f "
              "idle_wakeups_one_device=%.1f idle_wakeups_default_pair=%.1f notify_p50_ms=%.3f "
              "notify_p99_ms=%.3f full_write_ms=%.3f full_write_reports=%d full_write_vs_floor=%.3f\n",
              p50, p99, idle_none, idle_one, idle_pair, n50, n99, full_ms, reports, ratio);
  return 0;
}
