// Under --emulate the window says that its mice are the built-in ones; a
// window on real mice with none found says how to try it without one.
#include <gtest/gtest.h>

#include "common/texts.h"
#include "pages/home_page.h"
#include "shell/main_frame.h"
#include "shell/main_window.h"
#include "shell_fixture.h"

using namespace rodent;
using rodent::test::ShellFixture;

namespace {

class EmulatedMark : public ShellFixture {
 protected:
  void StartAs(bool emulated, const std::function<void(Emulator&)>& mice) {
    adjust_options_ = [emulated](ShellOptions& o) { o.emulated = emulated; };
    StartWith(mice);
  }
  std::u16string Caption() { return window().FindControlAs<MControlFont>(FrameId::kCaption)->GetTitle(); }
  DeviceCardList& Cards() { return *window().FindControlAs<DeviceCardList>(HomeId::kDeviceList); }
  bool TryLineShown() { return window().FindControl(HomeId::kTryEmulated)->IsVisible(); }
};

TEST_F(EmulatedMark, CardsAndCaptionSayEmulatedInEveryLanguage) {
  StartAs(true, DefaultMice);
  const std::u16string mark = LanText(text::kEmulated);
  ASSERT_FALSE(mark.empty());
  EXPECT_NE(Caption().find(LanText(text::kCaption)), std::u16string::npos);
  EXPECT_NE(Caption().find(mark), std::u16string::npos);
  EXPECT_EQ(Cards().GetMarkText(), mark);
  // A language switch keeps the mark, in the new language.
  window().ChangeLanguage(2052);
  Pump();
  EXPECT_NE(LanText(text::kEmulated), mark);
  EXPECT_NE(Caption().find(LanText(text::kEmulated)), std::u16string::npos);
  EXPECT_EQ(Cards().GetMarkText(), LanText(text::kEmulated));
}

TEST_F(EmulatedMark, RealMiceCarryNoMark) {
  StartAs(false, DefaultMice);
  EXPECT_EQ(Caption(), LanText(text::kCaption));
  EXPECT_EQ(Cards().GetMarkText(), u"");
}

// Without a mouse the home page points to --emulate, unless it already runs
// on the emulated mice (a scenario without any).
TEST_F(EmulatedMark, NoMouseNamesEmulateOnlyWhereItHelps) {
  StartAs(false, [](Emulator&) {});
  ASSERT_TRUE(TryLineShown());
  EXPECT_NE(window().FindControlAs<MControlFont>(HomeId::kTryEmulated)->GetTitle().find(u"rodent --emulate"),
            std::u16string::npos);
  session_.reset();
  StartAs(true, [](Emulator&) {});
  EXPECT_TRUE(window().FindControl(HomeId::kNoDeviceHint)->IsVisible());
  EXPECT_FALSE(TryLineShown());
}

}  // namespace
