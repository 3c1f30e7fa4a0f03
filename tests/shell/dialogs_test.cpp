// Message boxes and the small windows.
#include <gtest/gtest.h>

#include "common/texts.h"
#include "shell/about_dlg.h"
#include "shell/progress_dlgs.h"
#include "support/ids.h"
#include "ui/headless_backend.h"
#include "ui/message_box.h"

using namespace rodent;
using rodent::test::Id;

namespace {

class NumberTexts final : public TextSource {
 public:
  // Builds "#", the last decimal digit of the id, "/", then "btn" for ids 20 to 29 and "t"
  // otherwise, so id 23 gives "#3/btn" and id 7 gives "#7/t"; a test can see which text id a
  // control asked for.
  std::u16string Text(int id) override { return u"#" + std::u16string(1, char16_t(u'0' + id % 10)) + u"/" + std::u16string(id >= 20 && id < 30 ? u"btn" : u"t"); }
};

class Dialogs : public ::testing::Test {
 protected:
  // Every test starts with these number texts in place, and TearDown removes them so the next test
  // begins with no text source.
  void SetUp() override { SetTextSource(&texts_); }
  void TearDown() override { SetTextSource(nullptr); }
  NumberTexts texts_;
  HeadlessBackend backend_;
};

}  // namespace

TEST_F(Dialogs, MessageBoxResults) {
  struct Case {
    int style;
    Answer answer, result;
  } cases[] = {{kMessageBoxYesNo, Answer::kYes, Answer::kYes},
               {kMessageBoxYesNo, Answer::kNo, Answer::kNo},
               {kMessageBoxOk, Answer::kOk, Answer::kOk}};
  for (const auto& c : cases) {
    // One answer is queued per box, so each ShowMessageBox call takes exactly the answer meant for
    // its case.
    backend_.AnswerMessageBox(c.answer);
    EXPECT_EQ(ShowMessageBox(nullptr, u"body", u"title", c.style), c.result) << c.style << "/" << static_cast<int>(c.answer);
  }
  // An empty queue here shows each queued answer was taken by one box, with none left over or
  // missing.
  EXPECT_TRUE(backend_.Unanswered().empty());
}

TEST_F(Dialogs, MessageBoxButtonsAndTexts) {
  struct Case {
    int style;
    bool first, second;
  } cases[] = {{kMessageBoxOk, true, false}, {kMessageBoxYesNo, true, true}, {7, false, false}};
  for (const auto& c : cases) {
    bool first = false, second = false;
    std::u16string first_text, title, body;
    backend_.AnswerModal(u"MessageBox", [&](MDialog& box) {
      first = box.FindControl(MessageBoxId::kFirst) != nullptr;
      second = box.FindControl(MessageBoxId::kSecond) != nullptr;
      // The first button may be absent, as for style 7, so its text is read only when found; title
      // and body are looked up unguarded.
      if (auto* b = box.FindControlAs<MControlFont>(MessageBoxId::kFirst)) first_text = b->GetTitle();
      title = box.FindControlAs<MControlFont>(MessageBoxId::kTitle)->GetTitle();
      body = box.FindControlAs<MControlFont>(MessageBoxId::kBody)->GetTitle();
      EXPECT_TRUE(box.IsTopmost());
      box.EndModal(kIdCancel);
    });
    // Ending the box with cancel yields kNo for every style here, the OK-only box included.
    EXPECT_EQ(ShowMessageBox(nullptr, u"B", u"T", c.style), Answer::kNo);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(title, u"T");
    EXPECT_EQ(body, u"B");
    if (c.style == kMessageBoxOk) {
      EXPECT_EQ(first_text, LanText(text::kMessageOk));
    } else if (c.style == kMessageBoxYesNo) {
      EXPECT_EQ(first_text, LanText(text::kYes));
    }
  }
}

// The box shown when config.xml cannot be read comes before any language:
// its buttons still say what they do.
TEST_F(Dialogs, MessageBoxButtonsAreLabelledBeforeAnyLanguage) {
  // With no text source, the button labels come from fixed English words, as the case table
  // expects.
  SetTextSource(nullptr);
  struct Case {
    int style;
    const char16_t* first;
    const char16_t* second;
  } cases[] = {{kMessageBoxOk, u"OK", nullptr}, {kMessageBoxYesNo, u"Yes", u"No"}};
  for (const auto& c : cases) {
    std::u16string first, second;
    backend_.AnswerModal(u"MessageBox", [&](MDialog& box) {
      if (auto* b = box.FindControlAs<MControlFont>(MessageBoxId::kFirst)) first = b->GetTitle();
      if (auto* b = box.FindControlAs<MControlFont>(MessageBoxId::kSecond)) second = b->GetTitle();
      box.EndModal(kIdOk);
    });
    // Ending with kIdOk yields kYes for both styles.
    EXPECT_EQ(ShowMessageBox(nullptr, u"Cannot read the configuration file.", u"Rodent", c.style), Answer::kYes);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second ? c.second : u"");
  }
}

TEST_F(Dialogs, AboutShowsTheDeviceVersion) {
  // The value is read as hex digits: the last two become the part after the point and the rest the
  // part before it, so 0x1234 gives "12.34" and 0 gives "0.00".
  EXPECT_EQ(AboutDlg::VersionText(0x130), u"1.30");
  EXPECT_EQ(AboutDlg::VersionText(0x105), u"1.05");
  EXPECT_EQ(AboutDlg::VersionText(0), u"0.00");
  EXPECT_EQ(AboutDlg::VersionText(0x1234), u"12.34");
  std::u16string line;
  backend_.AnswerModal(u"About Window", [&](MDialog& d) {
    line = d.FindControlAs<MControlFont>(AboutId::kVersion)->GetTitle();
    // Clicking close ends the modal, so ShowAboutDialog returns after the version line has been
    // captured.
    d.OnMessage(Id(AboutId::kClose), msg::kClick, 0, 0);
  });
  ShowAboutDialog(nullptr, 0x134);
  // 0x134 is formatted the same way as above, giving "v1.34" after the localized label.
  EXPECT_EQ(line, LanText(text::kFirmwareVersion) + u": v1.34");
}

TEST_F(Dialogs, ProgressWindowsTakeTheirLabelAndBar) {
  UpdateProcessDlg download;
  ASSERT_TRUE(download.Create(nullptr, u"UpdateProcessDlg", 0x96000000u, ws::kExToolWindow, Rect{0, 0, 360, 100}));
  download.SetDownloadProgress(42);
  EXPECT_EQ(download.FindControlAs<MProgress>(ProgressId::kBar)->GetProgress(), 42);
  // The label shows the localized word, a colon and the percentage, and the bar holds the same
  // number.
  EXPECT_EQ(download.FindControlAs<MText>(ProgressId::kText)->GetTitle(), LanText(text::kDownloading) + u": 42%");
  download.Close();
  download.SetDownloadProgress(50);  // after the close: harmless

  UpdateTipDlg firmware;
  ASSERT_TRUE(firmware.Create(nullptr, u"UpdateTipDlg", 0x96000000u, ws::kExToolWindow, Rect{0, 0, 391, 130}));
  // Two controls share the text id; the second one holds a preset label until SetFirmwareProgress
  // replaces it with "label: percent".
  auto labels = firmware.FindControls(ProgressId::kText);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(dynamic_cast<MText*>(labels[1])->GetTitle(), u"升级中");
  firmware.SetFirmwareProgress(55, u"Upgrading");
  EXPECT_EQ(dynamic_cast<MText*>(labels[1])->GetTitle(), u"Upgrading: 55%");
  EXPECT_EQ(firmware.FindControlAs<MProgress>(ProgressId::kBar)->GetProgress(), 55);
  firmware.Close();
}

TEST_F(Dialogs, TheFirmwareWindowCannotBeClosedWhileTheMouseIsWritten) {
  UpdateTipDlg firmware;
  ASSERT_TRUE(firmware.Create(nullptr, u"UpdateTipDlg", 0x96000000u, ws::kExToolWindow,
                              Rect{0, 0, UpdateTipDlg::kWidth, UpdateTipDlg::kHeight}));
  MControl* button = firmware.FindControl(ProgressId::kButton);
  ASSERT_NE(button, nullptr);
  // Downloading: the button cancels, as does a close request.
  EXPECT_TRUE(button->IsVisible());
  // Writing: no button, and a close request is refused.
  firmware.SetCancelable(false);
  // Turning cancel off hides the button.
  EXPECT_FALSE(button->IsVisible());
  // A close request while the mouse is being written leaves the modal running.
  firmware.OnWindowMessage(wm::kClose, 0, 0);
  EXPECT_FALSE(firmware.IsModalEnded());
  // A click on the hidden button is ignored as well.
  firmware.OnMessage(Id(ProgressId::kButton), msg::kClick, 0, 0);
  EXPECT_FALSE(firmware.IsModalEnded());
  // A failure: its reason stays, later progress does not cover it, and the
  // button (now "close") ends the window with 1.
  firmware.ShowFailure(u"why", u"advice");
  // Progress that arrives after a failure must not replace the failure status or the advice text.
  firmware.SetFirmwareProgress(100, u"Upgrade complete");
  EXPECT_EQ(firmware.status(), LanText(text::kUpgradeFailed) + u": why");
  EXPECT_EQ(firmware.FindControlAs<MText>(ProgressId::kText)->GetTitle(), u"advice");
  EXPECT_TRUE(button->IsVisible());
  // After a failure the same button is shown again, now labelled with the localized close text.
  EXPECT_EQ(dynamic_cast<MButton*>(button)->GetTitle(), LanText(text::kClose));
  firmware.OnMessage(Id(ProgressId::kButton), msg::kClick, 0, 0);
  EXPECT_TRUE(firmware.IsModalEnded());
  EXPECT_EQ(firmware.ModalResult(), kIdOk);
  firmware.Close();

  UpdateProcessDlg download;
  ASSERT_TRUE(download.Create(nullptr, u"UpdateProcessDlg", 0x96000000u, ws::kExToolWindow,
                              Rect{0, 0, UpdateProcessDlg::kWidth, UpdateProcessDlg::kHeight}));
  // The download window's button ends it at once with cancel, as no write is in progress there.
  download.OnMessage(Id(ProgressId::kButton), msg::kClick, 0, 0);
  EXPECT_TRUE(download.IsModalEnded());
  EXPECT_EQ(download.ModalResult(), kIdCancel);
  download.Close();
}
