// Dialogs, the modal run, window messages, timers and the headless user's
// actions as they arrive at OnMessage.
#include <thread>

#include "ui/ui_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {

// One control of each interactive kind, ids 10..25.
void BuildAll(MDialog& d, Rect) {
  d.CreateControlOf<MButton>(10, Rect{0, 0, 80, 30}, u"Button");
  d.CreateControlOf<CCheckButton>(11, Rect{0, 30, 80, 60}, u"Check");
  // The combo's items carry data 7 and 9. Selecting by data 7 therefore picks the first item and
  // reports 0, while picking index 1 reports 1.
  auto* combo = &d.CreateControlOf<MComboBox>(12, Rect{0, 60, 80, 90});
  combo->AddItem(u"a", 7);
  combo->AddItem(u"b", 9);
  d.CreateControlOf<MEdit>(13, Rect{0, 90, 80, 120});
  auto* slider = &d.CreateControlOf<LightSlider>(14, Rect{0, 120, 80, 150});
  // The drag case moves to positions 1 and 2, both under this maximum of 4.
  slider->SetMaxValue(4);
  auto* dpi = &d.CreateControlOf<DPIControl>(15, Rect{0, 150, 300, 200});
  // Two stages exist, so selecting stage 1 and typing into stage 1 address a real stage.
  dpi->AddItem(800, 0x0009F1);
  dpi->AddItem(1600, 0xEF6B00);
  d.CreateControlOf<MPalette>(16, Rect{0, 200, 100, 300});
  auto* macros = &d.CreateControlOf<MacroList>(17, Rect{100, 0, 200, 100});
  macros->AddString(u"Macro 1", 1);
  // Two tabs exist, so selecting index 1 in the tab case is in range.
  auto* tab = &d.CreateControlOf<MTabCtrl>(18, Rect{200, 0, 390, 300});
  tab->AddItem(u"Home", 1);
  tab->AddItem(u"Keys", 2);
  d.CreateControlOf<NumberEdit>(19, Rect{300, 0, 380, 30});
}

}  // namespace

// Each case clears the record, runs one headless action and compares the whole sequence of
// Received entries. The first field is the control id and the second the kind. In these cases the
// third field holds the picked index, check state, slider position, stage or colour.
TEST_F(UiTest, HeadlessActionsArriveWithTheViewsIdsAndKinds) {
  RecordingDialog dlg;
  Open(dlg, BuildAll);
  struct Case {
    const char* what;
    std::function<bool()> act;
    std::vector<Received> expected;
  };
  const std::vector<Case> cases = {
      {"button click", [&] { return user.Click(dlg, 10); }, {{10, 2, 0, 0}}},
      {"check box click", [&] { return user.Click(dlg, 11); }, {{11, 2, 1, 0}}},
      {"combo pick", [&] { return user.Select(dlg, 12, 1); }, {{12, 2, 1, 0}}},
      {"combo pick by data", [&] { return user.SelectData(dlg, 12, 7); }, {{12, 2, 0, 0}}},
      {"edit typed and left", [&] { return user.TypeAndLeave(dlg, 13, u"12"); }, {{13, 30, 0, 0}, {13, 26, 0, 0}, {13, 29, 0, 0}}},
      {"edit enter", [&] { return user.PressEnter(dlg, 13); }, {{13, 2, 0, 0}}},
      {"slider drag and release", [&] { return user.DragSlider(dlg, 14, {1, 2}); }, {{14, 8, 1, 0}, {14, 8, 2, 0}, {14, 2, 2, 0}}},
      {"DPI stage selected", [&] { return user.Select(dlg, 15, 1); }, {{15, 30, 1, 0}}},
      {"DPI colour square", [&] { return user.ClickDpiColor(dlg, 15, 0); }, {{15, 9, 0, 0}}},
      {"DPI value typed on the selected stage", [&] { return user.EditDpiStage(dlg, 15, 1, u"1234"); }, {{15, 29, 1, 0}}},
      {"palette pick", [&] { return user.PickColor(dlg, 16, 0x00FF00); }, {{16, 27, 0x00FF00, 0}, {16, 2, 0x00FF00, 0}}},
      {"list line", [&] { return user.Select(dlg, 17, 0); }, {{17, 2, 0, 0}}},
      {"list in-place edit", [&] { return user.EditItem(dlg, 17, 0, u"x"); }, {{17, 30, 0, 0}, {17, 29, 0, 0}}},
      {"tab click", [&] { return user.Select(dlg, 18, 1); }, {{18, 2, 1, 0}}},
  };
  // Clearing before each action keeps one case's messages out of the next. Streaming c.what names
  // the failing case.
  for (const Case& c : cases) {
    dlg.messages.clear();
    // Every action here targets a visible, enabled, interactive control, so each is expected to
    // report that it reached one.
    EXPECT_TRUE(c.act()) << c.what;
    EXPECT_EQ(dlg.messages, c.expected) << c.what;
  }
}

// Ids 1, 2 and 3 share a rectangle, so a click by id must be refused by each control's own state,
// not missed by position.
TEST_F(UiTest, HiddenDisabledOrStaticControlsTakeNoInput) {
  RecordingDialog dlg;
  MTabLayout* page = nullptr;
  Open(dlg, [&](MDialog& d, Rect) {
    d.CreateControlOf<MButton>(1, Rect{0, 0, 10, 10});
    d.CreateControlOf<MButton>(2, Rect{0, 0, 10, 10});
    // Button 3 is built with a true flag. Like the hidden 1 and the disabled 2, it must refuse a
    // click.
    d.CreateControlOf<MButton>(3, Rect{0, 0, 10, 10}, {}, true);
    page = &d.CreateControlOf<MTabLayout>(4, Rect{50, 50, 200, 200});
    // Button 5's rectangle is relative to the page, whose origin is at 50,50.
    page->CreateControlOf<MButton>(5, Rect{10, 10, 20, 20});
    d.CreateControlOf<MText>(6, Rect{0, 0, 10, 10});
  });
  dlg.FindControl(1)->SetVisible(false);
  dlg.FindControl(2)->SetEnabled(false);
  // Hiding the page hides its child 5 as well, so clicking 5 fails until the page is shown again.
  page->SetVisible(false);
  // Id 99 names no control. No refused click may record anything.
  for (int id : {1, 2, 3, 5, 6, 99}) EXPECT_FALSE(user.Click(dlg, id)) << id;
  EXPECT_TRUE(dlg.messages.empty());
  page->SetVisible(true);
  EXPECT_TRUE(user.Click(dlg, 5));
  // The page origin (50,50) plus the child's (10,10) gives the client rectangle {60,60,70,70}.
  EXPECT_EQ(dlg.FindControl(5)->GetClientRect(), (Rect{60, 60, 70, 70}));
}

TEST_F(UiTest, ShowModalReturnsTheEndingValueAndDestroysTheWindow) {
  struct Case {
    int clicked;
    int expected;
  };
  // Button 33 ends the dialog through DoOK, expected to return 1. Button 34 ends it through
  // DoCancel, expected to return 2.
  for (Case c : {Case{33, 1}, Case{34, 2}}) {
    RecordingDialog dlg;
    // Only clicks are handled (return 1). Every other kind returns 0.
    dlg.on_message = [&dlg](int id, int kind, WParam, LParam) {
      if (kind != msg::kClick) return 0;
      if (id == 33) dlg.DoOK();
      if (id == 34) dlg.DoCancel();
      return 1;
    };
    Open(dlg, [](MDialog& d, Rect) {
      d.CreateControlOf<MButton>(33, Rect{0, 0, 10, 10});
      d.CreateControlOf<MButton>(34, Rect{20, 0, 30, 10});
    }, u"MessageBox");
    // The window is titled MessageBox, so the modal run is ended by the scripted answer. kYes is
    // expected to yield 1 and kNo 2, the same values DoOK and DoCancel give.
    backend.AnswerMessageBox(c.clicked == 33 ? Answer::kYes : Answer::kNo);
    EXPECT_EQ(dlg.ShowModal(1), c.expected);
    EXPECT_FALSE(dlg.IsWindow());
    EXPECT_EQ(dlg.destroyed, 1);
  }
  // Each scripted answer must have been consumed by a modal run.
  EXPECT_TRUE(backend.Unanswered().empty());
}

TEST_F(UiTest, ModalAnswersMatchByTitleAndUnansweredRunsEndWithZero) {
  // With a 50 ms idle timeout, a modal run with no matching answer ends instead of waiting.
  backend.loop().SetIdleTimeoutMs(50);
  backend.AnswerModalResult(u"PaletteDlg", 0x00FF00);
  RecordingDialog other;
  Open(other, nullptr, u"RecordEditDlg");
  EXPECT_EQ(other.ShowModal(5), 0);  // the palette answer is not used for another title
  // A run left without an answer is logged under its title with a "modal:" prefix.
  EXPECT_EQ(backend.Unanswered(), std::vector<std::u16string>{u"modal:RecordEditDlg"});
  RecordingDialog palette;
  Open(palette, nullptr, u"PaletteDlg");
  EXPECT_EQ(palette.ShowModal(5), 0x00FF00);
  // Every modal run is logged by title in order, answered or not.
  EXPECT_EQ(backend.ModalLog(), (std::vector<std::u16string>{u"RecordEditDlg", u"PaletteDlg"}));
}

TEST_F(UiTest, CloseMessageEndsModalRunWithItsValue) {
  RecordingDialog box;
  Open(box, nullptr, u"MessageBox");
  // The callback runs inside the modal run. Posting a close with 2 to the window's title ends that
  // run with 2.
  backend.AnswerModal(u"MessageBox", [](MDialog&) { MWindow::PostToWindow(u"MessageBox", wm::kClose, 2); });
  EXPECT_EQ(box.ShowModal(1), 2);
}

TEST_F(UiTest, CloseMessageHidesAWindowThatIsNotModal) {
  RecordingDialog dlg;
  Open(dlg, nullptr, u"WaitDlg");
  EXPECT_TRUE(MWindow::PostToWindow(u"WaitDlg", wm::kClose));
  // Windows are found by title, so an unknown title makes the post fail.
  EXPECT_FALSE(MWindow::PostToWindow(u"NoSuchWindow", wm::kClose));
  // The posted close is handled only once the loop runs. A non-modal window then stays alive but
  // hidden.
  user.RunUntilIdle();
  EXPECT_TRUE(dlg.IsWindow());
  EXPECT_FALSE(dlg.IsVisible());
}

TEST_F(UiTest, PostedMessagesArriveInOrderAndNotAfterDestruction) {
  RecordingDialog dlg;
  Open(dlg, nullptr);
  dlg.PostWindowMessage(1692, 1, 1);
  dlg.PostWindowMessage(1694, 0, 55);
  EXPECT_TRUE(dlg.window_messages.empty());  // nothing runs until the loop does
  user.RunUntilIdle();
  // A window message is recorded as its number, kind 0, then w and l, in the order posted.
  EXPECT_EQ(dlg.window_messages, (std::vector<Received>{{1692, 0, 1, 1}, {1694, 0, 0, 55}}));
  dlg.PostWindowMessage(2022);
  // Destroying the window drops the still-queued 2022, so the count stays at 2 and later posts
  // fail.
  dlg.DestroyWindow();
  user.RunUntilIdle();
  EXPECT_EQ(dlg.window_messages.size(), 2u);
  EXPECT_FALSE(dlg.PostWindowMessage(2022));
}

TEST_F(UiTest, TimersFireOnTheFakeClockUntilKilled) {
  RecordingDialog dlg;
  Open(dlg, nullptr);
  // Trace: the timer is set at 0 for 2000, and nothing fires by 1500. Restarting at 1500 moves the
  // deadline to 3500, so nothing fires by 3000. One tick comes at 3500, and two more at 5500 and
  // 7500 make three.
  dlg.SetTimer(200, 2000);
  user.AdvanceMs(1500);
  EXPECT_TRUE(dlg.timers.empty());
  dlg.SetTimer(200, 2000);  // restarting moves the deadline
  user.AdvanceMs(1500);
  EXPECT_TRUE(dlg.timers.empty());
  user.AdvanceMs(500);
  EXPECT_EQ(dlg.timers, std::vector<int>{200});
  user.AdvanceMs(4000);
  EXPECT_EQ(dlg.timers.size(), 3u);
  // After KillTimer no tick arrives, however far the clock moves.
  dlg.KillTimer(200);
  user.AdvanceMs(10000);
  EXPECT_EQ(dlg.timers.size(), 3u);
}

TEST_F(UiTest, AnimationTimerTicksRegisteredControls) {
  RecordingDialog dlg;
  BusyBar* bar = nullptr;
  Open(dlg, [&](MDialog& d, Rect) {
    bar = &d.CreateControlOf<BusyBar>(33, Rect{10, 130, 480, 150});
    // AddMTimer registers the bar with the dialog's animation timer, not with its ordinary timers.
    bar->AddMTimer();
  });
  bar->SetRun(1, 5);
  dlg.SetMTimer(10);
  // Three 10 ms ticks at 5 per tick give phase 15.
  user.AdvanceMs(30);
  EXPECT_EQ(bar->GetPhase(), 15);
  EXPECT_TRUE(dlg.timers.empty());  // the animation timer is not the dialog's
}

// An idle window must not wake: the animation timer runs only while a
// registered control animates, and starts again when one does.
TEST_F(UiTest, AnimationTimerRunsOnlyWhileAControlAnimates) {
  RecordingDialog dlg;
  BusyBar* bar = nullptr;
  Open(dlg, [&](MDialog& d, Rect) {
    bar = &d.CreateControlOf<BusyBar>(33, Rect{10, 130, 480, 150});
    bar->AddMTimer();
  });
  dlg.SetMTimer(10);
  EXPECT_FALSE(dlg.AnimationTimerRunning());  // registered but not running
  bar->SetRun(1, 5);
  EXPECT_TRUE(dlg.AnimationTimerRunning());
  user.AdvanceMs(20);
  EXPECT_EQ(bar->GetPhase(), 10);
  // Once the only registered control stops animating, the next tick lets the timer stop.
  bar->SetRun(0);
  user.AdvanceMs(10);
  EXPECT_FALSE(dlg.AnimationTimerRunning());
  std::thread([&] { bar->SetRun(1, 5); }).join();  // started from a worker
  // Advancing by zero lets the loop take the worker's request without moving the clock.
  user.AdvanceMs(0);
  EXPECT_TRUE(dlg.AnimationTimerRunning());
  // Unregistering the animating control stops the timer even though the bar still runs.
  bar->RemoveMTimer();
  EXPECT_FALSE(dlg.AnimationTimerRunning());
}

TEST_F(UiTest, MaximiseAndRestoreRelayOut) {
  backend.SetWorkArea(Rect{0, 0, 1600, 900});
  RecordingDialog dlg;
  Open(dlg, nullptr);
  const int before = dlg.ui_size_calls;
  // The first OnMaximize zooms to the 1600x900 work area. The second restores the earlier window
  // rectangle. Each toggle lays the dialog out once.
  dlg.OnMaximize();
  EXPECT_TRUE(dlg.IsZoomed());
  EXPECT_EQ(dlg.GetClientRect(), (Rect{0, 0, 1600, 900}));
  dlg.OnMaximize();
  EXPECT_FALSE(dlg.IsZoomed());
  EXPECT_EQ(dlg.GetWindowRect(), (Rect{100, 100, 600, 500}));
  EXPECT_EQ(dlg.ui_size_calls, before + 2);
}

// A window larger than the desktop (less its panels) is drawn smaller as a
// whole; its controls keep their client coordinates.
TEST_F(UiTest, AWindowLargerThanTheWorkAreaIsDrawnSmallerToFit) {
  // The scale is the smaller of work width / 1300 and work height / 788, capped at 1 and floored
  // at kMinViewScale. On the laptop case the height is 768 - 32 = 736, giving 736/788 ≈ 0.934,
  // while the width ratio exceeds 1. At 600x380, 600/1300 ≈ 0.46 falls to the floor.
  const struct {
    Rect work_area;
    float scale;
  } cases[] = {
      {{0, 0, 1920, 1040}, 1.0f},                  // fits: drawn as it is
      {{0, 0, 1300, 788}, 1.0f},                   // just fits
      {{0, 32, 1366, 768}, 736.0f / 788.0f},       // a 1366x768 laptop with a 32-pixel panel
      {{0, 0, 1280, 1024}, 1280.0f / 1300.0f},     // too narrow
      {{0, 0, 651, 400}, 651.0f / 1300.0f},        // where rounding the drawn size back is off by one
      {{0, 0, 600, 380}, kMinViewScale},           // never smaller than legible
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.work_area.Width() << "x" << c.work_area.Height());
    // FitScale is checked on its own before the window is expected to use the same value.
    EXPECT_FLOAT_EQ(FitScale(1300, 788, c.work_area), c.scale);
    backend.SetWorkArea(c.work_area);
    RecordingDialog dlg;
    dlg.build = BuildAll;
    ASSERT_TRUE(dlg.Create(nullptr, u"Big", ws::kPopup | ws::kVisible, 0, Rect{0, 0, 1300, 788}));
    dlg.CenterWindow();
    EXPECT_FLOAT_EQ(dlg.GetViewScale(), c.scale);
    EXPECT_EQ(dlg.GetClientRect(), (Rect{0, 0, 1300, 788}));
    const Rect screen = dlg.GetScreenRect();
    // At the floor the window may overflow the work area, so containment is checked only above it.
    if (c.scale > kMinViewScale) {
      // Wholly inside the work area, and filling it in the tighter direction.
      EXPECT_GE(screen.left, c.work_area.left);
      EXPECT_GE(screen.top, c.work_area.top);
      EXPECT_LE(screen.right, c.work_area.right);
      EXPECT_LE(screen.bottom, c.work_area.bottom);
      // Rounding the drawn size can leave it one pixel short, hence the -1. At scale 1 the window
      // may be smaller than the area in both directions.
      EXPECT_TRUE(screen.Width() >= c.work_area.Width() - 1 || screen.Height() >= c.work_area.Height() - 1 ||
                  c.scale == 1.0f);
    }
    // Screen points of controls follow the scale.
    const Point p = dlg.ClientToScreen(Point{1000, 700});
    // A tolerance of one pixel allows for rounding client points to the screen.
    EXPECT_NEAR(p.x - screen.left, 1000 * c.scale, 1);
    EXPECT_NEAR(p.y - screen.top, 700 * c.scale, 1);
    // Moving it on the screen keeps its size and lays nothing out.
    const int layouts = dlg.ui_size_calls;
    // Shifting by 7,3 keeps the screen size, so the client rectangle is unchanged and no layout
    // runs.
    dlg.ViewMoved(Rect{screen.left + 7, screen.top + 3, screen.right + 7, screen.bottom + 3});
    EXPECT_EQ(dlg.GetClientRect(), (Rect{0, 0, 1300, 788}));
    EXPECT_EQ(dlg.ui_size_calls, layouts);
    dlg.DestroyWindow();
  }
}

TEST_F(UiTest, AScaledWindowMaximisesToTheWorkAreaAndFollowsResizes) {
  // The height is 736, so the scale here is about 736/788.
  const Rect area{0, 32, 1366, 768};
  backend.SetWorkArea(area);
  RecordingDialog dlg;
  ASSERT_TRUE(dlg.Create(nullptr, u"Big", ws::kPopup | ws::kVisible, 0, Rect{0, 0, 1300, 788}));
  const float scale = dlg.GetViewScale();
  ASSERT_LT(scale, 1.0f);
  dlg.OnMaximize();
  // On the screen it covers the work area; in client units it is larger, so
  // the layout has more room, not larger controls.
  const Rect screen = dlg.GetScreenRect();
  EXPECT_NEAR(screen.Width(), area.Width(), 1);
  EXPECT_NEAR(screen.Height(), area.Height(), 1);
  EXPECT_EQ(screen.left, area.left);
  EXPECT_EQ(screen.top, area.top);
  // 736 screen pixels divided by 736/788 give back 788 client units. The width becomes 1366 /
  // scale, about 1462.
  EXPECT_NEAR(dlg.GetClientRect().Height(), 788, 1);
  EXPECT_NEAR(dlg.GetClientRect().Width(), 1366 / scale, 1);
  // Restoring returns to the original 1300x788 client rectangle.
  dlg.OnMaximize();
  EXPECT_EQ(dlg.GetClientRect(), (Rect{0, 0, 1300, 788}));
  // The window manager resized it: laid out again for the new size.
  const int before = dlg.ui_size_calls;
  const Rect at = dlg.GetScreenRect();
  // A 1000-pixel-wide screen rectangle becomes about 1000 / scale (≈1071) client units, with one
  // layout.
  dlg.ViewMoved(Rect{at.left, at.top, at.left + 1000, at.top + 600});
  EXPECT_EQ(dlg.ui_size_calls, before + 1);
  EXPECT_NEAR(dlg.GetClientRect().Width(), 1000 / scale, 1);
  EXPECT_NEAR(dlg.GetScreenRect().Width(), 1000, 1);
  // A move alone lays nothing out.
  dlg.ViewMoved(Rect{at.left + 5, at.top, at.left + 5 + dlg.GetScreenRect().Width(), at.top + dlg.GetScreenRect().Height()});
  EXPECT_EQ(dlg.ui_size_calls, before + 1);
}

TEST_F(UiTest, ActivationChangesReachOnNcActivate) {
  RecordingDialog dlg;
  Open(dlg, nullptr, u"ProfileDlg");
  user.Activate(dlg);
  user.Deactivate(dlg);
  user.Deactivate(dlg);  // no change, no call
  // NcActivate is reached only on a change of state, so the repeated Deactivate adds nothing.
  EXPECT_EQ(dlg.activations, (std::vector<bool>{true, false}));
}

TEST_F(UiTest, PopupMenuChoicePostsTheIdToTheParent) {
  RecordingDialog dlg;
  Open(dlg, nullptr);
  // Round one gets 105 and round two gets 0. Round three has no answer and is logged as an
  // unanswered "menu".
  backend.AnswerMenu(105);
  backend.AnswerMenu(0);
  // One MenuWnd is created, filled and shown again in each round.
  MenuWnd menu(&dlg);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(menu.Create(&dlg, Point{10, 20}, 1710, 170));
    menu.AddMenu(u"Left click", 105);
    menu.AddMenu(u"Delay", 103);
    ASSERT_TRUE(menu.Show());
    user.RunUntilIdle();
  }
  // Create's 1710 and 170 become the posted message and its w. The chosen id 105 arrives as l.
  EXPECT_EQ(dlg.window_messages, (std::vector<Received>{{1710, 0, 170, 105}}));  // the dismissed ones send nothing
  ASSERT_EQ(backend.MenuLog().size(), 3u);
  EXPECT_EQ(backend.MenuLog()[0].items.size(), 2u);
  EXPECT_EQ(backend.Unanswered(), std::vector<std::u16string>{u"menu"});
}

TEST_F(UiTest, FileDialogsAnswerFromTheScript) {
  backend.AnswerOpenFile(u"/tmp/My Setup.xml");
  // An empty answer stands for a cancelled save and comes back as an empty string.
  backend.AnswerSaveFile(u"");
  const FileFilter filter{u"Profile (*.xml)", u"*.xml"};
  const std::u16string opened = CurrentFileDialogs().OpenFile(nullptr, u"", filter);
  EXPECT_EQ(opened, u"/tmp/My Setup.xml");
  // FileTitleOf keeps the final path component, spaces included.
  EXPECT_EQ(FileTitleOf(opened), u"My Setup.xml");
  EXPECT_EQ(CurrentFileDialogs().SaveFile(nullptr, u"", filter, u"x.xml"), u"");
  // The second open has no scripted answer. It returns empty and is logged as "open-file".
  EXPECT_EQ(CurrentFileDialogs().OpenFile(nullptr, u"", filter), u"");
  EXPECT_EQ(backend.Unanswered(), std::vector<std::u16string>{u"open-file"});
}

TEST_F(UiTest, KeysReachOnlyTheRegisteredWindow) {
  RecordingDialog main_dlg, edit_dlg;
  Open(main_dlg, nullptr, u"Main");
  Open(edit_dlg, nullptr, u"RecordEditDlg");
  EXPECT_FALSE(user.PressKey(0x41));  // nobody registered
  ASSERT_TRUE(RegisterRawKeyboard(&main_dlg));
  EXPECT_TRUE(user.PressKey(0x41));
  ASSERT_TRUE(RegisterRawKeyboard(&edit_dlg));  // the later registration wins
  // The release reaches only edit_dlg, the latest registration.
  EXPECT_TRUE(user.ReleaseKey(0xA1));
  ASSERT_EQ(main_dlg.window_messages.size(), 1u);
  ASSERT_EQ(edit_dlg.window_messages.size(), 1u);
  EXPECT_EQ(main_dlg.window_messages[0].id, int(wm::kInput));
  // The handle is valid only during the delivery.
  EXPECT_FALSE(GetRawKeyEvent(edit_dlg.window_messages[0].l, nullptr));
  // Destroying the registered window clears the target. The earlier registration of main_dlg is
  // not restored.
  edit_dlg.DestroyWindow();
  EXPECT_FALSE(user.PressKey(0x41));
  EXPECT_EQ(RawKeyboardTarget(), nullptr);
}

namespace {
// The dialog decodes each input message inside its own delivery, where the handle is valid, then
// passes it on to MDialog.
class KeyDialog : public MDialog {
 public:
  std::vector<RawKeyEvent> keys;
  LResult OnWindowMessage(unsigned message, WParam w, LParam l) override {
    RawKeyEvent e;
    if (message == wm::kInput && GetRawKeyEvent(l, &e)) keys.push_back(e);
    return MDialog::OnWindowMessage(message, w, l);
  }
};
class FakeTranslator : public KeyTranslator {
 public:
  // Native 62 maps to 161 and native 50 to 160, each way. Every other code maps to 0, and the
  // second argument is ignored.
  int NativeToVk(uint32_t code, uint32_t) override { return code == 62 ? 161 : code == 50 ? 160 : 0; }
  uint32_t VkToNative(int vk) override { return vk == 161 ? 62 : vk == 160 ? 50 : 0; }
};
}  // namespace

TEST_F(UiTest, KeyEventsCarryVirtualKeyNativeCodeAndDirection) {
  FakeTranslator translator;
  // The translator stays installed across both deliveries and is cleared before the checks, so
  // later tests run without it.
  SetKeyTranslator(&translator);
  KeyDialog dlg;
  ASSERT_TRUE(dlg.Create(nullptr, u"K", ws::kVisible, 0, Rect{0, 0, 10, 10}));
  RegisterRawKeyboard(&dlg);
  // Given VK 161, the translator supplies native code 62, as a press.
  user.PressKey(161);                        // the headless user gives the VK
  RawKeyEvent native;
  native.native_code = 50;                   // the view gives the native code
  native.released = true;
  // Given native code 50, the translator supplies VK 160, marked released.
  DeliverRawKey(native);
  SetKeyTranslator(nullptr);
  ASSERT_EQ(dlg.keys.size(), 2u);
  EXPECT_EQ(dlg.keys[0].vk, 161);
  EXPECT_EQ(dlg.keys[0].native_code, 62u);
  EXPECT_FALSE(dlg.keys[0].released);
  EXPECT_EQ(dlg.keys[1].vk, 160);
  EXPECT_TRUE(dlg.keys[1].released);
}

TEST_F(UiTest, FocusMovesBetweenEditsWithLeaveAndEnterKinds) {
  RecordingDialog dlg;
  Open(dlg, [](MDialog& d, Rect) {
    d.CreateControlOf<MEdit>(93, Rect{0, 0, 50, 20});
    d.CreateControlOf<NumberEdit>(139, Rect{0, 30, 50, 50});
  });
  dlg.FindControl(93)->SetFocus();
  user.Focus(dlg, 139);
  dlg.KillFocus();
  // In the expected sequence each edit records 30 when it gains focus and 29 when it loses it.
  // Moving to 139 gives 93's 29 before 139's 30.
  EXPECT_EQ(dlg.messages, (std::vector<Received>{{93, 30, 0, 0}, {93, 29, 0, 0}, {139, 30, 0, 0}, {139, 29, 0, 0}}));
}

TEST_F(UiTest, TrayIconClicksArriveAsCallbackMessages) {
  RecordingDialog dlg;
  Open(dlg, nullptr);
  std::unique_ptr<TrayIcon> tray = CurrentUiBackend()->CreateTrayIcon();
  auto* headless = static_cast<HeadlessTrayIcon*>(tray.get());
  // Before Show the icon takes no clicks.
  EXPECT_FALSE(headless->Click(wm::kLButtonDown));
  // Clicks are posted to dlg as message 1690, with w 109 and l the mouse message.
  ASSERT_TRUE(tray->Show(&dlg, 109, 1690, u"icon.ico", u"Rodent"));
  EXPECT_TRUE(headless->Click(wm::kRButtonUp));
  tray->Remove();
  // After Remove the icon takes no clicks, but the earlier click is still queued.
  EXPECT_FALSE(headless->Click(wm::kLButtonDown));
  user.RunUntilIdle();
  EXPECT_EQ(dlg.window_messages, (std::vector<Received>{{1690, 0, 109, LParam(wm::kRButtonUp)}}));
  // Remove hides the icon but it stays listed until the object is destroyed.
  EXPECT_EQ(backend.TrayIcons().size(), 1u);
  tray.reset();
  EXPECT_TRUE(backend.TrayIcons().empty());
}
