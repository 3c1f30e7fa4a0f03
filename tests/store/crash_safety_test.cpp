// A writer killed at random moments: the file stays sound and keeps every
// write whose call had returned.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <random>
#include <thread>

#include "common/text.h"
#include "store/settings_db.h"
#include "store/store_fixture.h"

using namespace rodent;
using rodent::test::FixedTexts;
using rodent::test::RawDb;
using rodent::test::TempFolder;

namespace {

// Write number i always goes to key i % 8, so the last reported write to each key fixes the value
// that key must hold.
constexpr std::array<const char16_t*, 8> kKeys = {
    u"dpi_group0_value", u"dpi_group1_value", u"dpi_group2_value", u"dpi_group3_value",
    u"report_rate",      u"sleep_light",      u"dpi_index",        u"liftoff_height"};
// Each macro replace stores this many events, all carrying the same value, so a partial or mixed
// replace shows up as a wrong count or more than one distinct value.
constexpr int kEventsPerMacro = 20;

// What the child tells the parent after a call returned true.
struct Report {
  int kind;   // 0: configuration write number `value`; 1: macro generation `value`;
              // 2: the file is open, writing starts
  int value;
};

// Values stay distinct across rounds while i stays below 1000000; for example, round 3, write 7
// gives 3000007.
int ValueOf(int round, int i) { return round * 1000000 + i; }

// The child: writes until it is killed.  Never returns.
[[noreturn]] void WriteUntilKilled(const std::filesystem::path& folder, int round, int macro,
                                   int fd) {
  SettingsDb db;
  // A child that cannot open the file exits before sending its ready report, so the parent's first
  // read gets end of file and its assertion fails.
  if (!db.OpenForDevice(folder, u"crash")) _exit(2);
  const Report ready{2, 0};
  // The ready report lets the parent start its random delay only once the file is open, so the
  // kill lands during writing rather than during opening.
  if (write(fd, &ready, sizeof ready) != sizeof ready) _exit(3);
  for (int i = 0;; ++i) {
    const std::u16string key = kKeys[i % kKeys.size()];
    // A write is reported only after its call returned true, so the parent expects only writes
    // that had returned.
    if (db.SetConfigValue(1, key, ToU16(ValueOf(round, i)))) {
      Report r{0, i};
      if (write(fd, &r, sizeof r) != sizeof r) _exit(3);
    }
    // Every eighth write (i = 7, 15, ...) also replaces the macro's events, tagged with a
    // generation that rises within a round and from round to round.
    if (i % 8 == 7) {
      const int generation = ValueOf(round, i);
      std::vector<MacroEvent> events(kEventsPerMacro);
      for (int e = 0; e < kEventsPerMacro; ++e) {
        events[e].record_index = e;
        events[e].value = generation;
        events[e].desc = u"generation " + ToU16(generation);
      }
      if (db.ReplaceMacroEvents(macro, events)) {
        Report r{1, generation};
        if (write(fd, &r, sizeof r) != sizeof r) _exit(3);
      }
    }
  }
}

TEST(CrashSafety, KilledWriterLosesNothingThatHadReturned) {
  TempFolder dir;
  FixedTexts texts;
  SetTextSource(&texts);
  int macro = 0;
  {
    SettingsDb db;
    ASSERT_TRUE(db.OpenForDevice(dir.path(), u"crash"));
    ASSERT_EQ(db.EnsureProfiles(), 1);
    macro = db.CreateMacro(u"m");
    ASSERT_GT(macro, 0);
  }
  SetTextSource(nullptr);
  const auto file = SettingsDb::FileFor(dir.path(), u"crash");

  // A fixed seed makes the kill delays repeat from one run to the next.
  std::mt19937 random(20261211);
  std::uniform_int_distribution<int> delay_ms(0, 30);
  std::array<long long, kKeys.size()> expected{};  // value each key must hold
  // Expected values start from what the setup left in the file, before any child has written.
  for (size_t k = 0; k < kKeys.size(); ++k) {
    RawDb raw(file);
    expected[k] = raw.Int("SELECT value FROM t_configdata WHERE profile = 1 AND key = '" +
                          ToUtf8(kKeys[k]) + "'");
  }
  // -1 lets the event check accept an empty macro until some generation has been reported.
  long long expected_generation = -1;  // no events yet
  long long total_reported = 0;
  int rounds = 0;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  for (int round = 1; round <= 60 && std::chrono::steady_clock::now() < deadline; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each side closes the pipe end it does not use, so the parent's reads hit end of file once
      // the child is dead and the pipe is drained.
      close(fds[0]);
      WriteUntilKilled(dir.path(), round, macro, fds[1]);
    }
    close(fds[1]);
    Report first{};
    ASSERT_EQ(read(fds[0], &first, sizeof first), static_cast<ssize_t>(sizeof first));
    ASSERT_EQ(first.kind, 2) << "the writer could not open the file";
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    kill(pid, SIGKILL);
    int status = 0;
    // Reaping the child before reading guarantees that every report it managed to send is already
    // in the pipe.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    ++rounds;

    int last = -1;  // last reported configuration write of this round
    Report r;
    while (read(fds[0], &r, sizeof r) == sizeof r) {
      ++total_reported;
      if (r.kind == 0) {
        last = r.value;
        // For example, report 13 in round 2 sets key 5 to 2000013.
        expected[r.value % kKeys.size()] = ValueOf(round, r.value);
      } else {
        expected_generation = r.value;
      }
    }
    close(fds[0]);

    RawDb raw(file);
    ASSERT_EQ(raw.Text("PRAGMA integrity_check"), "ok") << "round " << round;
    // The write after the last report may have returned just before the kill.
    const int in_flight = last + 1;
    for (size_t k = 0; k < kKeys.size(); ++k) {
      const long long stored = raw.Int(
          "SELECT value FROM t_configdata WHERE profile = 1 AND key = '" + ToUtf8(kKeys[k]) + "'");
      // Only that single unreported write is accepted, and only at its own key with its exact
      // value.
      if (stored != expected[k] && in_flight % kKeys.size() == k &&
          stored == ValueOf(round, in_flight)) {
        expected[k] = stored;
      }
      ASSERT_EQ(stored, expected[k]) << "round " << round << " key " << ToUtf8(kKeys[k]);
    }
    // Events: one whole generation, never a mix or a partial set.
    const long long count =
        raw.Int("SELECT count(*) FROM t_macrorecord WHERE macro_id = " + std::to_string(macro));
    const long long generations = raw.Int(
        "SELECT count(DISTINCT value) FROM t_macrorecord WHERE macro_id = " + std::to_string(macro));
    // The event checks are skipped only while no generation was ever reported and the table is
    // still empty.
    if (expected_generation < 0 && count == 0) continue;
    ASSERT_EQ(count, kEventsPerMacro) << "round " << round;
    ASSERT_EQ(generations, 1) << "round " << round;
    const long long generation =
        raw.Int("SELECT value FROM t_macrorecord WHERE macro_id = " + std::to_string(macro));
    // The stored generation may be newer than the last report because of a replace in flight, but
    // it must never be older than one already seen.
    ASSERT_GE(generation, expected_generation) << "round " << round;
    expected_generation = generation;
  }
  EXPECT_GE(rounds, 10);
  EXPECT_GT(total_reported, rounds) << "the writer hardly wrote anything before being killed";
  RecordProperty("rounds", rounds);
  RecordProperty("reported_writes", static_cast<int>(total_reported));
}

}  // namespace
