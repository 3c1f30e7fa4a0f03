// The toolkit gallery: every control class in one window, drawn by the Qt view.
//   gallery                      shows the window
//   gallery --screenshot FILE    renders it offscreen to a PNG and exits
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/window_view.h"
#include "ui/ui.h"

using namespace rodent;

namespace {

// A dialog holding one of each control class, laid out in columns: the tab strip at x=0, then
// columns at 210, 570 and 930. Every message it receives is printed to stdout.
class GalleryDlg final : public MDialog {
 public:
  // The client rectangle `c` sizes the tab strip (c.bottom) and places the title-bar buttons
  // (c.right). Each Build call gets the left edge of its column.
  void InitUI(Rect c) override {
    BuildFrame(c);
    BuildButtons(210);
    BuildDevicePage(570);
    BuildRightColumn(930);
    SetMTimer(30);
  }

  int OnMessage(int id, int kind, WParam w, LParam l) override {
    // w and l are widened to 64 bits so one format fits any WParam/LParam width. The flush makes
    // each line appear at once even when stdout is a pipe.
    std::printf("control %d kind %d w %llu l %lld\n", id, kind, static_cast<unsigned long long>(w),
                static_cast<long long>(l));
    std::fflush(stdout);
    // Only three ids react. 1 (close) closes and quits, 2 (minimize) minimizes, and a click on 73
    // sets bar 74 to w*20; for example, w=3 gives 60. Every message returns 1.
    if (id == 1 && kind == msg::kClick) {
      Close();
      QApplication::quit();
    }
    if (id == 2 && kind == msg::kClick) OnMinimize();
    if (id == 73 && kind == msg::kClick) FindControlAs<MProgress>(74)->SetProgress(int(w) * 20);
    return 1;
  }

 private:
  template <class T>
  T* Make(int id, Rect r, const std::u16string& title = {}) {
    // Returns the address of the control CreateControlOf hands back, so a caller can configure it
    // in one expression.
    return &CreateControlOf<T>(id, r, title);
  }
  MText* Caption(int x, int y, const std::u16string& text, int w = 340) {
    // Every caption shares id 0. The default width of 340 matches each column's width.
    auto* t = &CreateControlOf<MText>(0, Rect{x, y, x + w, y + 18}, text, true);
    t->SetFontSize(11);
    t->SetFont({}, 11, true);
    t->SetTextColor(0xFF8A93A0);
    return t;
  }

  void BuildFrame(Rect c) {
    auto* tabs = Make<MTabCtrl>(48, Rect{0, 0, 190, c.bottom});
    tabs->SetItemSize(190, 56);
    // Only in BuildFrame are tabs created; their ids are 1, 2, 3, 4, 5 and 7, with 6 skipped.
    tabs->SetPadding(0, 190, 90, 300);
    const char16_t* names[] = {u"Home", u"Keys", u"DPI", u"Macro", u"Light", u"Settings"};
    const int ids[] = {1, 2, 3, 4, 5, 7};
    // All six tabs get the same icon path; only names and ids differ.
    for (int i = 0; i < 6; ++i) tabs->AddItem(names[i], ids[i], u"icon\\tab_home.png");
    tabs->SetSelectItem(2, false);
    // Labels made directly with CreateControlOf pass the extra `true` that Make does not forward.
    auto* logo = &CreateControlOf<MText>(34, Rect{0, 24, 190, 60}, u"RODENT", true);
    logo->SetFont({}, 20, true);
    logo->SetAlign(align::kCenter | align::kVCenter);
    auto* title = &CreateControlOf<MText>(35, Rect{210, 12, 900, 44}, u"Toolkit gallery", true);
    title->SetFont({}, 18, true);
    // The title-bar buttons are 28 px squares placed right to left every 32 px from c.right-12:
    // close (1), maximize (3), minimize (2), settings (4).
    auto* close = Make<CImageButton>(1, Rect{c.right - 40, 12, c.right - 12, 40});
    close->SetImage(u"sysbtn_close.png", 4);
    close->SetTooltip(u"Close");
    auto* max = Make<CImageButton>(3, Rect{c.right - 72, 12, c.right - 44, 40});
    max->SetImage(u"sysbtn_maximize.png", 4);
    auto* min = Make<CImageButton>(2, Rect{c.right - 104, 12, c.right - 76, 40});
    min->SetImage(u"sysbtn_min.png", 4);
    auto* set = Make<CImageButton>(4, Rect{c.right - 136, 12, c.right - 108, 40});
    set->SetImage(u"sysbtn_setting.png", 4);
  }

  // Each caption sits about 20 px above its first row. Rows are stacked by hand, so moving one
  // block means shifting the y values below it.
  void BuildButtons(int x) {
    Caption(x, 60, u"MBUTTON · ACCENT · TOGGLE · CICON · CTEXT · CHELPBUTTON");
    Make<MButton>(10, Rect{x, 82, x + 104, 114}, u"Apply");
    Make<AccentButton>(11, Rect{x + 116, 82, x + 220, 114}, u"Save");
    auto* toggle = Make<ToggleButton>(12, Rect{x + 232, 82, x + 286, 114}, u"Shift");
    // One toggle is checked and one is not, so both looks appear side by side.
    toggle->SetCheck(true);
    Make<ToggleButton>(13, Rect{x + 292, 82, x + 340, 114}, u"Ctrl");
    auto* icon = Make<CIconButton>(14, Rect{x, 124, x + 140, 156}, u"Profile 1");
    icon->SetIcon(u"icon\\icon_arrow_up.png");
    Make<CTextButton>(15, Rect{x + 152, 124, x + 290, 156}, u"Open website")
        ->SetAlign(align::kLeft | align::kVCenter);
    Make<CHelpButton>(16, Rect{x + 306, 128, x + 330, 152}, u"Higher DPI moves the pointer further");
    auto* disabled = Make<MButton>(17, Rect{x, 164, x + 104, 192}, u"Disabled");
    disabled->SetEnabled(false);

    Caption(x, 204, u"CCHECK · CRADIOBUTTON · MCOMBOBOX · RADIOCOMBOBOX");
    Make<CCheckButton>(20, Rect{x, 226, x + 170, 250}, u"Wake by movement")->SetCheck(true);
    Make<CCheckButton>(21, Rect{x + 176, 226, x + 340, 250}, u"Lights off moving");
    auto* r1 = Make<CRadioButton>(22, Rect{x, 256, x + 100, 280}, u"1.0mm");
    auto* r2 = Make<CRadioButton>(23, Rect{x + 110, 256, x + 210, 280}, u"2.0mm");
    // The two radios share the group "LOD", and the RadioComboBoxes below share "family". Only one
    // member of each group is checked here.
    r1->SetGroup(u"LOD");
    r2->SetGroup(u"LOD");
    r1->SetCheck(true);
    auto* sleep = Make<MComboBox>(24, Rect{x, 288, x + 160, 320});
    const char16_t* mins[] = {u"1 min", u"2 min", u"5 min", u"10 min", u"30 min"};
    for (int i = 0; i < 5; ++i) sleep->AddItem(mins[i], i);
    // Item data equals the index, so SetCurSel(2) lands on "5 min" whether it counts by position
    // or by data.
    sleep->SetCurSel(2);
    auto* fam1 = Make<RadioComboBox>(25, Rect{x + 170, 288, x + 340, 320});
    fam1->AddItem(u"Left button", 1);
    fam1->SetCurSel(0);
    fam1->SetGroup(u"family");
    fam1->SetCheck(1);
    auto* fam2 = Make<RadioComboBox>(26, Rect{x + 170, 326, x + 340, 358});
    fam2->AddItem(u"Volume up", 6);
    fam2->SetCurSel(0);
    fam2->SetGroup(u"family");

    Caption(x, 370, u"MEDIT · NUMBEREDIT");
    auto* capture = Make<MEdit>(30, Rect{x, 392, x + 200, 424});
    capture->SetTitle(u"Ctrl + A");
    // The limit of 3 characters matches the width of the initial "255".
    Make<NumberEdit>(31, Rect{x + 210, 392, x + 280, 424}, u"255")->SetLimitText(3);
    Make<MEdit>(32, Rect{x, 432, x + 280, 464})->SetHint(u"Macro name");

    Caption(x, 478, u"DPISLIDER · LIGHTSLIDER · MPROGRESS · 2");
    auto* dpi_slider = Make<DPISlider>(40, Rect{x, 498, x + 340, 540});
    dpi_slider->SetRange(1, 520);
    dpi_slider->SetDPIDesc(u"26000", u"50");
    dpi_slider->SetProgress(32);
    auto* light = Make<LightSlider>(41, Rect{x, 546, x + 200, 576});
    // Max 4 with progress 3 agrees with the static label beside it ("75%"). That label is text set
    // once and is not tied to the slider.
    light->SetMaxValue(4);
    light->SetProgress(3);
    auto* speed = &CreateControlOf<MText>(42, Rect{x + 210, 546, x + 340, 576}, u"Brightness: 75%", true);
    speed->SetTextColor(0xFFB8BEC7);
    auto* bar = Make<MProgress>(74, Rect{x, 586, x + 340, 598});
    bar->SetProgress(60);
    auto* run = Make<BusyBar>(44, Rect{x, 608, x + 340, 620});
    // Timer ticks are stepped by hand right after starting, so the bar's position does not depend
    // on how long the window has been up.
    run->SetRun(1, 2);
    run->AddMTimer();
    for (int i = 0; i < 25; ++i) run->OnMTimer();  // mid-track in a screenshot

    Caption(x, 634, u"CONNECTIONSTATUS · BATTERYCTRL · MPICTURE");
    // Two instances show state 1 and state 0 next to each other.
    Make<ConnectionStatus>(50, Rect{x, 656, x + 165, 688}, u"Linked (2.4G)")->SetState(1);
    Make<ConnectionStatus>(54, Rect{x + 175, 656, x + 340, 688}, u"Not connected")->SetState(0);
    Make<BatteryCtrl>(51, Rect{x, 696, x + 96, 720})->SetBatteryInfo(85, 1);
    Make<MPicture>(52, Rect{x, 728, x + 90, 776})->SetImage(u"logo.png");
    auto* text = &CreateControlOf<MText>(55, Rect{x + 100, 728, x + 340, 776},
                                         u"Labels wrap when their rectangle is tall enough to hold more lines.", true);
    text->SetTextColor(0xFFB8BEC7);
  }

  void BuildDevicePage(int x) {
    Caption(x, 60, u"DPICONTROL");
    auto* dpi = Make<DPIControl>(116, Rect{x, 82, x + 340, 150});
    // The six values are paired with colors by index.
    const int values[] = {800, 1600, 2400, 3200, 6400, 26000};
    const ColorRef colors[] = {0x0009F1, 0xEF6B00, 0x4CF500, 0x20A3FF, 0xFFFF00, 0xC9018F};
    for (int i = 0; i < 6; ++i) dpi->AddItem(values[i], colors[i]);
    dpi->SetSelectItem(1);

    Caption(x, 164, u"REPORTECTRL");
    auto* rate = Make<ReportRateSelector>(125, Rect{x, 186, x + 340, 220});
    // The value passed per rate is 8, 4, 2 or 1. SetSelectItemValue(1) matches that value, so it
    // selects "1000Hz", not the second item.
    rate->AddItem(u"125Hz", 8, 0x0108F1);
    rate->AddItem(u"250Hz", 4, 0xED6B00);
    rate->AddItem(u"500Hz", 2, 0x4DF600);
    rate->AddItem(u"1000Hz", 1, 0x20A3FF);
    rate->SetSelectItemValue(1);

    Caption(x, 234, u"MPALETTE · CAREA · CROUNDAREA · CCOLORBUTTON");
    auto* palette = Make<MPalette>(226, Rect{x, 256, x + 210, 380});
    // The palette's selection and the CArea use the same color value.
    palette->SetSelectColor(0xFF8C1E);
    Make<CArea>(227, Rect{x + 222, 256, x + 340, 316})->SetTransparent(0xFF8C1E);
    Make<CRoundArea>(228, Rect{x + 222, 326, x + 262, 366})->SetTransparent(0x00DEFF);
    const ColorRef presets[] = {0x0000FF, 0xFF00F0, 0xFF0C00, 0xFCFF00, 0x06FF00, 0x00DEFF, 0x0048FF, 0xFFFFFF};
    for (int i = 0; i < 8; ++i) {
      // Eight buttons 36 px wide every 42 px, ids 209..216, all in group "DEFAULTCOLOR". For
      // example, i=2 gives id 211 at x+84.
      auto* b = Make<CColorButton>(209 + i, Rect{x + i * 42, 390, x + i * 42 + 36, 420});
      b->SetColor(presets[i]);
      b->SetGroup(u"DEFAULTCOLOR");
    }
    // Checks the third preset, found by its id.
    FindControlAs<CColorButton>(211)->SetCheck(true);

    Caption(x, 434, u"BUTTONLIST");
    auto* keys = Make<ButtonList>(68, Rect{x, 456, x + 340, 606});
    keys->AddItem(u"Button 1", u"Left click", 0);
    keys->AddItem(u"Button 2", u"Right click", 2);
    keys->AddItem(u"Button 3", u"DPI +", 1);
    keys->SetSelectItem(1);

    Caption(x, 620, u"DLISTBOX");
    auto* profiles = Make<EditableList>(31, Rect{x, 642, x + 340, 770});
    profiles->AddString(u"Profile 1", 1);
    profiles->AddString(u"Profile 2", 2);
    profiles->AddString(u"Tournament", 3);
    profiles->AddString(u"Office", 4);
    profiles->SetCurSel(2);
  }

  void BuildRightColumn(int x) {
    Caption(x, 60, u"DEVICECARDLIST (PAGED)");
    // Devices are keyed by 1001..1003, and the setters below address them by that key. 1003 gets
    // no state, version or battery call.
    auto* devices = Make<DeviceCardList>(57, Rect{x, 82, x + 340, 282});
    devices->SetVersionText(u"Firmware");
    devices->AddDevice(u"Rodent Pro Wireless", 1001, u"device\\pro.png");
    devices->AddDevice(u"Rodent Lite", 1002, u"device\\lite.png");
    devices->AddDevice(u"Rodent Mini", 1003, u"device\\mini.png");
    devices->SetDeviceState(1001, 1, 1);
    devices->SetDeviceVersion(1001, 0x130);
    devices->SetDeviceBattery(1001, 0, 85);
    devices->SetDeviceState(1002, 0, 1);
    devices->SetSelectDevice(1001);

    Caption(x, 296, u"MOUSEPICTURE");
    auto* mouse = Make<MousePicture>(108, Rect{x, 318, x + 340, 490});
    mouse->SetImage(u"device\\pro_top.png");
    mouse->AddItem(u"Left", 0, 0, Point{90, 50}, Point{150, 50}, 1);
    mouse->AddItem(u"Wheel", 2, 1, Point{175, 40}, Point{240, 40}, 1);
    mouse->AddItem(u"Forward", 3, 0, Point{90, 100}, Point{140, 100}, 0);
    mouse->AddItem(u"DPI", 7, 1, Point{175, 120}, Point{240, 120}, 0);
    mouse->SetSelectItem(1);

    // A page (MTabLayout) holding the macro controls; children are placed relative to it.
    Caption(x, 504, u"MTABLAYOUT · MACROLIST · EVENTLIST");
    // The page is 244 px tall (770-526). Its two lists fill that height side by side: 0..130 and
    // 140..340, with a 10 px gap.
    auto* page = Make<MTabLayout>(53, Rect{x, 526, x + 340, 770});
    auto* macros = &page->CreateControlOf<MacroList>(156, Rect{0, 0, 130, 244});
    macros->AddString(u"Custom 1", 1);
    macros->AddString(u"Reload", 2);
    macros->AddString(u"Combo", 3);
    macros->SetCurSel(0);
    auto* rec = &page->CreateControlOf<EventList>(166, Rect{140, 0, 340, 244});
    // The six rows read down A, delay, up A, down LB, delay, up LB.
    rec->AddString(u"\u2193  A", 2, 65, 1);
    rec->AddString(u"10 ms", 1, 10, 2);
    rec->AddString(u"\u2191  A", 3, 65, 1);
    rec->AddString(u"\u2193  LB", 4, 1, 3);
    rec->AddString(u"10 ms", 1, 10, 4);
    rec->AddString(u"\u2191  LB", 5, 1, 3);
    rec->SetSelectItem(3);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* screenshot = nullptr;
  // The loop stops one short of argc, so argv[i+1] always exists. A trailing "--screenshot"
  // without a file is ignored, and the last pair given wins.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];
  // An offscreen platform is forced only when the user has not chosen one. It must be set before
  // QApplication is constructed.
  if (screenshot && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication app(argc, argv);
  QtBackend backend;
  backend.SetFitToWorkArea(!screenshot);  // a screenshot shows the window at its own size
  // Image paths given to controls are resolved against the executable's folder.
  Manager::SetResourceRoot(FromUtf8(QCoreApplication::applicationDirPath().toStdString()));

  GalleryDlg dlg;
  // The window is 1300x788. Failure to create it exits with 1 before any event loop runs.
  if (!dlg.Create(nullptr, u"Rodent gallery", ws::kPopup | ws::kVisible, 0, Rect{0, 0, 1300, 788})) return 1;
  dlg.CenterWindow();

  if (screenshot) {
    // A fixed five passes give layout and painting a chance to run; nothing waits for a condition.
    for (int i = 0; i < 5; ++i) QtBackend::ProcessEvents();
    WindowView* view = backend.ViewOf(dlg);
    if (!view) return 1;
    const QPixmap shot = view->grab();
    // The file name is converted from the local 8-bit encoding. A failed write prints to stderr
    // and exits 1.
    if (!shot.save(QString::fromLocal8Bit(screenshot), "PNG")) {
      std::fprintf(stderr, "gallery: cannot write %s\n", screenshot);
      return 1;
    }
    std::printf("gallery: wrote %s (%dx%d)\n", screenshot, shot.width(), shot.height());
    return 0;
  }
  return app.exec();
}
