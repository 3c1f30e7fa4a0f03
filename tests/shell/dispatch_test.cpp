// The control-event routing of the main window, alone and in the running window.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "common/texts.h"
#include "device/device_worker.h"
#include "pages/dpi_notice_dlg.h"
#include "pages/device_page.h"
#include "pages/dpi_page.h"
#include "pages/home_page.h"
#include "pages/key_page.h"
#include "pages/macro_page.h"
#include "pages/settings_page.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"

using namespace rodent;
using rodent::test::Id;
using rodent::test::ShellFixture;

// Who answers each kind of event: the page that made the control, filtered by
// the routing it was added with. The ids are the specified numbers on purpose:
// the table also checks that the pages' id names carry them.
TEST_F(ShellFixture, EachEventReachesTheOwnerOfItsControl) {
  StartWith(DefaultMice);
  struct Case {
    int id, kind;
    std::string_view owner;
  } cases[] = {
      {48, 2, "frame"},      {48, 30, "frame"},        // the tab column takes every kind
      {46, 2, "frame"},      {46, 30, ""},             // the others clicks only
      {73, 2, "keys"},       {73, 30, ""},             // a click-only list
      {68, 26, ""},          {93, 30, "keys"},         // the capture field takes every kind
      {102, 29, "keys"},     {105, 29, "keys"},        {108, 2, "keys"},
      {116, 9, "dpi"},       {117, 8, "dpi"},          {125, 30, "dpi"},
      {139, 29, "dpi"},      {120, 8, ""},             {149, 2, "dpi"},
      {114, 2, ""},          {133, 2, ""},             // help buttons only show their tooltip
      {156, 5, "macro"},     {169, 2, "macro"},        {191, 2, "macro"},
      {192, 2, ""},          {204, 8, "light"},        {226, 27, "light"},
      {231, 26, "light"},    {209, 29, ""},            {209, 2, "light"},
      {94, 2, "no action"},  {97, 2, "no action"},     {218, 2, "no action"},
      {224, 2, "no action"}, {225, 2, ""},             {94, 30, ""},
      {57, 2, "home"},       {60, 2, "home"},          {61, 2, "home"},
      {250, 2, "device"},    {248, 2, "device"},       {277, 2, "settings"},
      {276, 2, "settings"},  {279, 2, "settings"},     {273, 2, "settings"},
      {289, 2, "settings"},  {42, 2, ""},              {62, 2, ""},
      {51, 2, ""},           {999, 2, ""},             {0, 2, ""},
      {-1, 2, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(window().RouteOf(c.id, c.kind), c.owner) << c.id << " kind " << c.kind;
  // What the route says is what the window answers.
  for (const auto& c : cases) {
    if (c.owner.empty()) {
      EXPECT_EQ(window().OnMessage(c.id, c.kind, 0, 0), 0) << c.id << " kind " << c.kind;
    }
  }
}

TEST_F(ShellFixture, NoActionIdsAnswerOneAndChangeNothing) {
  StartWith(DefaultMice);
  const uint64_t before = window().counters().tasks_run.load();
  for (int id : {94, 95, 96, 97, 218, 219, 220, 221, 222, 223, 224}) {
    EXPECT_EQ(window().RouteOf(id, 2), "no action") << id;
    EXPECT_EQ(window().OnMessage(id, 2, 0, 0), 1) << id;
    EXPECT_EQ(window().OnMessage(id, 30, 0, 0), 0) << id;
  }
  EXPECT_TRUE(window().tasks().Empty());
  EXPECT_EQ(window().counters().tasks_run.load(), before);
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(ShellFixture, WindowAnswersTheTableEdgeCases) {
  StartWith(DefaultMice);
  EXPECT_EQ(window().OnMessage(94, 2, 0, 0), 1);
  EXPECT_EQ(window().OnMessage(220, 2, 0, 0), 1);
  EXPECT_EQ(window().OnMessage(73, 30, 0, 0), 0);
  EXPECT_EQ(window().OnMessage(4242, 2, 0, 0), 0);
  // Clearing the events empties the record list before the macro list refresh.
  auto* records = window().FindControlAs<EventList>(MacroId::kEvents);
  ASSERT_NE(records, nullptr);
  records->AddString(u"↓  A", 2, 0x41, 1);
  backend_->AnswerMessageBox(Answer::kYes);  // it asks first
  EXPECT_EQ(window().OnMessage(Id(MacroId::kClearEvents), msg::kClick, 0, 0), 1);
  EXPECT_EQ(records->GetItemCount(), 0);
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(ShellFixture, LinkButtonsOpenTheConfiguredAddresses) {
  StartWith(DefaultMice);
  for (int id : {37, 289, 290, 291}) EXPECT_EQ(window().OnMessage(id, 2, 0, 0), 1) << id;
  ASSERT_EQ(urls_.opened.size(), 4u);
  EXPECT_EQ(urls_.opened[0], u"https://rodent.example.org/");
  EXPECT_EQ(urls_.opened[1], u"https://rodent.example.org/");
  EXPECT_EQ(urls_.opened[2], u"https://rodent.example.org/feedback");
  EXPECT_EQ(urls_.opened[3], u"https://rodent.example.org/faq");
}

TEST_F(ShellFixture, FactoryResetAsksFirstAndQueuesOnlyWhenConfirmed) {
  StartWith(DefaultMice);
  const uint64_t before = window().counters().tasks_run.load();
  backend_->AnswerMessageBox(Answer::kNo);
  EXPECT_EQ(window().OnMessage(Id(FrameId::kFactoryReset), msg::kClick, 0, 0), 0);  // declined: not handled, nothing queued
  Pump();
  EXPECT_EQ(window().counters().tasks_run.load(), before);
  EXPECT_FALSE(window().saving_shown());

  backend_->AnswerMessageBox(Answer::kYes);
  EXPECT_EQ(window().OnMessage(Id(DeviceId::kFactoryReset), msg::kClick, 0, 0), 1);
  EXPECT_TRUE(WaitFor([&] { return window().counters().tasks_run.load() == before + 1; }));
  // The wireless model's description asks for the saving indicator.
  EXPECT_TRUE(window().saving_shown());
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(ShellFixture, NoSavingIndicatorForAModelWithoutSaveTips) {
  StartWith(DefaultMice);
  // The cable model's description turns the save tips off.
  const uint64_t ran = window().counters().tasks_run.load();
  ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 1));
  // The switch is done once the worker has ended it (the description comes with it).
  ASSERT_TRUE(WaitWorkerIdle(ran));
  ASSERT_EQ(window().current_type(), 2);
  const uint64_t before = window().counters().tasks_run.load();
  backend_->AnswerMessageBox(Answer::kYes);
  EXPECT_EQ(window().OnMessage(Id(FrameId::kFactoryReset), msg::kClick, 0, 0), 1);
  EXPECT_TRUE(WaitFor([&] { return window().counters().tasks_run.load() > before; }));
  EXPECT_FALSE(window().saving_shown());
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(ShellFixture, WhenTheChosenMouseGoesItsTransientWindowsGoToo) {
  StartWith(DefaultMice);  // the wireless model is chosen
  DpiNoticeDlg notice;
  notice.ShowDpi(800);
  ASSERT_TRUE(notice.IsVisible());
  const uint64_t before = window().counters().tasks_run.load();
  bool box_ended = false;
  // The factory reset question is up when the mouse is switched off.
  backend_->AnswerModal(u"MessageBox", [&](MDialog& box) {
    emulator_->SetMouseOn(0, false);
    box_ended = WaitFor([&] { return box.IsModalEnded(); });
  });
  EXPECT_EQ(window().OnMessage(Id(FrameId::kFactoryReset), msg::kClick, 0, 0), 0);  // closed as declined: no reset
  EXPECT_TRUE(box_ended);
  EXPECT_FALSE(window().attached());
  EXPECT_FALSE(notice.IsVisible());
  EXPECT_EQ(window().current_tab(), 1);
  EXPECT_EQ(Title(FrameId::kStatus), LanText(text::kNoDevice));
  Pump();
  EXPECT_EQ(window().counters().tasks_run.load(), before);  // the reset was never queued
  notice.DestroyWindow();
}

TEST_F(ShellFixture, SettingsPageAndTabsSwitchTheFrame) {
  StartWith(DefaultMice);
  ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 0));  // the wireless model: keys page
  Pump();
  ASSERT_EQ(window().current_tab(), 2);
  EXPECT_TRUE(window().FindControl(FrameId::kMaximize)->IsVisible());
  ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));
  EXPECT_TRUE(window().FindControl(SettingsPage::kPageId)->IsVisible());
  EXPECT_FALSE(window().frame().tabs()->IsVisible());
  EXPECT_FALSE(window().FindControl(FrameId::kSettings)->IsVisible());
  EXPECT_FALSE(window().FindControl(FrameId::kMaximize)->IsVisible());
  // Back: the remembered tab returns with the frame.
  ASSERT_TRUE(user_->Click(window(), SettingsId::kReturn));
  Pump();
  EXPECT_FALSE(window().FindControl(SettingsPage::kPageId)->IsVisible());
  EXPECT_TRUE(window().FindControl(FrameId::kMaximize)->IsVisible());
  EXPECT_EQ(window().current_tab(), 2);
  EXPECT_TRUE(window().frame().tabs()->IsVisible());
  // Settings page, then a tab chosen directly: the settings page goes away.
  ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));
  window().frame().tabs()->SetSelectItem(2);
  Pump();
  EXPECT_FALSE(window().FindControl(SettingsPage::kPageId)->IsVisible());
  EXPECT_EQ(window().current_tab(), 3);
  EXPECT_TRUE(window().FindControl(DpiPage::kPageId)->IsVisible());
  EXPECT_FALSE(window().FindControl(KeyPage::kPageId)->IsVisible());
}

TEST_F(ShellFixture, MaximiseSwapsTheButtonImage) {
  StartWith(DefaultMice);
  ASSERT_TRUE(user_->Click(window(), FrameId::kMaximize));
  EXPECT_TRUE(window().IsZoomed());
  EXPECT_EQ(window().FindControl(FrameId::kMaximize)->GetImage(), u"sysbtn_restore.png");
  EXPECT_GT(window().layout_scale(), 1.0f);
  ASSERT_TRUE(user_->Click(window(), FrameId::kMaximize));
  EXPECT_FALSE(window().IsZoomed());
  EXPECT_EQ(window().FindControl(FrameId::kMaximize)->GetImage(), u"sysbtn_maximize.png");
}

// A 1366x768 laptop with a 32-pixel panel: the whole window is drawn smaller
// to fit; maximised, it fills the work area and the pages move with the row
// above them.
TEST_F(ShellFixture, TheWindowFitsASmallScreenAndMaximisedKeepsPageAndHeaderTogether) {
  work_area_ = Rect{0, 32, 1366, 768};
  StartWith(DefaultMice);
  const Rect screen = window().GetScreenRect();
  EXPECT_GE(screen.left, 0);
  EXPECT_GE(screen.top, 32);
  EXPECT_LE(screen.right, 1366);
  EXPECT_LE(screen.bottom, 768);
  EXPECT_EQ(window().GetClientRect(), (Rect{0, 0, MainWindow::kWidth, MainWindow::kHeight}));
  EXPECT_FLOAT_EQ(window().layout_scale(), 1.0f);  // the pages keep their own layout

  ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 0));  // a device page with its header
  ASSERT_TRUE(WaitFor([&] { return window().current_tab() == 2; }));
  auto rect_of = [&](ControlId id) { return window().FindControl(id)->GetClientRect(); };
  const Rect page = rect_of(KeyPage::kPageId), status = rect_of(FrameId::kStatus), factory = rect_of(FrameId::kFactoryReset);
  ASSERT_TRUE(user_->Click(window(), FrameId::kMaximize));
  ASSERT_TRUE(window().IsZoomed());
  const Rect maxed = window().GetScreenRect();
  EXPECT_NEAR(maxed.Width(), 1366, 1);
  EXPECT_NEAR(maxed.Height(), 736, 1);
  const int width = window().GetClientRect().Width();
  ASSERT_GT(width, MainWindow::kWidth);
  // Page and header moved by the same amount, to the middle beside the tab column.
  const int moved = rect_of(KeyPage::kPageId).left - page.left;
  EXPECT_EQ(moved, (width - MainWindow::kWidth) / 2);
  EXPECT_EQ(rect_of(FrameId::kStatus).left - status.left, moved);
  EXPECT_EQ(rect_of(FrameId::kFactoryReset).left - factory.left, moved);
  EXPECT_EQ(rect_of(KeyPage::kPageId).Width(), page.Width());
  // Nothing is left outside the window.
  for (int id : {Id(FrameId::kClose), Id(FrameId::kMaximize), Id(FrameId::kStatus), Id(FrameId::kProfiles),
                 Id(FrameId::kFactoryReset), KeyPage::kPageId}) {
    EXPECT_LE(rect_of(id).right, width) << id;
  }
}

TEST_F(ShellFixture, CloseButtonHidesOrEndsByTheExitMode) {
  StartWith(DefaultMice);
  session_->settings().Write("exit_mode", u"1");
  ASSERT_TRUE(user_->Click(window(), FrameId::kClose));
  EXPECT_FALSE(window().IsVisible());
  EXPECT_FALSE(window().closed());
  session_->settings().Write("exit_mode", u"0");
  window().ShowWindow(sw::kShowNormal);
  ASSERT_TRUE(user_->Click(window(), FrameId::kClose));
  EXPECT_TRUE(window().closed());
  EXPECT_FALSE(window().worker().IsRunning());
}

// A desktop without a notification area (GNOME by default): a hidden window
// could never come back, so -hide starts with the window shown and the close
// button ends the program whatever the exit mode.
TEST_F(ShellFixture, WithoutATrayNothingIsLeftInvisible) {
  tray_ = false;
  hide_ = true;
  StartWith(DefaultMice);
  EXPECT_TRUE(window().IsVisible());
  session_->settings().Write("exit_mode", u"1");
  ASSERT_TRUE(user_->Click(window(), FrameId::kClose));
  EXPECT_TRUE(window().closed());
}
