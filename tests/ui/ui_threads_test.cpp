// The worker thread sets controls and posts to windows while the UI thread
// runs; nothing may race (this program also runs under ThreadSanitizer).
#include <atomic>
#include <thread>

#include "ui/ui_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {
// Counts notifications like the view does: any thread, never blocking.
class CountingObserver : public WindowObserver {
 public:
  std::atomic<int> controls{0};
  std::atomic<int> windows{0};
  void WindowChanged(MWindow&) override { ++windows; }
  void ControlChanged(MControl&) override { ++controls; }
};
}  // namespace

TEST_F(UiTest, WorkerSettersRaceFreeWithUiReads) {
  RecordingDialog dlg;
  DPIControl* dpi = nullptr;
  DeviceCardList* devices = nullptr;
  EventList* records = nullptr;
  MComboBox* combo = nullptr;
  Open(dlg, [&](MDialog& d, Rect) {
    dpi = &d.CreateControlOf<DPIControl>(116, Rect{0, 0, 400, 60});
    devices = &d.CreateControlOf<DeviceCardList>(57, Rect{0, 60, 400, 200});
    records = &d.CreateControlOf<EventList>(166, Rect{0, 200, 400, 400});
    combo = &d.CreateControlOf<MComboBox>(120, Rect{0, 0, 10, 10});
  });
  auto observer = std::make_shared<CountingObserver>();
  dlg.SetObserver(observer);
  for (int i = 0; i < 6; ++i) dpi->AddItem(800 * (i + 1), 0);
  devices->AddDevice(u"M", 1001, u"");
  for (int i = 1; i <= 6; ++i) combo->AddItem(u"n", i);

  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i) {
      dpi->SetDPIValue(i % 6, 100 + i);
      dpi->SetSelectItem(i % 6);
      devices->SetDeviceState(1001, i % 2, i % 3);
      devices->SetDeviceBattery(1001, 0, i % 100);
      records->AddString(u"10 ms", 1, 10, i);
      if (records->GetItemCount() > 30) records->DeleteAllItems();
      combo->SelectData(1 + i % 6);
      dlg.FindControl(116)->SetVisible(i % 2 == 0);
    }
    stop = true;
  });
  int reads = 0;
  do {
    // What the view does while painting.
    for (auto& s : dpi->GetStages()) reads += s.dpi > 0;
    reads += devices->GetOnlineDevCount();
    reads += int(records->GetRecordItems().size());
    reads += int(combo->GetTitle().size());
    reads += dlg.FindControl(116)->IsShown();
    user.RunUntilIdle();
  } while (!stop);
  worker.join();
  EXPECT_GT(observer->controls.load(), 2000);
  EXPECT_EQ(dpi->GetDPIValue(1999 % 6), 100 + 1999);
  EXPECT_GT(reads, 0);  // the stages always have a DPI value to read
}

// The worker empties and refills lists while the user picks and edits lines
// in them: a pick or an edit of a line that has just gone must do nothing
// (no message, no read past the end), and every message that does arrive names
// a line that existed.  Texts are long enough to live on the heap, so a read of
// a removed line shows up under the sanitizers.
TEST_F(UiTest, UserPicksAndEditsWhileTheWorkerRefillsTheLists) {
  RecordingDialog dlg;
  MComboBox* combo = nullptr;
  EditableList* profiles = nullptr;
  EventList* records = nullptr;
  DPIControl* dpi = nullptr;
  Open(dlg, [&](MDialog& d, Rect) {
    combo = &d.CreateControlOf<MComboBox>(120, Rect{0, 0, 100, 30});
    profiles = &d.CreateControlOf<EditableList>(31, Rect{0, 40, 200, 200});
    records = &d.CreateControlOf<EventList>(166, Rect{200, 40, 400, 300});
    dpi = &d.CreateControlOf<DPIControl>(116, Rect{0, 300, 400, 360});
  });
  constexpr int kLines = 6;
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread worker([&] {
    for (int round = 0; !stop || round < 50; ++round) {
      combo->DeleteAllItems();
      profiles->DeleteAllItems();
      records->DeleteAllItems();
      dpi->DeleteAllItems();
      for (int i = 0; i < kLines; ++i) {
        combo->AddItem(u"Sleep after " + std::u16string(size_t(i + 1), u'5') + u" minutes", i);
        profiles->AddString(u"Tournament profile " + std::u16string(size_t(i + 1), u'x'), i);
        records->AddString(u"Delay of " + std::u16string(size_t(i + 1), u'9') + u" milliseconds", 1, i, i);
        dpi->AddItem(800 * (i + 1), 0);
        if (i % 2) records->SwapItem(0, i);
        if (i % 3 == 2) records->MoveTop(i);
      }
      records->DeleteItem(round % kLines);
      profiles->DeleteItem(round % kLines);
      // Quick empty-and-refill turns of the lists the user edits below.
      for (int k = 0; k < 10; ++k) {
        profiles->DeleteAllItems();
        records->DeleteAllItems();
        for (int i = 0; i < kLines; ++i) {
          profiles->AddString(u"Tournament profile " + std::u16string(size_t(i + 1), u'x'), i);
          records->AddString(u"Delay of " + std::u16string(size_t(i + 1), u'9') + u" milliseconds", 1, i, i);
        }
      }
      profiles->DeleteItem(round % kLines);
      records->DeleteItem(round % kLines);
      rounds = round + 1;
    }
  });
  int picks = 0;
  for (int i = 0; i < 4000; ++i) {
    const int line = i % kLines;
    picks += user.Select(dlg, 120, line);
    picks += user.Select(dlg, 31, line);
    picks += user.EditItem(dlg, 31, line, u"Renamed profile number " + std::u16string(size_t(line + 1), u'7'));
    picks += user.Select(dlg, 166, line);
    picks += user.EditItem(dlg, 166, line, u"Delay of 12345 milliseconds");
    picks += user.EditDpiStage(dlg, 116, line, u"1600");
    // The last lines come and go fastest: open and close editors on them.
    for (int k = 0; k < 50; ++k) {
      if (profiles->UserBeginEdit(kLines - 2)) picks += profiles->UserCommitEdit(u"x");
      if (records->UserBeginEdit(kLines - 2)) picks += records->UserCommitEdit();
    }
    // What the view reads while drawing.
    for (const auto& item : records->GetRecordItems()) picks += item.text.empty() ? 1 : 0;
    picks += int(combo->GetTitle().empty());
    if (i % 100 == 0) dlg.messages.clear();
  }
  stop = true;
  worker.join();
  user.RunUntilIdle();
  EXPECT_GT(picks, 0);  // some picks land between the worker's refills
  EXPECT_GE(rounds.load(), 50);
  for (const auto& m : dlg.messages) {
    ASSERT_LT(m.w, WParam(kLines)) << "control " << m.id << " kind " << m.kind;
  }
  // When the worker is done, the lists hold what it left and accept the user again.
  EXPECT_EQ(combo->GetCount(), kLines);
  EXPECT_EQ(records->GetItemCount(), kLines - 1);
  dlg.messages.clear();
  ASSERT_TRUE(user.Select(dlg, 120, kLines - 1));
  EXPECT_FALSE(user.Select(dlg, 120, kLines));
  ASSERT_TRUE(user.EditItem(dlg, 31, 0, u"Office"));
  EXPECT_FALSE(user.EditItem(dlg, 31, kLines - 1, u"gone"));
  EXPECT_EQ(dlg.messages, (std::vector<Received>{{120, msg::kClick, kLines - 1, 0},
                                                 {31, msg::kEditEntered, 0, 0},
                                                 {31, msg::kEditLeft, 0, 0}}));
}

TEST_F(UiTest, MessagePostedByAWorkerArrivesOnTheUiThread) {
  struct ThreadDialog : RecordingDialog {
    std::thread::id seen;
    LResult OnWindowMessage(unsigned message, WParam w, LParam l) override {
      if (message == 1694) seen = std::this_thread::get_id();
      return RecordingDialog::OnWindowMessage(message, w, l);
    }
  } dlg;
  Open(dlg, nullptr);
  std::thread worker([&] {
    for (int p = 0; p <= 100; p += 10) dlg.PostWindowMessage(1694, 0, p);
  });
  worker.join();
  EXPECT_TRUE(dlg.window_messages.empty());
  user.RunUntilIdle();
  ASSERT_EQ(dlg.window_messages.size(), 11u);
  EXPECT_EQ(dlg.window_messages.back().l, 100);
  EXPECT_EQ(dlg.seen, std::this_thread::get_id());
}

TEST_F(UiTest, WorkerEndsAModalRunWithDoOK) {
  RecordingDialog dlg;
  Open(dlg, nullptr, u"UpdateTipDlg");
  MProgress* bar = nullptr;
  bar = &dlg.CreateControlOf<MProgress>(32, Rect{20, 80, 371, 116});
  std::thread worker;
  backend.AnswerModal(u"UpdateTipDlg", [&](MDialog&) {
    worker = std::thread([&] {
      for (int p = 0; p <= 100; p += 5) bar->SetProgress(p);
      dlg.DoOK();
    });
  });
  EXPECT_EQ(dlg.ShowModal(1), 1);
  worker.join();
  EXPECT_EQ(bar->GetProgress(), 100);
}

TEST_F(UiTest, WorkerTimersAndTabSwitchesRunOnTheUiThread) {
  RecordingDialog dlg;
  MTabCtrl* tab = nullptr;
  Open(dlg, [&](MDialog& d, Rect) {
    tab = &d.CreateControlOf<MTabCtrl>(48, Rect{0, 0, 190, 400});
    tab->AddItem(u"Home", 1);
    tab->AddItem(u"Keys", 2);
  });
  std::thread worker([&] {
    tab->SetSelectItem(1);     // the worker switches to the device pages
    dlg.SetTimer(100, 2000);   // the DPI notice restarts its timer
    dlg.ShowWindow(sw::kHide);
  });
  worker.join();
  EXPECT_TRUE(dlg.messages.empty());  // posted, not run on the worker
  EXPECT_FALSE(dlg.IsVisible());
  user.RunUntilIdle();
  EXPECT_EQ(dlg.messages, (std::vector<Received>{{48, 2, 1, 0}}));
  user.AdvanceMs(2000);
  EXPECT_EQ(dlg.timers, std::vector<int>{100});
}

TEST_F(UiTest, PostsToAWindowBeingDestroyedAreDropped) {
  auto dlg = std::make_unique<RecordingDialog>();
  Open(*dlg, nullptr, u"CustomKeyDlg");
  std::atomic<bool> go{true};
  std::thread worker([&] {
    while (go) MWindow::PostToWindow(u"CustomKeyDlg", wm::kClose);
  });
  user.RunUntilIdle();
  dlg->DestroyWindow();
  dlg.reset();
  go = false;
  worker.join();
  user.RunUntilIdle();  // queued posts for the deleted window do nothing
  EXPECT_EQ(MWindow::FindWindow(u"CustomKeyDlg"), nullptr);
}
