// The control-event routing of the main window, alone and in the running window.
#include <gtest/gtest.h>

#include <vector>

#include "common/texts.h"
#include "device/device_worker.h"
#include "features/dpi_notice_dlg.h"
#include "shell/event_dispatch.h"
#include "shell/save_wait_dlg.h"
#include "shell_fixture.h"

using namespace rodent;
using rodent::test::ShellFixture;

namespace {

class RecordingTarget final : public DispatchTarget {
 public:
  int HandleControl(Owner owner, int id, int kind, WParam, LParam) override {
    calls.push_back({owner, id, kind});
    return 1;
  }
  struct Call {
    Owner owner;
    int id, kind;
  };
  std::vector<Call> calls;
};

}  // namespace

TEST(EventDispatch, KindRulesAndOwners) {
  struct Case {
    int id, kind;
    Owner owner;
  } cases[] = {
      {48, 2, Owner::kFrame},       {48, 30, Owner::kFrame},        // every kind
      {73, 2, Owner::kKeyPage},     {73, 30, Owner::kNone},         // a click-only list
      {68, 26, Owner::kNone},       {93, 30, Owner::kKeyPage},      // capture field: every kind
      {102, 29, Owner::kKeyPage},   {105, 29, Owner::kKeyPage},
      {116, 9, Owner::kDpiPage},    {117, 8, Owner::kDpiPage},      {125, 30, Owner::kDpiPage},
      {139, 29, Owner::kDpiPage},   {120, 8, Owner::kNone},         {149, 2, Owner::kDpiPage},
      {156, 5, Owner::kMacroPage},  {169, 2, Owner::kMacroPage},    {191, 2, Owner::kMacroPage},
      {192, 2, Owner::kNone},       {204, 8, Owner::kLightPage},    {226, 27, Owner::kLightPage},
      {231, 26, Owner::kLightPage}, {209, 29, Owner::kNone},
      {94, 2, Owner::kNoAction},    {97, 2, Owner::kNoAction},      {218, 2, Owner::kNoAction},
      {224, 2, Owner::kNoAction},   {225, 2, Owner::kNone},         {94, 30, Owner::kNone},
      {46, 2, Owner::kFrame},       {250, 2, Owner::kFrame},        {277, 2, Owner::kFrame},
      {248, 2, Owner::kDevicePage}, {276, 2, Owner::kSettingsPage}, {279, 2, Owner::kSettingsPage},
      {273, 2, Owner::kFrame},      {42, 2, Owner::kNone},          {62, 2, Owner::kNone},
      {999, 2, Owner::kNone},       {0, 2, Owner::kNone},           {-1, 2, Owner::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(RouteOf(c.id, c.kind), c.owner) << c.id << " kind " << c.kind;
}

TEST(EventDispatch, NoActionIdsAnswerOneWithoutReachingAnyHandler) {
  RecordingTarget target;
  for (int id : {94, 95, 96, 97, 218, 219, 220, 221, 222, 223, 224}) EXPECT_EQ(Dispatch(target, id, 2, 0, 0), 1) << id;
  EXPECT_TRUE(target.calls.empty());
  EXPECT_EQ(Dispatch(target, 73, 30, 0, 0), 0);
  EXPECT_EQ(Dispatch(target, 12345, 2, 0, 0), 0);
  EXPECT_TRUE(target.calls.empty());
  EXPECT_EQ(Dispatch(target, 48, 30, 1, 0), 1);
  ASSERT_EQ(target.calls.size(), 1u);
  EXPECT_EQ(target.calls[0].owner, Owner::kFrame);
}

TEST(EventDispatch, EveryKindRuleIsListedOnce) {
  size_t n = 0;
  const DispatchRule* rules = DispatchRules(&n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_LE(rules[i].first, rules[i].last);
    for (size_t j = i + 1; j < n; ++j) {
      if (rules[i].every_kind != rules[j].every_kind) continue;
      const bool overlap = rules[i].first <= rules[j].last && rules[j].first <= rules[i].last;
      EXPECT_FALSE(overlap) << rules[i].first << ".." << rules[i].last << " and " << rules[j].first;
    }
  }
}

TEST_F(ShellFixture, WindowAnswersTheTableEdgeCases) {
  StartWith(DefaultMice);
  EXPECT_EQ(window().OnMessage(94, 2, 0, 0), 1);
  EXPECT_EQ(window().OnMessage(220, 2, 0, 0), 1);
  EXPECT_EQ(window().OnMessage(73, 30, 0, 0), 0);
  EXPECT_EQ(window().OnMessage(4242, 2, 0, 0), 0);
  // Id 169 empties the record list before the macro list refresh.
  auto* records = window().FindControlAs<EventList>(166);
  ASSERT_NE(records, nullptr);
  records->AddString(u"↓  A", 2, 0x41, 1);
  EXPECT_EQ(window().OnMessage(169, 2, 0, 0), 1);
  EXPECT_EQ(records->GetItemCount(), 0);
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
  backend_->AnswerMessageBox(2);
  EXPECT_EQ(window().OnMessage(46, 2, 0, 0), 0);  // declined: not handled, nothing queued
  Pump();
  EXPECT_EQ(window().counters().tasks_run.load(), before);
  EXPECT_EQ(window().save_wait(), nullptr);

  backend_->AnswerMessageBox(1);
  EXPECT_EQ(window().OnMessage(250, 2, 0, 0), 1);
  EXPECT_TRUE(WaitFor([&] { return window().counters().tasks_run.load() == before + 1; }));
  // The wireless model's description asks for the save-wait window.
  ASSERT_NE(window().save_wait(), nullptr);
  EXPECT_TRUE(window().save_wait()->IsVisible());
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(ShellFixture, NoSaveWaitWindowForAModelWithoutSaveTips) {
  StartWith(DefaultMice);
  // The cable model's description turns the save tips off.
  ASSERT_TRUE(user_->Select(window(), 57, 1));
  Pump();
  ASSERT_EQ(window().current_type(), 2);
  const uint64_t before = window().counters().tasks_run.load();
  backend_->AnswerMessageBox(1);
  EXPECT_EQ(window().OnMessage(46, 2, 0, 0), 1);
  EXPECT_TRUE(WaitFor([&] { return window().counters().tasks_run.load() > before; }));
  EXPECT_EQ(window().save_wait(), nullptr);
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
  EXPECT_EQ(window().OnMessage(46, 2, 0, 0), 0);  // closed as declined: no reset
  EXPECT_TRUE(box_ended);
  EXPECT_FALSE(window().attached());
  EXPECT_FALSE(notice.IsVisible());
  EXPECT_EQ(window().current_tab(), 1);
  EXPECT_EQ(Title(44), LanText(50));
  Pump();
  EXPECT_EQ(window().counters().tasks_run.load(), before);  // the reset was never queued
  notice.DestroyWindow();
}

TEST_F(ShellFixture, SettingsPageAndTabsSwitchTheFrame) {
  StartWith(DefaultMice);
  ASSERT_TRUE(user_->Select(window(), 57, 0));  // the wireless model: keys page
  Pump();
  ASSERT_EQ(window().current_tab(), 2);
  EXPECT_TRUE(window().FindControl(41)->IsVisible());
  ASSERT_TRUE(user_->Click(window(), 40));
  EXPECT_TRUE(window().FindControl(56)->IsVisible());
  EXPECT_FALSE(window().frame().tabs()->IsVisible());
  EXPECT_FALSE(window().FindControl(40)->IsVisible());
  EXPECT_FALSE(window().FindControl(41)->IsVisible());
  // Back: the remembered tab returns with the frame.
  ASSERT_TRUE(user_->Click(window(), 273));
  Pump();
  EXPECT_FALSE(window().FindControl(56)->IsVisible());
  EXPECT_TRUE(window().FindControl(41)->IsVisible());
  EXPECT_EQ(window().current_tab(), 2);
  EXPECT_TRUE(window().frame().tabs()->IsVisible());
  // Settings page, then a tab chosen directly: the settings page goes away.
  ASSERT_TRUE(user_->Click(window(), 40));
  window().frame().tabs()->SetSelectItem(2);
  Pump();
  EXPECT_FALSE(window().FindControl(56)->IsVisible());
  EXPECT_EQ(window().current_tab(), 3);
  EXPECT_TRUE(window().FindControl(52)->IsVisible());
  EXPECT_FALSE(window().FindControl(50)->IsVisible());
}

TEST_F(ShellFixture, MaximiseSwapsTheButtonImage) {
  StartWith(DefaultMice);
  ASSERT_TRUE(user_->Click(window(), 41));
  EXPECT_TRUE(window().IsZoomed());
  EXPECT_EQ(window().FindControl(41)->GetImage(), u"sysbtn_restore.png");
  EXPECT_GT(window().layout_scale(), 1.0f);
  ASSERT_TRUE(user_->Click(window(), 41));
  EXPECT_FALSE(window().IsZoomed());
  EXPECT_EQ(window().FindControl(41)->GetImage(), u"sysbtn_maximize.png");
}

TEST_F(ShellFixture, CloseButtonHidesOrEndsByTheExitMode) {
  StartWith(DefaultMice);
  session_->settings().Write("exit_mode", u"1");
  ASSERT_TRUE(user_->Click(window(), 38));
  EXPECT_FALSE(window().IsVisible());
  EXPECT_FALSE(window().closed());
  session_->settings().Write("exit_mode", u"0");
  window().ShowWindow(sw::kShowNormal);
  ASSERT_TRUE(user_->Click(window(), 38));
  EXPECT_TRUE(window().closed());
  EXPECT_FALSE(window().worker().IsRunning());
}
