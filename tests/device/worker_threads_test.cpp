// The worker on its own thread (also run under ThreadSanitizer): tasks in queue
// order, unknown ids, no device traffic without devices, and stopping while a
// long task runs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/wait_for.h"
#include "worker_fixture.h"

namespace rodent {
namespace {

using test::WorkerWorld;
using Ms = std::chrono::milliseconds;

using test::WaitFor;

std::vector<int> Commands(const std::vector<WrittenReport>& writes) {
  std::vector<int> codes;
  for (const WrittenReport& wr : writes) codes.push_back(wr.data[1]);
  return codes;
}

// Model 1 behind its receiver, scanned and read, the worker not started.
struct Running {
  WorkerWorld w{true, false, true};
  Running() {
    w.wireless = w.emu->AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
    w.StartupScan();
    w.emu->ClearWrites(w.wireless, Link::kReceiver);
    w.main->ClearLog();
  }
  std::vector<WrittenReport> Sent() { return w.emu->Writes(w.wireless, Link::kReceiver); }
};

TEST(WorkerThreadsTest, TasksRunInOrderAndUnknownIdsAreDropped) {
  Running r;
  r.w.main->set_current_light_mode(0);
  r.w.worker().Start();
  for (TaskId id : {TaskId(15), TaskId::kWriteReportRate, TaskId(99), TaskId(21), TaskId::kWriteSensorParameters,
                     TaskId(0), TaskId::kWritePowerParameters}) {
    r.w.main->QueueTask(id);
  }
  ASSERT_TRUE(WaitFor([&] { return r.Sent().size() >= 3; }));
  ASSERT_TRUE(WaitFor([&] { return r.w.main->tasks().Empty(); }));
  EXPECT_EQ(Commands(r.Sent()), (std::vector<int>{0x02, 0x06, 0x07}));
  EXPECT_TRUE(r.w.worker().Stop(1000));
}

TEST(WorkerThreadsTest, TwoQueuedRateChangesMergeIntoOneWithTheLatestValue) {
  Running r;
  r.w.Set(u"report_rate", 0x02);
  r.w.main->QueueTask(TaskId::kWriteReportRate);
  r.w.Set(u"report_rate", 0x08);
  r.w.main->QueueTask(TaskId::kWriteReportRate);
  const uint64_t done = r.w.main->counters().tasks_done.load();  // the scan above counts too
  r.w.worker().Start();
  ASSERT_TRUE(WaitFor([&] { return r.w.main->counters().tasks_done.load() > done && r.w.main->tasks().Empty(); }));
  const std::vector<WrittenReport> sent = r.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data[5], 0x08);
  // A change made while the worker idles goes out with its own value.
  r.w.Set(u"report_rate", 0x04);
  r.w.main->QueueTask(TaskId::kWriteReportRate);
  ASSERT_TRUE(WaitFor([&] { return r.Sent().size() >= 2; }));
  EXPECT_EQ(r.Sent()[1].data[5], 0x04);
  EXPECT_EQ(r.w.emu->State(r.w.wireless).report_rate, 0x04);
}

TEST(WorkerThreadsTest, NotificationsReachTheHandlerWhileIdle) {
  Running r;
  r.w.main->set_device_stage_count(6);
  r.w.main->set_device_stage_index(0);
  r.w.worker().Start();
  r.w.emu->InjectInput(r.w.wireless, Link::kReceiver, {0xC2, 0x24});
  ASSERT_TRUE(WaitFor([&] { return r.w.main->device_stage_index() == 2; }));
  EXPECT_EQ(r.w.main->device_stage_count(), 4);
  EXPECT_GT(r.w.main->counters().notification_reads.load(), 0u);
}

// The emulator tells of arriving input, so an idle worker with a mouse behind
// its receiver does not poll at all: it reads when a report comes.
TEST(WorkerThreadsTest, AnIdleDeviceIsReadOnlyWhenItReports) {
  Running r;
  ASSERT_TRUE(r.w.dm->InputDriven());
  r.w.main->set_device_stage_count(6);
  r.w.main->set_device_stage_index(0);
  r.w.worker().Start();
  std::this_thread::sleep_for(Ms(200));
  EXPECT_EQ(r.w.main->counters().notification_reads.load(), 0u);
  EXPECT_LE(r.w.main->counters().turns.load(), 3u);
  r.w.emu->InjectInput(r.w.wireless, Link::kReceiver, {0xC2, 0x13});
  ASSERT_TRUE(WaitFor([&] { return r.w.main->device_stage_index() == 1; }));
  EXPECT_EQ(r.w.main->device_stage_count(), 3);
  std::this_thread::sleep_for(Ms(100));
  EXPECT_EQ(r.w.main->counters().notification_reads.load(), 1u);
  // A task is still taken at once, and its answers do not start a poll.
  r.w.main->QueueTask(TaskId::kWriteReportRate);
  ASSERT_TRUE(WaitFor([&] { return r.Sent().size() == 1 && r.w.main->tasks().Empty(); }));
  std::this_thread::sleep_for(Ms(100));
  EXPECT_EQ(r.w.main->counters().notification_reads.load(), 1u);
  EXPECT_TRUE(r.w.worker().Stop(1000));
}

TEST(WorkerThreadsTest, WithoutDevicesTheWorkerSleeps) {
  WorkerWorld w(true, false, true);
  w.worker().Start();
  w.main->QueueTask(TaskId::kStartupScan);
  ASSERT_TRUE(WaitFor([&] { return w.main->Logged("Title 50"); }));
  std::this_thread::sleep_for(Ms(200));
  EXPECT_FALSE(w.main->has_devices());
  EXPECT_EQ(w.main->counters().notification_reads.load(), 0u);
  // It waits for a task instead of turning: a handful of turns at most.
  EXPECT_LE(w.main->counters().turns.load(), 4u);
  // A task still wakes it at once.
  w.main->QueueTask(TaskId::kWriteReportRate);
  ASSERT_TRUE(WaitFor([&] { return w.main->counters().tasks_run.load() == 2; }));
  EXPECT_TRUE(w.worker().Stop(1000));
}

// A receiver whose reads give up at once (here: a clock on which time-outs
// take no time) must not turn the idle poll into a busy loop.
TEST(WorkerThreadsTest, FailingReceiverReadsDoNotSpin) {
  WorkerWorld w(false, false, true);
  w.wireless = w.emu->AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false});
  w.StartupScan();
  ASSERT_TRUE(w.main->has_devices());
  ASSERT_EQ(w.dm->GetSelectedHandle(), nullptr);  // only the receiver scan reads
  w.worker().Start();
  std::this_thread::sleep_for(Ms(200));
  EXPECT_TRUE(w.worker().Stop(1000));
  w.worker().Join();
  // One receiver read per 10 ms window at most: about 20 in 200 ms.
  EXPECT_LE(w.main->counters().notification_reads.load(), 40u);
}

TEST(WorkerThreadsTest, StopDuringALongTask) {
  Running r;
  // A macro of 15 packets to a mouse that stopped answering: each packet waits
  // for its answer (50 reads of 30 ms), so the task would take over 20 s.
  MacroRecord macro;
  macro.name = u"long";
  macro.play_type = 1;
  const int id = r.w.db.InsertMacro(macro);
  std::vector<MacroEvent> events;
  for (int i = 0; i < 101; ++i) {
    MacroEvent e;
    e.macro_id = id;
    e.type = 2 + i % 2;
    e.value = 'A';
    e.record_index = i;
    events.push_back(e);
  }
  r.w.db.InsertMacroEvents(events);
  KeyAssignment key;
  key.profile = r.w.main->current_profile();
  key.key_code = 3;
  key.macro_type = 4;
  key.macro_value = id;
  r.w.db.SaveKeyAssignment(key);
  FaultPlan faults;
  faults.drop_answers = -1;
  r.w.emu->SetFaults(r.w.wireless, Link::kReceiver, faults);
  DeviceTask upload = MakeTask(TaskId::kWriteKeyFunctions);
  upload.key_slot = 3;
  upload.macro_id = id;
  r.w.main->Queue(upload);
  r.w.worker().Start();
  ASSERT_TRUE(WaitFor([&] { return !r.Sent().empty(); }));

  // The packet in flight gives up waiting for its answer: the thread has left
  // within the close path's bounded wait, long before the task's end.
  EXPECT_TRUE(r.w.worker().Stop(1000));
  EXPECT_FALSE(r.w.worker().ThreadAlive());
  r.w.worker().Join();
  EXPECT_LT(r.Sent().size(), 15u);
  for (int code : Commands(r.Sent())) EXPECT_EQ(code, 0x08);  // the key table was never sent
}

TEST(WorkerThreadsTest, StopCutsPausesShort) {
  Running r;
  r.w.worker().Start();
  r.w.main->QueueTask(TaskId::kFirmwareUpgrade);  // two pauses of 100 ms
  r.w.main->QueueTask(TaskId::kReadAfterRemoval);  // a pause of 500 ms first
  ASSERT_TRUE(WaitFor([&] { return r.w.main->Logged("FirmwareUpgrade"); }));
  EXPECT_TRUE(r.w.worker().Stop(1000));
  r.w.worker().Join();
  EXPECT_FALSE(r.w.main->Logged("RefreshSettingsPage"));
}

}  // namespace
}  // namespace rodent
