// Settings store throughput: the record operations a page change costs, with
// the write-ahead log and synchronous=NORMAL (what every settings file uses)
// next to the rollback journal with synchronous=OFF, and the latency of one
// SetConfigValue.
//
//   bench_store_ops [--seconds S] [--dir FOLDER]
//
// The files go into FOLDER (default: the working directory), so that the
// figures are those of a real disk, not of a memory file system.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/texts.h"
#include "store/settings_db.h"

using namespace rodent;
using Clock = std::chrono::steady_clock;

namespace {

class ProfileText : public TextSource {
 public:
  std::u16string Text(int) override { return u"Profile"; }
};

struct Measure {
  long long calls = 0;
  double seconds = 0;
  std::vector<double> latencies_ms;  // one per call
  double ops_per_s() const { return seconds > 0 ? calls / seconds : 0; }
};

// Runs `op` (given the call number) for about `seconds`, adding to `m`.
void Run(double seconds, const std::function<void(int)>& op, Measure& m) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  const auto start = Clock::now();
  int i = static_cast<int>(m.calls);
  for (auto now = start; now < end; ++i) {
    op(i);
    const auto after = Clock::now();
    m.latencies_ms.push_back(std::chrono::duration<double, std::milli>(after - now).count());
    now = after;
    ++m.calls;
  }
  m.seconds += std::chrono::duration<double>(Clock::now() - start).count();
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / v.size();
}

struct Op {
  const char* name;
  std::function<void(SettingsDb&, int)> call;
};

std::vector<Op> Operations(int macro) {
  std::vector<MacroEvent> events(100);
  for (int e = 0; e < 100; ++e) {
    events[e].type = 1 + e % 2;
    events[e].record_index = e;
    events[e].value = 0x41 + e % 26;
    events[e].delay_time = e * 15;
    events[e].desc.assign(1, u'A');
  }
  return {
      {"SetConfigValue",
       [](SettingsDb& db, int i) { db.SetConfigValue(1, u"dpi_group0_value", ToU16(400 + i % 100)); }},
      {"GetConfigValue",
       [](SettingsDb& db, int) {
         std::u16string v;
         db.GetConfigValue(1, u"dpi_group0_value", v);
       }},
      {"SaveKeyAssignment",
       [](SettingsDb& db, int i) {
         KeyAssignment k;
         k.profile = 1;
         k.key_code = 1 + i % 8;
         k.layout_value = k.key_code;
         k.macro_type = 1;
         k.macro_value = 240 + i % 4;
         k.macro_desc = u"Left button";
         db.SaveKeyAssignment(k);
       }},
      {"ListKeyAssignments",
       [](SettingsDb& db, int) {
         std::vector<KeyAssignment> list;
         db.ListKeyAssignments(1, list);
       }},
      {"ReplaceMacroEvents100",
       [macro, events](SettingsDb& db, int) { db.ReplaceMacroEvents(macro, events); }},
  };
}

// One settings file in one journal mode, with what its operations measured.
struct Side {
  explicit Side(JournalMode mode) : db(mode) {}
  SettingsDb db;
  int macro = 0;
  std::vector<Measure> per_op;
};

// Both modes take turns in short slices, so that a change of load on the
// machine during the run falls on both alike.
void RunBoth(Side& wal, Side& rollback, double seconds) {
  constexpr int kRounds = 5;
  const auto ops_wal = Operations(wal.macro);
  const auto ops_rollback = Operations(rollback.macro);
  wal.per_op.assign(ops_wal.size(), Measure{});
  rollback.per_op.assign(ops_rollback.size(), Measure{});
  for (int round = 0; round < kRounds; ++round) {
    for (size_t k = 0; k < ops_wal.size(); ++k) {
      Run(seconds / kRounds, [&](int i) { ops_wal[k].call(wal.db, i); }, wal.per_op[k]);
      Run(seconds / kRounds, [&](int i) { ops_rollback[k].call(rollback.db, i); }, rollback.per_op[k]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 1.0;
  std::filesystem::path base = std::filesystem::current_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--dir") == 0) base = argv[i + 1];
  }
  std::string tmpl = (base / "bench-store-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("bench_store_ops: cannot make a scratch folder");
    return 1;
  }
  const std::filesystem::path folder = tmpl;
  ProfileText texts;
  SetTextSource(&texts);

  Side wal(JournalMode::kWalNormal);
  Side rollback(JournalMode::kRollbackSyncOff);
  for (Side* side : {&wal, &rollback}) {
    side->db.OpenForDevice(folder, side == &wal ? u"bench_wal" : u"bench_rollback");
    side->db.EnsureProfiles();
    side->macro = side->db.CreateMacro(u"bench");
  }
  RunBoth(wal, rollback, seconds);

  const auto ops = Operations(0);
  std::printf("settings store operations per second (%.1f s each, in turns, files in %s)\n", seconds,
              base.c_str());
  std::printf("%-24s %14s %14s %8s\n", "operation", "WAL+NORMAL", "rollback+OFF", "ratio");
  for (size_t i = 0; i < ops.size(); ++i) {
    const double w = wal.per_op[i].ops_per_s();
    const double r = rollback.per_op[i].ops_per_s();
    std::printf("%-24s %14.0f %14.0f %8.2f\n", ops[i].name, w, r, r > 0 ? w / r : 0.0);
  }
  const std::vector<double>& set = wal.per_op[0].latencies_ms;
  const double mean = Mean(set), p99 = Percentile(set, 0.99), worst = Percentile(set, 1.0);
  const double p999 = Percentile(set, 0.999);
  const auto over = std::count_if(set.begin(), set.end(), [](double ms) { return ms >= 1.0; });
  std::printf("SetConfigValue latency (WAL+NORMAL): mean %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms"
              " -> %s\n",
              mean, p99, p999, worst, p99 < 1.0 ? "under 1 ms" : "OVER 1 ms");
  // The slowest calls are those that run a checkpoint of the write-ahead log,
  // which syncs the file; on a loaded machine preemption adds a few more.
  std::printf("  calls of 1 ms or more: %ld of %zu\n",
              static_cast<long>(over), set.size());
  for (size_t i = 0; i < ops.size(); ++i) {
    const double w = wal.per_op[i].ops_per_s();
    const double r = rollback.per_op[i].ops_per_s();
    std::printf("RESULT op=%s wal_normal_ops_s=%.0f rollback_off_ops_s=%.0f ratio=%.3f\n",
                ops[i].name, w, r, r > 0 ? w / r : 0.0);
  }
  std::printf("RESULT set_config_value_ms mean=%.4f p99=%.4f p999=%.4f max=%.4f calls=%zu over_1ms=%ld"
              " under_1ms=%d\n",
              mean, p99, p999, worst, set.size(), static_cast<long>(over), p99 < 1.0 ? 1 : 0);

  SetTextSource(nullptr);
  wal.db.Close();
  rollback.db.Close();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
