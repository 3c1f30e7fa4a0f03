// The colour palette window: what each way of leaving it returns, and how its
// palette, presets, fields and preview follow each other.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/text.h"
#include "pages/mouse_palette_dlg.h"
#include "shell/sub_windows.h"
#include "ui/headless_backend.h"
#include "ui/headless_user.h"

using namespace rodent;

namespace {

using Dlg = MousePaletteDlg;

class PaletteDialog : public ::testing::Test {
 protected:
  // Opens the window with `start`, lets `act` work on it, returns what it gave.
  ColorRef Run(ColorRef start, const std::function<void(MDialog&, HeadlessUser&)>& act) {
    backend_.AnswerModal(Dlg::kTitle, [&](MDialog& dlg) { act(dlg, user_); });
    return Dlg::Choose(nullptr, start);
  }
  static std::u16string Field(MDialog& dlg, int id) { return dlg.FindControlAs<MEdit>(id)->GetTitle(); }
  static std::u16string Fields(MDialog& dlg) {
    return Field(dlg, Dlg::kRed) + u"," + Field(dlg, Dlg::kGreen) + u"," + Field(dlg, Dlg::kBlue);
  }
  static ColorRef Preview(MDialog& dlg) { return dlg.FindControlAs<CArea>(Dlg::kPreview)->GetColor(); }
  static ColorRef Palette(MDialog& dlg) { return dlg.FindControlAs<MPalette>(Dlg::kPalette)->GetSelectColor(); }

  HeadlessBackend backend_;
  HeadlessUser user_{backend_};
};

TEST_F(PaletteDialog, StartColourIsShownEverywhere) {
  Run(0x203040, [](MDialog& dlg, HeadlessUser& user) {
    EXPECT_EQ(dlg.GetClientRect().Width(), Dlg::kWidth);
    EXPECT_EQ(dlg.GetClientRect().Height(), Dlg::kHeight);
    EXPECT_EQ(Fields(dlg), u"64,48,32");
    EXPECT_EQ(Preview(dlg), 0x203040u);
    EXPECT_EQ(Palette(dlg), 0x203040u);
    user.Click(dlg, Dlg::kClose);
  });
}

TEST_F(PaletteDialog, WaysOfLeaving) {
  struct Case {
    const char* what;
    std::function<void(MDialog&, HeadlessUser&)> act;
    ColorRef result;
  } cases[] = {
      {"OK keeps the start colour", [](MDialog& d, HeadlessUser& u) { u.Click(d, Dlg::kOk); }, 0x123456},
      {"close cancels", [](MDialog& d, HeadlessUser& u) { u.Click(d, Dlg::kClose); }, 0},
      {"preset then close cancels",
       [](MDialog& d, HeadlessUser& u) {
         u.Click(d, Dlg::kPresetFirst + 1);
         u.Click(d, Dlg::kClose);
       },
       0},
      {"preset then OK", [](MDialog& d, HeadlessUser& u) {
         u.Click(d, Dlg::kPresetFirst + 1);
         u.Click(d, Dlg::kOk);
       }, 0xFF0000},
      {"palette then OK", [](MDialog& d, HeadlessUser& u) {
         u.PickColor(d, Dlg::kPalette, 0x00A0B0);
         u.Click(d, Dlg::kOk);
       }, 0x00A0B0},
      {"typed fields then OK", [](MDialog& d, HeadlessUser& u) {
         u.SetText(d, Dlg::kRed, u"1");
         u.SetText(d, Dlg::kGreen, u"2");
         u.SetText(d, Dlg::kBlue, u"3");
         u.Click(d, Dlg::kOk);
       }, 0x030201},
      // The window manager's close and a close message carrying "OK" both cancel:
      // the result of the run is never taken for a colour.
      {"window closed by the desktop", [](MDialog& d, HeadlessUser&) { d.SendWindowMessage(wm::kClose, 0); }, 0},
      {"close message with result 1", [](MDialog& d, HeadlessUser&) { d.SendWindowMessage(wm::kClose, 1); }, 0},
      // The mouse went away: the program's transient windows are closed, and the
      // palette's run ends as cancelled instead of waiting unseen.
      {"transient windows closed", [](MDialog&, HeadlessUser&) { CloseTransientWindows(); }, 0},
  };
  for (const Case& c : cases) {
    bool ended = false;
    EXPECT_EQ(Run(0x123456,
                  [&](MDialog& d, HeadlessUser& u) {
                    c.act(d, u);
                    u.RunUntilIdle();
                    ended = d.IsModalEnded();
                  }),
              c.result)
        << c.what;
    EXPECT_TRUE(ended) << c.what;  // ended by the action, not by the test's time-out
  }
  EXPECT_TRUE(backend_.Unanswered().empty());
}

TEST_F(PaletteDialog, FieldsAreClampedAndComposed) {
  struct Case {
    int field;
    std::u16string typed;
    std::u16string fields;  // red,green,blue afterwards
    ColorRef color;
  } cases[] = {
      {Dlg::kGreen, u"300", u"0,255,0", 0x00FF00},
      {Dlg::kGreen, u"-1", u"0,0,0", 0x000000},
      {Dlg::kRed, u"7", u"7,0,0", 0x000007},
      {Dlg::kBlue, u"255", u"0,0,255", 0xFF0000},
      {Dlg::kBlue, u"", u"0,0,", 0x000000},  // an empty field counts as 0 and stays empty
  };
  for (const Case& c : cases) {
    Run(0x000000, [&](MDialog& d, HeadlessUser& u) {
      u.SetText(d, c.field, c.typed);
      EXPECT_EQ(Fields(d), c.fields) << c.field << ":" << std::string(c.typed.begin(), c.typed.end());
      EXPECT_EQ(Preview(d), c.color);
      EXPECT_EQ(Palette(d), c.color);
      u.Click(d, Dlg::kClose);
    });
  }
}

TEST_F(PaletteDialog, PresetsAndPaletteFollowEachOther) {
  Run(0x0000FF, [](MDialog& d, HeadlessUser& u) {
    const ColorRef presets[] = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFF00FF, 0xFFFFFF};
    for (int i = 0; i < 8; ++i) {
      u.Click(d, Dlg::kPresetFirst + i);
      EXPECT_EQ(Palette(d), presets[i]) << i;
      EXPECT_EQ(Preview(d), presets[i]) << i;
      EXPECT_EQ(Fields(d), ToU16(RedOf(presets[i])) + u"," + ToU16(GreenOf(presets[i])) + u"," + ToU16(BlueOf(presets[i])));
    }
    // Dragging over the palette: every picked colour reaches fields and preview.
    for (ColorRef c : {0x102030u, 0x405060u}) {
      ASSERT_TRUE(d.FindControlAs<MPalette>(Dlg::kPalette)->UserPick(c));
      u.RunUntilIdle();
      EXPECT_EQ(Preview(d), c);
      EXPECT_EQ(Fields(d), ToU16(RedOf(c)) + u"," + ToU16(GreenOf(c)) + u"," + ToU16(BlueOf(c)));
    }
    u.Click(d, Dlg::kClose);
  });
}

TEST_F(PaletteDialog, BlackCannotBeConfirmed) {
  // 0 means "cancelled" to every caller, so OK is off while the colour is black
  // and comes back with the first other colour.
  const ColorRef got = Run(0x00FF00, [](MDialog& d, HeadlessUser& u) {
    u.SetText(d, Dlg::kGreen, u"0");
    EXPECT_FALSE(d.FindControl(Dlg::kOk)->IsEnabled());
    EXPECT_FALSE(u.Click(d, Dlg::kOk));
    EXPECT_FALSE(d.IsModalEnded());
    u.SetText(d, Dlg::kBlue, u"9");
    EXPECT_TRUE(d.FindControl(Dlg::kOk)->IsEnabled());
    u.Click(d, Dlg::kOk);
  });
  EXPECT_EQ(got, 0x090000u);
}

}  // namespace
