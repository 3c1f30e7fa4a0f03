#include "ui/ui_fixture.h"

using namespace rodent;
using namespace rodent::testing;

TEST_F(UiTest, ClickReachesOnMessageWithIdAndKind) {
  RecordingDialog dlg;
  Open(dlg, [](MDialog& d, Rect) { d.CreateControl(u"MButton", 33, Rect{10, 10, 100, 40}, u"OK"); });
  ASSERT_TRUE(user.Click(dlg, 33));
  ASSERT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(dlg.messages[0].id, 33);
  EXPECT_EQ(dlg.messages[0].kind, msg::kClick);
}
