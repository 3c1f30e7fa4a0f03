// Soak: the worker on its own thread against an emulated mouse with faults,
// driven by random tasks and user actions (edits queued as writes of every
// kind, DPI button presses, battery changes, link drops, unplugging and
// replugging, dropped and garbled answers, bad status, latency). Checked
// throughout: every write task reported done sent reports that the mouse's
// firmware took (the last report of each command it sent is the last one the
// mouse applied); at the end of every round the stop returns within its bound
// with work still queued, and the settings file passes its integrity check.
//
// The run is short here. RODENT_SOAK_SECONDS and RODENT_SOAK_SEED make it
// longer or repeat one (scripts/soak); the seed is printed with every failure.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "device/usb_change.h"
#include "worker_fixture.h"
#include "support/usb_change_of.h"

namespace rodent {
namespace {

using test::WorkerWorld;
using Ms = std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

std::string IntegrityCheck(const std::string& file) {
  sqlite3* raw = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(raw);
  return result;
}

struct Figures {
  uint64_t actions = 0, tasks = 0, tasks_ok = 0, writes_checked = 0, faults = 0, unplugs = 0, link_drops = 0;
  uint64_t stops = 0, rounds = 0;
};

// Compares what each finished task sent with what the mouse applied. Runs on
// the worker's thread, the only one that writes to the emulator, right after
// the task ended: the writes recorded since the previous task are this task's.
class WriteChecker {
 public:
  WriteChecker(Emulator& emu, int mouse) : emu_(emu), mouse_(mouse) {
    seen_ = emu_.State(mouse_).applied_writes;
  }

  void OnTaskDone(const DeviceTask& task, bool ok) {
    std::vector<WrittenReport> writes;
    for (Link link : {Link::kReceiver, Link::kCable}) {
      for (WrittenReport& w : emu_.Writes(mouse_, link)) writes.push_back(std::move(w));
      emu_.ClearWrites(mouse_, link);
    }
    const MouseState state = emu_.State(mouse_);
    std::lock_guard<std::mutex> lock(mutex_);
    ++tasks_;
    if (ok) {
      ++tasks_ok_;
      // Set commands (0x02..0x0F) this task got through to the device, the last of each.
      std::map<uint8_t, const WrittenReport*> last;
      for (const WrittenReport& w : writes) {
        if (!w.failed && w.data.size() > 1 && w.data[0] == 0 && w.data[1] >= 0x02 && w.data[1] <= 0x0F) {
          last[w.data[1]] = &w;
        }
      }
      if (IsWriteTask(task.id) && last.empty()) {
        Violation(TaskName(task.id) + " reported done without a report reaching the device");
      }
      for (const auto& [command, w] : last) {
        const auto applied = state.applied_writes.find(command);
        const auto before = seen_.find(command);
        const int now = applied == state.applied_writes.end() ? 0 : applied->second;
        const int then = before == seen_.end() ? 0 : before->second;
        const auto bytes = state.last_applied.find(command);
        ++writes_checked_;
        if (now <= then || bytes == state.last_applied.end() || bytes->second != w->data) {
          char code[8];
          std::snprintf(code, sizeof code, "0x%02X", command);
          std::string sent;
          for (const WrittenReport& x : writes) {
            if (x.data.size() > 1 && x.data[1] == command) sent += " " + x.path + (x.failed ? " failed" : " taken");
          }
          Violation(TaskName(task.id) + " reported done, but its report " + code + " did not reach the mouse" +
                    " (applied " + std::to_string(then) + " -> " + std::to_string(now) + ", last " +
                    (bytes == state.last_applied.end() ? "none" : bytes->second == w->data ? "same" : "other") +
                    "; sent:" + sent + ")");
        }
      }
    }
    seen_ = state.applied_writes;
  }

  std::vector<std::string> violations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_;
  }
  void AddTo(Figures& f) const {
    std::lock_guard<std::mutex> lock(mutex_);
    f.tasks += tasks_;
    f.tasks_ok += tasks_ok_;
    f.writes_checked += writes_checked_;
  }

 private:
  void Violation(const std::string& text) {
    if (violations_.size() < 20) violations_.push_back(text);
  }
  Emulator& emu_;
  const int mouse_;
  mutable std::mutex mutex_;
  std::map<uint8_t, int> seen_;
  std::vector<std::string> violations_;
  uint64_t tasks_ = 0, tasks_ok_ = 0, writes_checked_ = 0;
};

// A write task as the pages queue it after an edit: its values carried along.
DeviceTask RandomWrite(std::mt19937& rng) {
  auto pick = [&rng](std::initializer_list<int> choices) {
    return *(choices.begin() + std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng));
  };
  auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  DeviceTask t;
  switch (in(0, 11)) {
    case 0: t.id = TaskId::kWriteReportRate; t.values[u"report_rate"] = pick({1, 2, 4, 8}); break;
    case 1: {
      t.id = TaskId::kWriteDpiStages;
      const int count = in(1, 6);
      t.values[u"dpi_count"] = count;
      t.values[u"dpi_index"] = in(0, count - 1);
      for (int i = 0; i < count; ++i) t.values[u"dpi_group" + ToU16(i) + u"_value"] = 50 * in(2, 64);
      break;
    }
    case 2: t.id = TaskId::kWriteDpiColours; t.values[u"dpi_group" + ToU16(in(0, 5)) + u"_rgb"] = in(0, 0xFFFFFF); break;
    case 3: t.id = TaskId::kWriteSensorParameters; t.values[u"liftoff_height"] = in(1, 2);
      t.values[u"sensor_flag"] = pick({4, 8, 12, 16, 20, 28}); break;
    case 4: t.id = TaskId::kWritePowerParameters; t.values[u"sleep_light"] = pick({6, 12, 30, 36, 60, 120, 180});
      t.values[u"move_wakeup"] = in(0, 1); break;
    case 5: t.id = TaskId::kWriteLightMode; t.light_mode = in(0, 5); break;
    case 6: t.id = TaskId::kWriteKeyFunctions; break;
    case 7: t.id = TaskId::kWriteAllSettings; break;
    case 8: t.id = TaskId::kSendKeyProbe; t.key_number = in(1, 8); break;
    case 9: t.id = TaskId::kResetLighting; break;
    case 10: t.id = TaskId::kRestoreDpiDefaults; break;
    default: t.id = TaskId::kReadWithoutScan; t.device_type = 1; return t;
  }
  // Edits of the four profiles (the same profile's writes merge while queued).
  t.profile = in(1, DeviceWorker::kProfileCount);
  return t;
}

// One round: a fresh world, `ms` of random actions, then a stop with work
// still queued and the integrity check.
void SoakRound(uint32_t seed, int ms, Figures& figures) {
  SCOPED_TRACE("soak seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  WorkerWorld w(true, false, true);
  // Model 1 with its receiver in and its cable out (the actions plug it in and out).
  const int m = w.emu->AddModel(ProWirelessModel(), {.cable = true, .receiver = true});
  w.emu->Plug(m, Link::kCable, false);
  w.wireless = m;
  const std::vector<UsbPair> pairs = {{0x1209, 0x5A01}, {0x1209, 0x5A02}, {0x1209, 0x5A03}};
  UsbChangeHandler usb(w.worker().sink(), pairs, [&w] { return w.worker().has_devices(); });
  w.emu->SetHotplugCallback([&usb](const HotplugEvent& h) { usb.OnChange(test::UsbChangeOf(h)); });
  // The lighting rows a model with lighting has in every profile.
  for (int profile = 1; profile <= DeviceWorker::kProfileCount; ++profile) {
    for (int mode = 0; mode <= 5; ++mode) {
      LightSetting row;
      row.profile = profile;
      row.mode = mode;
      row.brightness = 2;
      row.speed = 2;
      row.color_value[0] = 0xFF;
      row.status = mode == 0;
      w.db.InsertLight(row);
    }
  }
  w.StartupScan();
  for (Link link : {Link::kReceiver, Link::kCable}) w.emu->ClearWrites(m, link);
  WriteChecker checker(*w.emu, m);
  w.main->on_task_done = [&checker](const DeviceTask& task, bool ok) { checker.OnTaskDone(task, ok); };
  w.worker().Start();

  bool receiver_in = true, cable_in = false, mouse_on = true;
  const auto end = Steady::now() + Ms(ms);
  while (Steady::now() < end) {
    ++figures.actions;
    // Per mille: edits and button presses are common; every fault costs the
    // worker up to 1.5 s of unanswered reads, so faults are rare.
    const int action = in(0, 999);
    if (action < 600) {
      w.worker().Queue(RandomWrite(rng));
    } else if (action < 800) {
      w.emu->PressDpiButton(m);
    } else if (action < 900) {
      w.emu->SetBattery(m, static_cast<uint8_t>(in(0, 100)), static_cast<uint8_t>(in(0, 1)));
    } else if (action < 915) {
      mouse_on = !mouse_on;
      w.emu->SetMouseOn(m, mouse_on);
      ++figures.link_drops;
    } else if (action < 930) {
      // Unplug or replug one connection (at least one stays or comes back soon).
      if (in(0, 1) == 0) {
        receiver_in = !receiver_in;
        w.emu->Plug(m, Link::kReceiver, receiver_in);
      } else {
        cable_in = !cable_in;
        w.emu->Plug(m, Link::kCable, cable_in);
      }
      ++figures.unplugs;
    } else if (action < 960) {
      FaultPlan plan;
      switch (in(0, 6)) {
        case 0: plan.drop_answers = in(1, 3); break;
        case 1: plan.status_answers = in(1, 2); plan.status = static_cast<uint8_t>(in(1, 255)); break;
        case 2: plan.garbage_answers = in(1, 2); break;
        case 3: plan.short_answers = in(1, 2); plan.short_length = static_cast<size_t>(in(0, 8)); break;
        case 4: plan.fail_writes = in(1, 2); break;
        case 5: plan.latency_ms = in(1, 40); break;
        default: plan.vanish_after_writes = in(1, 4); break;  // unplugged mid-write
      }
      w.emu->SetFaults(m, in(0, 1) ? Link::kReceiver : Link::kCable, plan);
      ++figures.faults;
    } else {
      // Both connections back, faults cleared: the worker gets a chance to finish writes.
      for (Link link : {Link::kReceiver, Link::kCable}) w.emu->SetFaults(m, link, {});
      w.emu->Plug(m, Link::kReceiver, receiver_in = true);  // also after a vanish fault
      if (!mouse_on) w.emu->SetMouseOn(m, mouse_on = true);
    }
    std::this_thread::sleep_for(Ms(in(0, 12)));
  }
  // The stop comes with work queued and faults that make every answer wait.
  w.emu->SetFaults(m, Link::kReceiver, {.drop_answers = -1});
  for (int i = 0; i < 6; ++i) w.worker().Queue(RandomWrite(rng));
  std::this_thread::sleep_for(Ms(in(0, 30)));
  EXPECT_TRUE(w.worker().Stop(1000)) << "the worker did not stop within 1000 ms";
  ++figures.stops;
  w.worker().Join();
  w.emu->SetHotplugCallback(nullptr);
  for (const std::string& v : checker.violations()) ADD_FAILURE() << v;
  EXPECT_EQ(IntegrityCheck(w.db.path()), "ok");
  checker.AddTo(figures);
  ++figures.rounds;
}

TEST(SoakThreadsTest, RandomTasksAndUserActionsAgainstAFaultyMouse) {
  const int total_ms = EnvInt("RODENT_SOAK_SECONDS", 3) * 1000;
  const uint32_t seed = static_cast<uint32_t>(EnvInt("RODENT_SOAK_SEED", 20261212));
  Figures f;
  const auto start = Steady::now();
  for (uint32_t round = 0;; ++round) {
    const int left = total_ms - static_cast<int>(std::chrono::duration_cast<Ms>(Steady::now() - start).count());
    if (left <= 0) break;
    SoakRound(seed + round, std::min(left, 5000), f);
    if (HasFailure()) {
      std::printf("soak failed in round %u: RODENT_SOAK_SEED=%u reproduces that round\n", round, seed + round);
      break;
    }
  }
  std::printf("soak: seed %u, %llu rounds, %llu actions, %llu tasks (%llu done, %llu failed), %llu writes checked, "
              "%llu faults, %llu unplugs, %llu link drops, %llu stops\n",
              seed, static_cast<unsigned long long>(f.rounds), static_cast<unsigned long long>(f.actions),
              static_cast<unsigned long long>(f.tasks), static_cast<unsigned long long>(f.tasks_ok),
              static_cast<unsigned long long>(f.tasks - f.tasks_ok), static_cast<unsigned long long>(f.writes_checked),
              static_cast<unsigned long long>(f.faults), static_cast<unsigned long long>(f.unplugs),
              static_cast<unsigned long long>(f.link_drops), static_cast<unsigned long long>(f.stops));
  EXPECT_GT(f.tasks_ok, 0u);
}

}  // namespace
}  // namespace rodent
