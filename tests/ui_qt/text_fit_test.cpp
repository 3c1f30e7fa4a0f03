// Every text fits its control in every shipped language: the whole program
// runs against the emulated mice under QT_QPA_PLATFORM=offscreen, and the Qt
// view draws every control of the main window (shown or not), every item of
// every combo box, the texts controls show by turns, and every dialog and
// message box, once per language. The drawing reports each text with the room
// its control gave it; a text that needs more is a failure naming the
// language, the window, the control and the pixels missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/text.h"
#include "common/texts.h"
#include "emulator/emulator.h"
#include "emulator/mouse_model.h"
#include "pages/device_page.h"
#include "pages/dpi_notice_dlg.h"
#include "pages/home_page.h"
#include "pages/key_page.h"
#include "pages/macro_page.h"
#include "pages/mouse_palette_dlg.h"
#include "pages/record_edit_dlg.h"
#include "pages/settings_page.h"
#include "shell/about_dlg.h"
#include "shell/language_choice.h"
#include "shell/main_frame.h"
#include "shell/main_window.h"
#include "ui/message_box.h"
#include "shell/profile_dlg.h"
#include "shell/progress_dlgs.h"
#include "shell/shell_session.h"
#include "shell/url_opener.h"
#include "support/temp_folder.h"
#include "ui/controls_list.h"
#include "ui/qt/control_painter.h"
#include "ui/qt/control_view.h"
#include "ui_qt/offscreen_app.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/theme.h"
#include "ui/ui.h"

using namespace rodent;

namespace {

// Every language the program ships.
const int kLanguages[] = {1033, 2052, 1031, 1036, 3082, 1046, 1049, 1041};

std::string LanguageLabel(int lcid) {
  for (const LanguageName& l : kLanguageNames) {
    if (l.lcid == lcid) return std::to_string(lcid) + " (" + ToUtf8(l.name) + ")";
  }
  return std::to_string(lcid);
}

std::u16string T(int id) { return LanText(static_cast<TextId>(id)); }

// A message box as the program shows it: its title, its body as composed at
// the call (language texts with what the program adds: a file, a reason), its
// buttons.
struct Box {
  const char* what;
  std::function<std::u16string()> title, body;
  int style;
};

std::vector<Box> MessageBoxes() {
  const std::u16string folder = u"/home/user/.cache/Rodent/update/rodent-1.1.0";
  const std::u16string reason = u"the file is not a profile of this model";
  auto ok = [](const char* what, int title, int body) {
    return Box{what, [=] { return T(title); }, [=] { return T(body); }, kMessageBoxOk};
  };
  auto ask = [](const char* what, int title, int body) {
    return Box{what, [=] { return T(title); }, [=] { return T(body); }, kMessageBoxYesNo};
  };
  return {
      ok("mouse not connected", 57, 56),
      ask("factory reset", 571, 570),
      ask("restore a button", 171, 170),
      ok("left button locked", 177, 175),
      ask("reset DPI stages", 253, 258),
      ask("reset lighting", 276, 275),
      ask("delete macro", 353, 354),
      ok("macro in use", 353, 376),
      ok("macro too long", 386, 368),
      ok("recording limit", 386, 355),
      ok("no macro selected", 358, 387),
      ok("no firmware update", 551, 580),
      ok("no receiver update", 552, 580),
      ok("no pointer settings", 535, 538),
      {"pointer settings failed", [] { return T(535); },
       [] { return T(539) + u"\ngnome-control-center: No such file or directory\n\n" + T(538); }, kMessageBoxOk},
      {"macro import refused", [] { return T(410); },
       [reason] { return T(377) + u"\nmacros.xml: " + reason; }, kMessageBoxOk},
      {"macro export failed", [] { return T(411); },
       [] { return T(378) + u"\n/home/user/macros.xml: Permission denied"; }, kMessageBoxOk},
      {"profile import refused", [] { return T(26); }, [reason] { return T(650) + u"\n" + reason; }, kMessageBoxOk},
      {"profile values skipped", [] { return T(26); }, [] { return T(651) + u" 12"; }, kMessageBoxOk},
      {"profile export failed", [] { return T(27); },
       [] { return T(652) + u"\n/home/user/Profile 1.xml: Permission denied"; }, kMessageBoxOk},
      {"application update offered", [] { return T(581); }, [] { return T(582) + u":V1.1.0, " + T(585); },
       kMessageBoxYesNo},
      {"firmware update offered", [] { return T(551); }, [] { return T(582) + u":V1.31, " + T(583); },
       kMessageBoxYesNo},
      ask("firmware left in the boot loader", 551, 597),
      {"application downloaded", [] { return T(581); }, [folder] { return T(589) + u"\n" + folder; }, kMessageBoxOk},
      {"application download failed", [] { return T(581); },
       [] { return T(586) + u": HTTP 404 from the update service"; }, kMessageBoxOk},
      {"firmware upgrade failed", [] { return T(551); },
       [] { return T(594) + u": " + T(599) + u"\n" + T(595); }, kMessageBoxOk},
  };
}

class TextFit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureOffscreenApplication(); }

  void SetUp() override {
    backend_ = std::make_unique<QtBackend>();
    backend_->SetFitToWorkArea(false);  // drawn at its own size, as a screenshot
    emulator_ = std::make_unique<Emulator>();  // the system clock, as the program runs
    emulator_->AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
    emulator_->AddModel(Swift8kModel(), {.cable = true});
    ShellOptions o;
    o.config_folder = root_ + "config/";
    o.data_folder = root_ + "data/";
    o.runtime_folder = root_ + "run/";
    o.system_language = 1033;
    o.message_boxes = false;
    o.update_service = false;
    std::filesystem::create_directories(o.runtime_folder);
    std::filesystem::permissions(o.runtime_folder, std::filesystem::perms::owner_all);
    session_ = std::make_unique<ShellSession>(o, emulator_->Backend(), SystemClock(), urls_);
    ASSERT_EQ(session_->Start(), ShellSession::StartResult::kStarted);
    MainWindow& w = *session_->window();
    ASSERT_TRUE(PumpUntil([&] { return w.tasks().Empty() && w.counters().tasks_done.load() >= 2; }));
    SetDrawnTextWatcher([this](const DrawnText& t) { Check(t); });
  }

  void TearDown() override {
    SetDrawnTextWatcher({});
    session_.reset();
    emulator_.reset();
    backend_.reset();
    QtBackend::ProcessEvents();
  }

  // Runs Qt's pending work until `done` (at most 10 s: a start-up that hangs
  // fails instead of blocking the suite).
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      QtBackend::ProcessEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  void Check(const DrawnText& t) {
    const int wide = t.need.width() - t.room.width();
    const int tall = t.need.height() - t.room.height();
    if (wide <= 0 && tall <= 0) return;
    std::string control = "?";
    if (t.control) control = ToUtf8(t.control->GetClassName()) + " " + std::to_string(t.control->GetID());
    std::string how;
    if (wide > 0) how += std::to_string(wide) + " px too wide";
    if (tall > 0) how += std::string(how.empty() ? "" : ", ") + std::to_string(tall) + " px too tall";
    findings_.insert(language_ + ", " + where_ + ", " + control + ": \"" + t.text.toStdString() + "\" is " + how +
                     " (room " + std::to_string(t.room.width()) + "x" + std::to_string(t.room.height()) + ")");
  }

  // Draws one control (shown or not) as the view draws it. An edit field's
  // hint is drawn by its line edit, inside the field's border (1 px), padding
  // (8 px) and the line edit's own margin (2 px) on either side.
  void Draw(MControl& c) {
    ControlView* view = backend_->ViewOf(c);
    if (!view) return;
    view->EditField();  // hidden pages' fields are made when first shown
    view->Sync();
    static_cast<QWidget*>(view)->grab();
    for (QLineEdit* line : static_cast<QWidget*>(view)->findChildren<QLineEdit*>()) {
      const QString hint = line->placeholderText();
      if (hint.isEmpty()) continue;
      const QRect room(0, 0, line->width() - 2 * (1 + 8 + 2), line->height() - 2);
      Check(DrawnText{&c, hint, room, line->fontMetrics().boundingRect(hint).size()});
    }
  }

  // Draws every control of `dialog`, each item of its combo boxes in turn.
  void DrawAll(MDialog& dialog) {
    for (MControl* c : dialog.AllControls()) {
      if (auto* combo = dynamic_cast<MComboBox*>(c)) {
        const int keep = combo->GetCurSel();
        for (int i = 0; i < combo->GetCount(); ++i) {
          combo->SetCurSel(i);
          Draw(*c);
        }
        combo->SetCurSel(keep);
      }
      Draw(*c);
    }
  }

  // Draws `control` with each of `titles`, then gives it back its own.
  void DrawWithTitles(MControlFont* control, const std::vector<std::u16string>& titles) {
    if (!control) return;
    const std::u16string keep = control->GetTitle();
    for (const auto& t : titles) {
      control->SetTitle(t);
      Draw(*control);
    }
    control->SetTitle(keep);
  }

  // The main window in the current language: every control, the tab column
  // with each tab selected (the selected one is bold), and the texts that
  // controls show by turns.
  void DrawMainWindow() {
    MainWindow& w = *session_->window();
    where_ = "main window";
    QtBackend::ProcessEvents();
    DrawAll(w);
    if (MTabCtrl* tabs = w.frame().tabs()) {
      const int keep = tabs->GetSelectItem();
      for (size_t i = 0; i < tabs->GetItems().size(); ++i) {
        tabs->SetSelectItem(int(i));
        Draw(*tabs);
      }
      tabs->SetSelectItem(keep);
    }
    const std::u16string app = u"1.1.0", firmware = u"1.31";
    DrawWithTitles(w.FindControlAs<MControlFont>(FrameId::kStatus), {T(50), T(51), T(52)});
    DrawWithTitles(w.FindControlAs<MControlFont>(MacroId::kRecord), {T(358), T(359)});
    DrawWithTitles(w.FindControlAs<MControlFont>(SettingsId::kUpdateStatus),
                   {T(580), T(584), T(582) + u": v" + app, T(587)});
    DrawWithTitles(w.FindControlAs<MControlFont>(DeviceId::kFirmwareVersion),
                   {T(580), T(584), T(582) + u": V" + firmware, u"V1.30"});
    DrawWithTitles(w.FindControlAs<MControlFont>(DeviceId::kReceiverVersion), {T(580), T(582) + u": V" + firmware});
    // Without a tray, with and without following in the background; the
    // GNOME Shell extension's line in each state, with what it does.
    DrawWithTitles(w.FindControlAs<MControlFont>(SettingsId::kTrayNote), {T(617), T(972)});
    DrawWithTitles(w.FindControlAs<MControlFont>(SettingsId::kExtensionState),
                   {T(974) + u" " + T(978), T(975) + u" " + T(978), T(976) + u" " + T(978), T(977) + u" " + T(978)});
  }

  // Makes `dialog` over the main window as its caller does, draws it, ends it.
  template <class Dialog>
  void DrawDialog(const std::string& what, Dialog& dialog, const char16_t* title, unsigned style, unsigned ex_style,
                  Rect rect, const std::function<void(Dialog&)>& fill = {}) {
    where_ = what;
    ASSERT_TRUE(dialog.Create(session_->window(), title, style, ex_style, rect)) << what;
    if (fill) fill(dialog);
    QtBackend::ProcessEvents();
    DrawAll(dialog);
    dialog.Close();
    QtBackend::ProcessEvents();
  }

  void DrawDialogs() {
    MainWindow& w = *session_->window();
    for (const Box& b : MessageBoxes()) {
      CUIMessageBox box(b.body(), b.title(), b.style);
      box.LoadBKImage(u"bk_prompt.png");
      DrawDialog(std::string("message box \"") + b.what + "\"", box, u"MessageBox", 0x96000000u, ws::kExToolWindow,
                 Rect{0, 0, 430, 230});
    }
    {
      AboutDlg about(0x130);
      DrawDialog<AboutDlg>("about window", about, u"About Window", 0x96000000u, 0, Rect{0, 0, 500, 300});
    }
    {
      UpdateProcessDlg download;
      DrawDialog<UpdateProcessDlg>("download window", download, u"UpdateProcessDlg", 0x96000000u, ws::kExToolWindow,
                                   Rect{0, 0, UpdateProcessDlg::kWidth, UpdateProcessDlg::kHeight},
                                   [](UpdateProcessDlg& d) { d.SetDownloadProgress(42); });
    }
    for (int step : {590, 591, 592, 593}) {
      UpdateTipDlg upgrade;
      DrawDialog<UpdateTipDlg>("firmware window, " + std::to_string(step), upgrade, u"UpdateTipDlg", 0x96000000u,
                               ws::kExToolWindow, Rect{0, 0, UpdateTipDlg::kWidth, UpdateTipDlg::kHeight},
                               [step](UpdateTipDlg& d) { d.SetFirmwareProgress(100, T(step)); });
    }
    {
      UpdateTipDlg failed;
      DrawDialog<UpdateTipDlg>("firmware window, failed", failed, u"UpdateTipDlg", 0x96000000u, ws::kExToolWindow,
                               Rect{0, 0, UpdateTipDlg::kWidth, UpdateTipDlg::kHeight}, [](UpdateTipDlg& d) {
                                 d.ShowFailure(T(599), T(595));
                               });
    }
    {
      DpiNoticeDlg notice;
      DrawDialog<DpiNoticeDlg>("DPI notice", notice, u"DPIMsgDlg", 0x96000000u, ws::kExToolWindow,
                               Rect{0, 0, DpiNoticeDlg::kWidth, DpiNoticeDlg::kHeight},
                               [](DpiNoticeDlg& d) { d.ShowDpi(26000); });
    }
    {
      RecordEditDlg key;
      DrawDialog<RecordEditDlg>("key capture window", key, u"RecordEditDlg", 0x96000000u, 0, Rect{0, 0, 360, 150});
    }
    {
      MousePaletteDlg palette(0x00FF00);
      DrawDialog<MousePaletteDlg>("colour palette", palette, MousePaletteDlg::kTitle, 0x96000000u, ws::kExToolWindow,
                                  Rect{0, 0, MousePaletteDlg::kWidth, MousePaletteDlg::kHeight});
    }
    {
      ProfileDlg profiles(w, session_->db(), 1, wm::kUser + 99);
      DrawDialog<ProfileDlg>("profile list", profiles, u"ProfileDlg", ws::kPopup, ws::kExToolWindow,
                             Rect{0, 0, 200, ProfileDlg::kHeight});
    }
  }

  const test::TempFolder temp_{"rodent-fit"};
  const std::string root_ = temp_.str();
  RecordingUrlOpener urls_;
  std::unique_ptr<QtBackend> backend_;
  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<ShellSession> session_;
  std::string language_, where_;
  std::set<std::string> findings_;
};

}  // namespace

TEST_F(TextFit, EveryTextFitsItsControlInEveryLanguage) {
  MainWindow& w = *session_->window();
  // A macro with events, so that the event list has rows to draw.
  if (MControl* add = w.FindControl(MacroId::kAddMacro)) add->UserClick();
  w.macro_page().InsertEvents(kCmdInsertLeftClick);
  QtBackend::ProcessEvents();

  for (int lcid : kLanguages) {
    w.ChangeLanguage(lcid);
    ASSERT_EQ(session_->language(), lcid);
    language_ = LanguageLabel(lcid);
    DrawMainWindow();
    DrawDialogs();
  }
  w.ChangeLanguage(1033);
  for (const std::string& f : findings_) ADD_FAILURE() << f;
}

// The check itself: a text too wide for its button, a wrapped text too tall
// for its label, and one that fits, each drawn by the real view.
TEST_F(TextFit, TheCheckFindsWhatDoesNotFit) {
  MainWindow& w = *session_->window();
  language_ = "test";
  where_ = "main window";
  auto* button = w.FindControlAs<MControlFont>(SettingsId::kUpdate);
  ASSERT_NE(button, nullptr);
  DrawWithTitles(button, {u"OK"});
  EXPECT_TRUE(findings_.empty());
  DrawWithTitles(button, {std::u16string(80, u'W')});
  auto* body = w.FindControlAs<MControlFont>(SettingsId::kTrayNote);
  ASSERT_NE(body, nullptr);
  std::u16string many_lines;
  for (int i = 0; i < 40; ++i) many_lines += u"line\n";
  DrawWithTitles(body, {many_lines});
  auto* capture = w.FindControlAs<MEdit>(KeyId::kKeyCapture);
  ASSERT_NE(capture, nullptr);
  const std::u16string hint = capture->GetHint();
  capture->SetHint(u"A hint far too long for the key capture field: " + std::u16string(40, u'W'));
  QtBackend::ProcessEvents();
  Draw(*capture);
  capture->SetHint(hint);
  const std::vector<std::string> found(findings_.begin(), findings_.end());
  ASSERT_EQ(found.size(), 3u);
  EXPECT_NE(found[0].find("MButton 276: \"WWW"), std::string::npos) << found[0];
  EXPECT_NE(found[0].find("px too wide"), std::string::npos) << found[0];
  EXPECT_NE(found[1].find("MEdit " + std::to_string(static_cast<int>(KeyId::kKeyCapture)) + ": \"A hint"),
            std::string::npos) << found[1];
  EXPECT_NE(found[2].find("MText 283: "), std::string::npos) << found[2];
  EXPECT_NE(found[2].find("px too tall"), std::string::npos) << found[2];
  findings_.clear();
}
