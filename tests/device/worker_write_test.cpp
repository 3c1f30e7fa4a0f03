// The write tasks on the emulator's wire: the stored values of the current
// profile go out as the exact reports, the mouse takes them, failures run the
// failure step, and the composite tasks keep their order.
#include <gtest/gtest.h>

#include <functional>

#include "common/text.h"
#include "device/macro_upload.h"
#include "worker_fixture.h"

namespace rodent {
namespace {

// Builds a key-functions task aimed at one slot and one macro, which runs the macro upload before
// the key table. A plain TaskId::kWriteKeyFunctions sends only the table, as the last check in
// MacroUploadPackets shows.
DeviceTask KeyTask(int slot, int macro_id) {
  DeviceTask t = MakeTask(TaskId::kWriteKeyFunctions);
  t.key_slot = slot;
  t.macro_id = macro_id;
  return t;
}

using test::WorkerWorld;

// Every report written to model 1's receiver link, in write order; Ready clears this record first,
// so a test sees only the reports of the tasks it ran.
std::vector<WrittenReport> Sent(WorkerWorld& w) { return w.emu->Writes(w.wireless, Link::kReceiver); }

// Maps each report to its byte 1, the command code. It reads data[1] with no size check, so every
// report must hold at least two bytes.
std::vector<int> Commands(const std::vector<WrittenReport>& writes) {
  std::vector<int> codes;
  for (const WrittenReport& wr : writes) codes.push_back(wr.data[1]);
  return codes;
}

// The first n bytes of a report; n must not exceed the report's size, because the iterator
// arithmetic is unchecked.
std::vector<uint8_t> Head(const WrittenReport& wr, size_t n) {
  return std::vector<uint8_t>(wr.data.begin(), wr.data.begin() + static_cast<long>(n));
}

// A world with model 1 read and selected, the wire cleared.
struct Ready {
  WorkerWorld w;
  // The startup scan reads and selects model 1 (see the read tests); its writes and log lines are
  // then cleared, so checks start from an empty wire and log.
  Ready() {
    w.StartupScan();
    w.emu->ClearWrites(w.wireless, Link::kReceiver);
    w.main->ClearLog();
  }
  // Read anew on each call, so rows saved by Key and Light follow a later set_current_profile.
  int profile() { return w.main->current_profile(); }
  // Saves one key-assignment row for the current profile. The ASSERT ends only this helper on
  // failure, not the test that called it.
  void Key(int slot, int type, int v, int v2 = 0) {
    KeyAssignment row;
    row.profile = profile();
    row.key_code = slot;
    row.macro_type = type;
    row.macro_value = v;
    row.macro_value2 = v2;
    ASSERT_GT(w.db.SaveKeyAssignment(row), 0);
  }
  // Inserts a macro and its events, with record_index counted from 0 in list order, and returns
  // the new id for use as a key's macro_value.
  int Macro(int play_type, int play_times, const std::vector<std::pair<int, int>>& events) {
    MacroRecord m;
    m.name = u"m";
    m.play_type = play_type;
    m.play_times = play_times;
    const int id = w.db.InsertMacro(m);
    std::vector<MacroEvent> list;
    int index = 0;
    for (auto [type, value] : events) {
      MacroEvent e;
      e.macro_id = id;
      e.type = type;
      e.value = value;
      e.record_index = index++;
      list.push_back(e);
    }
    w.db.InsertMacroEvents(list);
    return id;
  }
  // A light row for the given mode with brightness 3, speed 1 and first colour 0x0000FF. The
  // "light mode 3" case expects exactly these values on the wire.
  void Light(int mode) {
    LightSetting row;
    row.profile = profile();
    row.mode = mode;
    row.brightness = 3;
    row.speed = 1;
    row.color_value[0] = 0x0000FF;
    ASSERT_GT(w.db.InsertLight(row), 0);
  }
};

// Alternates event types 2 and 3, each pair sharing a letter: 3 events give (2,'A'), (3,'A'),
// (2,'B'), and the letter wraps after 'Z'. A nonzero trailing_delay appends one type-1 event, so
// the list is one entry longer.
std::vector<std::pair<int, int>> Presses(int events, int trailing_delay = 0) {
  std::vector<std::pair<int, int>> list;
  for (int i = 0; i < events; ++i) list.push_back({2 + i % 2, 'A' + (i / 2) % 26});
  if (trailing_delay) list.push_back({1, trailing_delay});
  return list;
}

// Each case stores values, runs one task and checks its single report: the leading bytes, zeros
// from zero_from up to byte 64 (byte 32 excepted), and byte 32 as the wrapping 8-bit sum of bytes
// 5 to 31.
TEST(WorkerWriteTest, EachTaskSendsItsReport) {
  struct Case {
    const char* name;
    std::function<void(Ready&)> setup;
    TaskId task;
    std::vector<uint8_t> head;  // bytes 0.. of the (only) report on the wire
    size_t zero_from;           // and zero after this byte
  };
  const Case cases[] = {
      {"report rate", [](Ready& r) { r.w.Set(u"report_rate", 0x02); }, TaskId::kWriteReportRate,
       {0, 0x02, 0, 0x01, 0x01, 0x02}, 6},
      {"dpi index 2 of 4, clamped",
       [](Ready& r) {
         // Byte 5 is index 2 times 16 plus count 4, which gives 0x24. With a step of 50, 30 gives
         // 0 and is raised to 1, and 30000 is lowered to 232. Each stage value appears twice, low
         // byte first.
         r.w.Set(u"dpi_index", 2);
         r.w.Set(u"dpi_count", 4);
         r.w.Set(u"dpi_group0_value", 30);
         r.w.Set(u"dpi_group1_value", 30000);
       },
       TaskId::kWriteDpiStages, {0, 0x03, 0, 0x01, 0x25, 0x24, 1, 0, 1, 0, 232, 0, 232, 0}, 32},
      {"colour CC BB AA", [](Ready& r) { r.w.Set(u"dpi_group0_rgb", 0xAABBCC); }, TaskId::kWriteDpiColours,
       {0, 0x04, 0, 0x01, 0x12, 0xCC, 0xBB, 0xAA}, 32},
      {"sensor", [](Ready& r) {
         // Liftoff 2 goes at byte 5 and the flag becomes the two bytes after it; bytes from 8 on
         // stay zero.
         r.w.Set(u"liftoff_height", 2);
         r.w.Set(u"sensor_flag", 28);
       }, TaskId::kWriteSensorParameters, {0, 0x06, 0, 0x01, 0x05, 2, 1, 1}, 8},
      {"power", [](Ready& r) {
         // The four values appear in this order at bytes 5 to 8: 36, 1, 0, 8.
         r.w.Set(u"sleep_light", 36);
         r.w.Set(u"move_wakeup", 1);
         r.w.Set(u"move_closelight", 0);
         r.w.Set(u"button_respondtime", 8);
       }, TaskId::kWritePowerParameters, {0, 0x07, 0, 0x01, 0x04, 36, 1, 0, 8}, 9},
      {"light mode 7 without parameters", [](Ready& r) {
         // Mode 7 sends a payload length of 0 at byte 4 and nothing more; the row's brightness,
         // speed and colour are not sent.
         r.Light(7);
         r.w.main->set_current_light_mode(7);
       }, TaskId::kWriteLightMode, {0, 0x05, 0, 0x01, 0x00}, 5},
      {"light mode 3", [](Ready& r) {
         // The Light row goes out as mode 3, then brightness 3 and speed 1 packed into one byte
         // (0x31), then colour 0x0000FF low byte first (FF 00 00).
         r.Light(3);
         r.w.main->set_current_light_mode(3);
       }, TaskId::kWriteLightMode, {0, 0x05, 0, 0x01, 0x05, 3, 0x31, 0xFF, 0, 0}, 10},
      {"keys", [](Ready& r) {
         // Each slot takes three bytes from byte 5, so slot 2's macro entry starts at byte 11 with
         // 0x90. Because the task carries no macro id, only the key table is sent, even with a
         // macro key present.
         r.Key(0, 2, 0xE1, 0);
         r.Key(1, 2, 0x04, 0x02);
         r.Key(2, 4, r.Macro(0, 3, Presses(2)));
         r.Key(9, 1, 2);
       }, TaskId::kWriteKeyFunctions,
       {0, 0x09, 0, 0x01, 0x0F, 0x70, 0x02, 0x00, 0x70, 0x02, 0x04, 0x90, 0x22, 0x03, 0x10, 0x08, 0,
        0x10, 0x10, 0, 0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       32},
  };
  for (const Case& c : cases) {
    Ready r;
    c.setup(r);
    r.w.main->RunTask(c.task);
    const std::vector<WrittenReport> sent = Sent(r.w);
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(Head(sent[0], c.head.size()), c.head) << c.name;
    // Starting at the later of zero_from and the head's end avoids checking head bytes a second
    // time.
    for (size_t i = std::max(c.zero_from, c.head.size()); i < 65; ++i) {
      if (i == 32) continue;  // the checksum
      EXPECT_EQ(sent[0].data[i], 0) << c.name << " byte " << i;
    }
    uint8_t sum = 0;
    // uint8_t arithmetic wraps, so the sum is taken modulo 256.
    for (size_t i = 5; i < 32; ++i) sum = static_cast<uint8_t>(sum + sent[0].data[i]);
    EXPECT_EQ(sent[0].data[32], sum) << c.name;
    EXPECT_FALSE(r.w.main->Logged("ListState 1 1 1")) << c.name << ": answered, no failure step";
  }
}

// The whole write reaches the emulated mouse. With a step of 50, 2000 becomes raw 40 on both axes
// of stage 1. Slot 3 with type 3 and value 2 ends up held as 80 CD 00.
TEST(WorkerWriteTest, TheMouseTakesTheValues) {
  Ready r;
  r.w.Set(u"report_rate", 0x04);
  r.w.Set(u"dpi_count", 3);
  r.w.Set(u"dpi_index", 1);
  r.w.Set(u"dpi_group1_value", 2000);
  r.Key(3, 3, 2);
  ASSERT_TRUE(r.w.main->RunTask(TaskId::kWriteAllSettings));
  const MouseState s = r.w.emu->State(r.w.wireless);
  EXPECT_EQ(s.report_rate, 0x04);
  EXPECT_EQ(s.dpi_count, 3);
  EXPECT_EQ(s.dpi_index, 1);
  EXPECT_EQ(s.dpi_x[1], 40);
  EXPECT_EQ(s.dpi_y[1], 40);
  EXPECT_EQ(s.keys[3], (std::array<uint8_t, 3>{0x80, 0xCD, 0x00}));
}

TEST(WorkerWriteTest, RepeatedWritesMergeAndSendTheLatestValues) {
  Ready r;
  r.w.Set(u"report_rate", 0x02);
  // false: the task was added. true on the next call: it replaced the queued task of the same
  // kind, so one report carrying 0x08 at byte 5 goes out.
  EXPECT_FALSE(r.w.main->QueueTask(TaskId::kWriteReportRate));
  r.w.Set(u"report_rate", 0x08);
  EXPECT_TRUE(r.w.main->QueueTask(TaskId::kWriteReportRate));  // takes the queued one's place
  EXPECT_EQ(r.w.main->tasks().Size(), 1u);
  r.w.main->RunTurn();
  const std::vector<WrittenReport> sent = Sent(r.w);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data[5], 0x08);
}

// A queued task keeps the profile that was current when it was queued. The first report comes from
// profile first (0x02), the second from profile second, whose row is written straight to the
// database as 8. Tasks for different profiles never merge.
TEST(WorkerWriteTest, QueuedWriteKeepsItsProfileAcrossASwitch) {
  Ready r;
  const int first = r.w.main->current_profile();
  const int second = first + 1;
  r.w.Set(u"report_rate", 0x02);
  r.w.db.SetConfigValue(second, u"report_rate", u"8");
  r.w.main->QueueTask(TaskId::kWriteReportRate);  // for the first profile
  r.w.main->set_current_profile(second);           // the user switches before it ran
  r.w.main->QueueTask(TaskId::kWriteReportRate);  // another profile: no merge
  EXPECT_EQ(r.w.main->tasks().Size(), 2u);
  r.w.main->RunTurn();
  r.w.main->RunTurn();
  const std::vector<WrittenReport> sent = Sent(r.w);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].data[5], 0x02);
  EXPECT_EQ(sent[1].data[5], 0x08);
}

// Byte 5 for the DPI stages is 2*16+3 with dpi_index 9 clamped to the last of 3 stages (index 2).
// sleep_light 100000 is cut to 255 and move_wakeup 7 to 1. A value put in task.values is sent in
// place of the stored one.
TEST(WorkerWriteTest, TaskValuesAreSentAsGivenAndClamped) {
  Ready r;
  r.w.Set(u"dpi_count", 3);
  r.w.Set(u"dpi_index", 9);         // beyond the stages: the last stage is sent
  r.w.Set(u"move_wakeup", 7);       // a flag: 1
  r.w.Set(u"sleep_light", 100000);  // a byte: 255
  r.w.main->RunTask(TaskId::kWriteDpiStages);
  r.w.main->RunTask(TaskId::kWritePowerParameters);
  DeviceTask rate = MakeTask(TaskId::kWriteReportRate);
  rate.values[u"report_rate"] = 0x04;  // what the caller stored, whatever the file says now
  r.w.Set(u"report_rate", 0x08);
  r.w.main->RunTask(rate);
  const std::vector<WrittenReport> sent = Sent(r.w);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].data[5], 2 * 16 + 3);
  EXPECT_EQ(sent[1].data[5], 255);
  EXPECT_EQ(sent[1].data[6], 1);
  EXPECT_EQ(sent[2].data[5], 0x04);
}

TEST(WorkerWriteTest, MergeRule) {
  // Every task is for model 1. A slot of 0 or more sets macro id 7, which turns the key task into
  // a macro upload.
  auto task = [](TaskId id, int profile, int slot = -1) {
    DeviceTask t = MakeTask(id);
    t.profile = profile;
    t.model = 1;
    t.key_slot = slot;
    t.macro_id = slot >= 0 ? 7 : 0;
    return t;
  };
  struct Case {
    const char* name;
    DeviceTask older, newer;
    bool merges;
  };
  const Case cases[] = {
      {"same write, same profile", task(TaskId::kWriteDpiStages, 1), task(TaskId::kWriteDpiStages, 1), true},
      {"same write, other profile", task(TaskId::kWriteDpiStages, 1), task(TaskId::kWriteDpiStages, 2), false},
      {"other writes", task(TaskId::kWriteDpiStages, 1), task(TaskId::kWriteDpiColours, 1), false},
      {"key table", task(TaskId::kWriteKeyFunctions, 1), task(TaskId::kWriteKeyFunctions, 1), true},
      {"macro upload", task(TaskId::kWriteKeyFunctions, 1, 2), task(TaskId::kWriteKeyFunctions, 1, 3), false},
      {"key table after an upload", task(TaskId::kWriteKeyFunctions, 1, 2), task(TaskId::kWriteKeyFunctions, 1), false},
      {"reads", task(TaskId::kReadAfterRemoval, 1), task(TaskId::kReadAfterRemoval, 1), false},
      {"resets", task(TaskId::kRestoreDpiDefaults, 1), task(TaskId::kRestoreDpiDefaults, 1), false},
      {"unknown ids", task(static_cast<TaskId>(15), 1), task(static_cast<TaskId>(15), 1), false},
  };
  // Push returns true when the newer task merged into the queued one, leaving one entry. Only the
  // same write for the same profile merges; uploads, reads, resets and unknown ids each keep their
  // own place.
  for (const Case& c : cases) {
    DeviceTaskQueue q;
    q.Push(c.older);
    EXPECT_EQ(q.Push(c.newer), c.merges) << c.name;
    EXPECT_EQ(q.Size(), c.merges ? 1u : 2u) << c.name;
  }
  // Merged values: the newer one wins a shared key, the older one's others stay.
  DeviceTaskQueue q;
  // Values merge key by key: sleep_light takes the newer 30, and move_wakeup 1, which only the
  // older task held, is kept.
  DeviceTask a = task(TaskId::kWritePowerParameters, 1);
  a.values = {{u"sleep_light", 6}, {u"move_wakeup", 1}};
  DeviceTask b = task(TaskId::kWritePowerParameters, 1);
  b.values = {{u"sleep_light", 30}};
  q.Push(a);
  q.Push(b);
  DeviceTask out;
  ASSERT_TRUE(q.TryPop(&out));
  EXPECT_EQ(out.values, (std::map<std::u16string, int>{{u"sleep_light", 30}, {u"move_wakeup", 1}}));
}

// A task's `done` hears its result once it has run; a write merged into a
// queued one is heard through the task that ran (with the queued one's).
TEST(WorkerWriteTest, DoneIsCalledForMergedWritesToo) {
  // One RunTurn runs the merged task once. Both done callbacks hear true, the queued task's first,
  // and only one report carrying 0x08 is written.
  Ready r;
  std::vector<std::pair<char, bool>> heard;
  DeviceTask first = MakeTask(TaskId::kWriteReportRate);
  first.values = {{u"report_rate", 0x02}};
  first.done = [&heard](bool ok) { heard.push_back({'a', ok}); };
  DeviceTask second = MakeTask(TaskId::kWriteReportRate);
  second.values = {{u"report_rate", 0x08}};
  second.done = [&heard](bool ok) { heard.push_back({'b', ok}); };
  r.w.main->Queue(first);
  EXPECT_TRUE(r.w.main->Queue(second));
  r.w.main->RunTurn();
  EXPECT_EQ(heard, (std::vector<std::pair<char, bool>>{{'a', true}, {'b', true}}));
  ASSERT_EQ(Sent(r.w).size(), 1u);
  EXPECT_EQ(Sent(r.w)[0].data[5], 0x08);
}

// The mouse holds 4 bytes per event. Six events fit in one packet and seven need two; bytes 3 and
// 4 of each packet differ as listed. The key table follows as the last report.
TEST(WorkerWriteTest, MacroUploadPackets) {
  struct Case {
    const char* name;
    int events;
    int trailing_delay;
    std::vector<std::pair<uint8_t, uint8_t>> packets;  // byte 3, byte 4
  };
  const Case cases[] = {
      {"6 events, one packet", 6, 0, {{0x01, 25}}},
      {"7 events, two packets", 7, 0, {{0x02, 27}, {0x12, 2}}},
      {"6 events ending with 500 ms", 6, 500, {{0x01, 25}}},
  };
  for (const Case& c : cases) {
    Ready r;
    // Macro with play type 1 and one play, assigned to slot 4 so the upload has a key to serve.
    const int id = r.Macro(1, 1, Presses(c.events, c.trailing_delay));
    r.Key(4, 4, id);
    ASSERT_TRUE(r.w.main->RunTask(KeyTask(4, id))) << c.name;
    const std::vector<WrittenReport> sent = Sent(r.w);
    ASSERT_EQ(sent.size(), c.packets.size() + 1) << c.name;
    for (size_t i = 0; i < c.packets.size(); ++i) {
      EXPECT_EQ(sent[i].data[1], 0x08) << c.name;
      EXPECT_EQ(sent[i].data[3], c.packets[i].first) << c.name;
      EXPECT_EQ(sent[i].data[4], c.packets[i].second) << c.name;
    }
    EXPECT_EQ(sent[0].data[5], 4) << c.name;  // the key slot leads the data
    // The trailing 500 ms delay shows as F4 01, low byte first, at data bytes 27 and 28. It adds
    // no packet, and the stored size stays 4 per press event.
    if (c.trailing_delay) {
      EXPECT_EQ(sent[0].data[5 + 22], 0xF4) << c.name;
      EXPECT_EQ(sent[0].data[5 + 23], 0x01) << c.name;
    }
    EXPECT_EQ(sent.back().data[1], 0x09) << c.name;
    // Slot 4's entry sits at 5+3*4 and starts with 0x90.
    EXPECT_EQ(sent.back().data[5 + 12], 0x90) << c.name;
    EXPECT_EQ(sent.back().data[5 + 13], 0x14) << c.name;
    // The mouse holds the macro, and the pending upload is done.
    EXPECT_EQ(r.w.emu->State(r.w.wireless).macros.at(4).size(), static_cast<size_t>(4 * c.events)) << c.name;
    r.w.emu->ClearWrites(r.w.wireless, Link::kReceiver);
    // After the upload, a plain key task sends only the key table: the upload is not repeated.
    ASSERT_TRUE(r.w.main->RunTask(TaskId::kWriteKeyFunctions));
    EXPECT_EQ(Commands(Sent(r.w)), std::vector<int>{0x09}) << c.name << ": uploaded once";
  }
}

TEST(WorkerWriteTest, OversizedMacroIsRefusedAndTheKeyKeepsItsFunction) {
  // A 102-event macro is refused and logged with slot, macro id and event count. Only the key
  // table is sent, and slot 2 keeps its 10 04 00 entry instead of a macro entry.
  Ready r;
  const int big = r.Macro(1, 1, Presses(102));
  r.Key(2, 4, big);
  EXPECT_TRUE(r.w.main->RunTask(KeyTask(2, big)));
  EXPECT_TRUE(r.w.main->Logged("MacroRefused 2 " + std::to_string(big) + " 102"));
  const std::vector<WrittenReport> sent = Sent(r.w);
  ASSERT_EQ(Commands(sent), std::vector<int>{0x09});
  EXPECT_EQ(Head(sent[0], 14), (std::vector<uint8_t>{0, 0x09, 0, 0x01, 0x0F, 0x10, 0x01, 0, 0x10, 0x02, 0,
                                                    0x10, 0x04, 0x00}));
  // 101 events still fit (15 packets).
  Ready ok;
  // 101 events need 15 packets plus the key table, 16 reports in all, and the mouse holds 404
  // bytes (4 per event).
  const int largest = ok.Macro(1, 1, Presses(101));
  ok.Key(2, 4, largest);
  EXPECT_TRUE(ok.w.main->RunTask(KeyTask(2, largest)));
  EXPECT_EQ(Sent(ok.w).size(), 16u);
  EXPECT_EQ(ok.w.emu->State(ok.w.wireless).macros.at(2).size(), 404u);
}

TEST(WorkerWriteTest, TwoMacroAssignmentsQueuedBackToBackUploadBoth) {
  Ready r;
  const int first = r.Macro(1, 1, Presses(2));
  const int second = r.Macro(1, 1, Presses(3));
  r.Key(2, 4, first);
  // Uploads for two different slots stay as two tasks, so both macros land: 2 and 3 events give 8
  // and 12 bytes.
  r.w.main->Queue(KeyTask(2, first));
  r.Key(3, 4, second);
  r.w.main->Queue(KeyTask(3, second));
  EXPECT_EQ(r.w.main->tasks().Size(), 2u);
  r.w.main->RunTurn();
  r.w.main->RunTurn();
  const MouseState s = r.w.emu->State(r.w.wireless);
  ASSERT_EQ(s.macros.count(2), 1u);
  ASSERT_EQ(s.macros.count(3), 1u);
  EXPECT_EQ(s.macros.at(2).size(), 4u * 2);
  EXPECT_EQ(s.macros.at(3).size(), 4u * 3);
}

TEST(WorkerWriteTest, WriteForAnotherModelIsNotSent) {
  Ready r;
  // A task for model 2 while model 1 is selected returns false, sends nothing and logs the refused
  // write.
  DeviceTask rate = MakeTask(TaskId::kWriteReportRate);
  rate.model = 2;  // queued while the other model was selected
  EXPECT_FALSE(r.w.main->RunTask(rate));
  EXPECT_TRUE(Sent(r.w).empty());
  EXPECT_TRUE(r.w.main->Logged("WrongModel write report rate"));
}

TEST(WorkerWriteTest, UnreadableSettingsSendNothing) {
  Ready r;
  DeviceTask rate = MakeTask(TaskId::kWriteReportRate);
  // No stored rows for profile 999: nothing goes out instead of zero values, and one kStoreFailed
  // problem names the database file.
  rate.profile = 999;  // no rows
  EXPECT_FALSE(r.w.main->RunTask(rate));
  EXPECT_TRUE(Sent(r.w).empty()) << "no zero values";
  ASSERT_EQ(r.w.main->write_problems().size(), 1u);
  EXPECT_EQ(r.w.main->write_problems()[0].kind, WriteProblemKind::kStoreFailed);
  EXPECT_EQ(r.w.main->write_problems()[0].file, r.w.db.path());
}

// A write the mouse did not take shows it as not reachable (never as online),
// keeps the change, and sends nothing more to it until it answers again; then
// the kept writes go first, in their order.
TEST(WorkerWriteTest, FailedWriteShowsTheMouseAwayAndKeepsTheChange) {
  Ready r;
  FaultPlan faults;
  faults.fail_writes = -1;
  r.w.emu->SetFaults(r.w.wireless, Link::kReceiver, faults);
  r.w.Set(u"report_rate", 0x02);
  EXPECT_FALSE(r.w.main->RunTask(TaskId::kWriteReportRate));
  // Exactly one report: the failed write is not retried. The failure step logs in this order, and
  // the change is counted as unsent for model 1.
  EXPECT_EQ(Sent(r.w).size(), 1u);  // no retry
  EXPECT_EQ(r.w.main->Log(), (std::vector<std::string>{"CloseSubWindows", "Title 50", "Tab 0", "HideDevicePages",
                                                       "ListState 1 1 0", "StopMacroRecording", "DeviceList shown",
                                                       "Unsent 1 1 kept"}));
  EXPECT_FALSE(r.w.main->attached());
  EXPECT_EQ(r.w.main->UnsentCount(1), 1);

  // A later change waits behind it without a report to the mouse.
  r.w.Set(u"liftoff_height", 2);
  // While writes are held, this change is queued behind the first one without touching the wire,
  // so the count becomes 2.
  EXPECT_FALSE(r.w.main->RunTask(TaskId::kWriteSensorParameters));
  EXPECT_EQ(Sent(r.w).size(), 1u);
  EXPECT_EQ(r.w.main->UnsentCount(1), 2);

  // The mouse answers again: both reach it, in order, before the read goes on.
  r.w.emu->SetFaults(r.w.wireless, Link::kReceiver, {});
  r.w.emu->ClearWrites(r.w.wireless, Link::kReceiver);
  r.w.main->ClearLog();
  // Once the mouse answers, the identity goes first, then the held writes in their order (0x02,
  // then 0x06), before the rest of the read.
  EXPECT_TRUE(r.w.main->ReadDeviceConfiguration());
  const std::vector<WrittenReport> sent = Sent(r.w);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].data[1], 0x10);  // the identity
  EXPECT_EQ(sent[1].data[1], 0x02);
  EXPECT_EQ(sent[2].data[1], 0x06);
  EXPECT_EQ(r.w.emu->State(r.w.wireless).report_rate, 0x02);
  EXPECT_EQ(r.w.emu->State(r.w.wireless).liftoff, 2);
  EXPECT_EQ(r.w.main->UnsentCount(1), 0);
  EXPECT_TRUE(r.w.main->attached());
  EXPECT_TRUE(r.w.main->Logged("ListState 1 1 1"));
  EXPECT_TRUE(r.w.main->Logged("Title 52"));
  EXPECT_TRUE(r.w.main->Logged("Unsent 1 0"));
}

TEST(WorkerWriteTest, FullWriteRunsEveryPartAndReportsTheFailedOnes) {
  Ready r;
  // With lighting off, the full write skips the light-mode report 0x05.
  r.w.main->lighting = false;
  // The mouse takes nothing but the DPI colours.
  FaultPlan faults;
  // The first two reports get no answer. All six parts still run, and the failed ones are named
  // together in one log line.
  faults.drop_answers = 2;  // the key table and the DPI stages
  r.w.emu->SetFaults(r.w.wireless, Link::kReceiver, faults);
  EXPECT_FALSE(r.w.main->RunTask(TaskId::kWriteAllSettings));
  EXPECT_EQ(Commands(Sent(r.w)), (std::vector<int>{0x09, 0x03, 0x04, 0x02, 0x06, 0x07}));
  EXPECT_TRUE(r.w.main->Logged("WriteFailed key functions, DPI stages"));
  // Every part sent after the failures reached the mouse.
  EXPECT_EQ(r.w.emu->State(r.w.wireless).report_rate, r.w.Get(u"report_rate"));
}

TEST(WorkerWriteTest, FullWriteOrder) {
  struct Case {
    bool lighting;
    std::vector<int> commands;
  };
  // Key table, then light mode when lighting is on, then DPI stages, colours, rate, sensor and
  // power. Light(0) gives the light write a row to send.
  const Case cases[] = {{true, {0x09, 0x05, 0x03, 0x04, 0x02, 0x06, 0x07}},
                        {false, {0x09, 0x03, 0x04, 0x02, 0x06, 0x07}}};
  for (const Case& c : cases) {
    Ready r;
    r.Light(0);
    r.w.main->lighting = c.lighting;
    r.w.main->RunTask(TaskId::kWriteAllSettings);
    EXPECT_EQ(Commands(Sent(r.w)), c.commands);
    EXPECT_TRUE(r.w.main->Logged("RefreshKeyPage"));
    EXPECT_TRUE(r.w.main->Logged("RefreshDpiPage"));
    EXPECT_EQ(r.w.main->Logged("RefreshLightPage"), c.lighting);
  }
}

TEST(WorkerWriteTest, LightingReset) {
  Ready r;
  r.Light(1);
  // The reset sends 0x0E with 01 01 at bytes 4 and 5, pauses at least 100 ms on the fake clock,
  // then sends 0x15. Mode 1 becomes active with brightness 0 and speed 1.
  const int64_t start = r.w.fake_clock.NowMs();
  r.w.main->RunTask(TaskId::kResetLighting);
  const std::vector<WrittenReport> sent = Sent(r.w);
  ASSERT_EQ(Commands(sent), (std::vector<int>{0x0E, 0x15}));
  EXPECT_EQ(Head(sent[0], 6), (std::vector<uint8_t>{0, 0x0E, 0, 0x01, 0x01, 0x01}));
  EXPECT_GE(sent[1].time_ms - sent[0].time_ms, 100);
  EXPECT_GE(r.w.fake_clock.NowMs() - start, 100);
  EXPECT_EQ(r.w.main->current_light_mode(), 1);
  EXPECT_EQ(r.w.db.GetActiveLightMode(r.profile()), 1);
  LightSetting row;
  ASSERT_TRUE(r.w.db.GetLight(r.profile(), 1, row));
  EXPECT_EQ(row.brightness, 0);
  EXPECT_EQ(row.speed, 1);
  EXPECT_TRUE(r.w.main->Logged("RefreshLightPage"));
}

TEST(WorkerWriteTest, RestoreDpiDefaults) {
  Ready r;
  // on_defaults is called with full false; here it stores a count of 2 and a first stage of 1200.
  // The task then sets dpi_index to 0, so byte 5 is 0*16+2 and byte 6 is 1200/50.
  r.w.main->on_defaults = [&r](bool full) {
    EXPECT_FALSE(full);
    r.w.Set(u"dpi_count", 2);
    r.w.Set(u"dpi_group0_value", 1200);
  };
  r.w.Set(u"dpi_index", 3);
  r.w.main->RunTask(TaskId::kRestoreDpiDefaults);
  EXPECT_EQ(r.w.Get(u"dpi_index"), 0);
  const std::vector<WrittenReport> sent = Sent(r.w);
  ASSERT_EQ(Commands(sent), (std::vector<int>{0x03, 0x04}));
  EXPECT_EQ(sent[0].data[5], 0x02);
  EXPECT_EQ(sent[0].data[6], 24);  // 1200 / 50
  EXPECT_TRUE(r.w.main->Logged("RefreshDpiPage"));
}

TEST(WorkerWriteTest, FactoryReset) {
  // A factory reset sends 0x0F, 0x0E and 0x15, applies full defaults four times, creates lights
  // for profiles 1 to 5, and leaves profile 1 current with no key rows and light mode 4. The
  // emulator counts one reset.
  Ready r;
  r.Key(1, 3, 2);
  r.w.main->RunTask(TaskId::kFactoryReset);
  const std::vector<WrittenReport> sent = Sent(r.w);
  ASSERT_EQ(Commands(sent), (std::vector<int>{0x0F, 0x0E, 0x15}));
  EXPECT_EQ(Head(sent[0], 6), (std::vector<uint8_t>{0, 0x0F, 0, 0x01, 0x01, 0xFF}));
  EXPECT_EQ(Head(sent[1], 6), (std::vector<uint8_t>{0, 0x0E, 0, 0x01, 0x04, 0x42}));
  EXPECT_EQ(r.w.main->CountOf("ApplyDeviceDefaults full"), 4);
  EXPECT_EQ(r.w.main->current_profile(), 1);
  for (int p = 1; p <= 5; ++p) EXPECT_TRUE(r.w.main->Logged("CreateDefaultLights " + std::to_string(p)));
  std::vector<KeyAssignment> keys;
  EXPECT_EQ(r.w.db.ListKeyAssignments(1, keys), 0);
  EXPECT_EQ(r.w.main->current_light_mode(), 4);
  EXPECT_EQ(r.w.emu->State(r.w.wireless).factory_resets, 1);
}

TEST(WorkerWriteTest, FirmwareUpgradeTaskConfirmsTheDialog) {
  // The upgrade task takes at least 200 ms on the fake clock. It confirms the dialog only when
  // dialog_waiting is set.
  for (bool dialog : {false, true}) {
    Ready r;
    r.w.main->dialog_waiting = dialog;
    const int64_t start = r.w.fake_clock.NowMs();
    r.w.main->RunTask(TaskId::kFirmwareUpgrade);
    EXPECT_GE(r.w.fake_clock.NowMs() - start, 200);
    EXPECT_TRUE(r.w.main->Logged("FirmwareUpgrade"));
    EXPECT_EQ(r.w.main->Logged("Confirm dialog"), dialog);
  }
}

TEST(WorkerWriteTest, UnknownTaskIdsDoNothing) {
  Ready r;
  // These ids match no task: none of them writes a report or a log line.
  for (int id : {0, 14, 15, 16, 19, 21, 22, 25, 28, -3, 1000}) r.w.main->RunTask(static_cast<TaskId>(id));
  EXPECT_TRUE(Sent(r.w).empty());
  EXPECT_TRUE(r.w.main->Log().empty());
}

// The receiver tells of a dropped link (C0 00) just as a write goes out to the
// mouse behind it: the write, which the mouse never got, is reported failed.
TEST(WorkerWriteTest, AWriteCutOffByALinkDropIsNotReportedDone) {
  Ready r;
  const uint8_t before = r.w.emu->State(r.w.wireless).report_rate;
  // The new rate always differs from the mouse's current one, so an unchanged state shows that the
  // write never arrived.
  r.w.Set(u"report_rate", before == 0x08 ? 0x04 : 0x08);
  r.w.emu->SetMouseOn(r.w.wireless, false);  // C0 00 first, then "not linked" answers
  EXPECT_FALSE(r.w.main->RunTask(TaskId::kWriteReportRate));
  EXPECT_EQ(r.w.emu->State(r.w.wireless).report_rate, before);
}

}  // namespace
}  // namespace rodent
