// The Qt view under QT_QPA_PLATFORM=offscreen: input on the drawn widgets
// reaches OnMessage with the same kinds as the headless user's, model changes
// from another thread reach the widgets, and the gallery renders.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "ui/qt/control_accessible.h"
#include "ui/qt/control_painter.h"
#include "ui/qt/control_view.h"
#include "ui_qt/offscreen_app.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/theme.h"
#include "ui/qt/window_view.h"
#include "ui/ui.h"

using namespace rodent;

namespace {

// One OnMessage call as the dialog saw it; the defaulted == lets whole vectors of them be compared
// in a single EXPECT_EQ.
struct Received {
  int id;
  int kind;
  WParam w;
  friend bool operator==(const Received&, const Received&) = default;
};

// A dialog that records every message it gets. build runs inside InitUI, so the controls a test
// asks for exist as soon as Create returns; OnMessage answers 1 for each control message.
class TestDialog : public MDialog {
 public:
  std::function<void(MDialog&, Rect)> build;
  std::vector<Received> messages;
  std::vector<unsigned> window_messages;
  std::vector<RawKeyEvent> keys;
  void InitUI(Rect c) override {
    if (build) build(*this, c);
  }
  int OnMessage(int id, int kind, WParam w, LParam) override {
    messages.push_back({id, kind, w});
    return 1;
  }
  // Keeps the id of every window message, decodes wm::kInput into a RawKeyEvent when
  // GetRawKeyEvent succeeds, and still hands the message to MDialog so the base handling runs as
  // usual.
  LResult OnWindowMessage(unsigned message, WParam w, LParam l) override {
    window_messages.push_back(message);
    RawKeyEvent e;
    if (message == wm::kInput && GetRawKeyEvent(l, &e)) keys.push_back(e);
    return MDialog::OnWindowMessage(message, w, l);
  }
};

class QtViewTest : public ::testing::Test {
 protected:
  // The offscreen QApplication is made once for the whole suite; each test gets its own QtBackend
  // in SetUp.
  static void SetUpTestSuite() { test::EnsureOffscreenApplication(); }
  void SetUp() override { backend = std::make_unique<QtBackend>(); }
  // The dialog goes before the backend it was created under, and the remaining queued events are
  // then run so that nothing this test posted is still waiting when the next test starts.
  void TearDown() override {
    dlg.reset();
    backend.reset();
    QtBackend::ProcessEvents();
  }

  // The window is 600x400 (650-50 by 450-50), the size that later grabbed images are checked
  // against.
  TestDialog& Open(std::function<void(MDialog&, Rect)> build) {
    dlg = std::make_unique<TestDialog>();
    dlg->build = std::move(build);
    EXPECT_TRUE(dlg->Create(nullptr, u"QtTest", ws::kPopup | ws::kVisible, 0, Rect{50, 50, 650, 450}));
    Pump();
    return *dlg;
  }
  // One round of events can post more; three rounds let work posted while handling earlier events
  // also run before a test looks at the widgets.
  static void Pump() {
    for (int i = 0; i < 3; ++i) QtBackend::ProcessEvents();
  }
  // Maps a control id to the QWidget the backend made for it, or null when the dialog has no such
  // control.
  QWidget* Widget(int id) {
    MControl* c = dlg->FindControl(id);
    return c ? static_cast<QWidget*>(backend->ViewOf(*c)) : nullptr;
  }
  // On a release the held buttons are empty, as Qt reports them once the button is up; the global
  // position comes from mapToGlobal so both positions agree. sendEvent delivers at once, without
  // the event loop.
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  // A press and a release at the same widget-local point, which the controls take as one click.
  static void Click(QWidget* w, QPoint at) {
    Mouse(w, QEvent::MouseButtonPress, at);
    Mouse(w, QEvent::MouseButtonRelease, at);
  }

  std::unique_ptr<QtBackend> backend;
  std::unique_ptr<TestDialog> dlg;
};

}  // namespace

TEST_F(QtViewTest, ClickOnADrawnButtonReachesOnMessageAsKind2) {
  Open([](MDialog& d, Rect) {
    d.CreateControlOf<MButton>(33, Rect{20, 20, 140, 56}, u"OK");
    d.CreateControlOf<CCheckButton>(34, Rect{20, 70, 200, 94}, u"Check");
  });
  QWidget* button = Widget(33);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  // Rect is left, top, right, bottom while QRect is x, y, width, height: Rect{20, 20, 140, 56}
  // becomes width 120 and height 36.
  EXPECT_EQ(button->geometry(), QRect(20, 20, 120, 36));
  // Points are widget-local: (60, 18) lies near the middle of the 120x36 button.
  Click(button, QPoint(60, 18));
  Click(Widget(34), QPoint(5, 12));
  // The button reports w 0; the check box, clicked from unchecked, reports its new state 1.
  EXPECT_EQ(dlg->messages, (std::vector<Received>{{33, 2, 0}, {34, 2, 1}}));
  // A press that is released outside the button is not a click.
  Mouse(button, QEvent::MouseButtonPress, QPoint(60, 18));
  // (400, 300) is far outside the 120x36 button, so this press and release pair must add no
  // message.
  Mouse(button, QEvent::MouseButtonRelease, QPoint(400, 300));
  EXPECT_EQ(dlg->messages.size(), 2u);
}

TEST_F(QtViewTest, HelpButtonsShowTheirTextOnHoverAndClick) {
  Open([](MDialog& d, Rect) {
    d.CreateControlOf<CHelpButton>(33, Rect{20, 20, 44, 44}).SetTooltip(u"Help by tooltip");
    d.CreateControlOf<CHelpButton>(34, Rect{60, 20, 84, 44}, u"Help by title");
    d.CreateControlOf<CHelpButton>(35, Rect{100, 20, 124, 44}, u"Title").SetTooltip(u"Tooltip wins");
  });
  // Each row names the text the tooltip must show: 33 has only a tooltip, 34 only a title, and 35
  // has both, where the tooltip is the one shown.
  const struct {
    int id;
    const char* text;
  } rows[] = {{33, "Help by tooltip"}, {34, "Help by title"}, {35, "Tooltip wins"}};
  for (const auto& row : rows) {
    QWidget* help = Widget(row.id);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->toolTip(), QString::fromUtf8(row.text)) << row.id;
    Click(help, QPoint(10, 10));
    // Pumped before reading the messages, so anything the click queued has run.
    Pump();
    EXPECT_EQ(dlg->messages.back(), (Received{row.id, 2, 0}));
  }
}

// A window larger than the screen (the offscreen screen is 800x600) is drawn
// smaller; clicks still land on what is drawn under them.
TEST_F(QtViewTest, AWindowLargerThanTheScreenIsDrawnSmallerAndClicksStillHit) {
  // Made by hand rather than with Open, because the window needs its own size and a CenterWindow
  // call before the first pump.
  dlg = std::make_unique<TestDialog>();
  dlg->build = [](MDialog& d, Rect) {
    d.CreateControlOf<MButton>(33, Rect{1000, 700, 1200, 760}, u"Far corner");
    auto* list = &d.CreateControlOf<MacroList>(156, Rect{100, 100, 400, 400});
    list->AddString(u"a", 1);
    list->AddString(u"b", 2);
  };
  // 1300x788 is larger than the offscreen work area, so the view has to be drawn at a scale below
  // 1.
  ASSERT_TRUE(dlg->Create(nullptr, u"Big", ws::kPopup | ws::kVisible, 0, Rect{0, 0, 1300, 788}));
  dlg->CenterWindow();
  Pump();
  const Rect area = backend->WorkArea();
  const double scale = dlg->GetViewScale();
  ASSERT_LT(scale, 1.0);
  WindowView* view = backend->ViewOf(*dlg);
  ASSERT_NE(view, nullptr);
  EXPECT_LE(view->width(), area.Width());
  EXPECT_LE(view->height(), area.Height());
  // The model keeps its own units: the client rect stays the full 1300x788 while the widgets are
  // drawn smaller.
  EXPECT_EQ(dlg->GetClientRect(), (Rect{0, 0, 1300, 788}));
  QWidget* button = Widget(33);
  // Drawn positions are model positions times the scale, within a pixel of rounding; at a scale of
  // 0.5 the button would sit at x 500 and be 100 wide.
  EXPECT_NEAR(button->x(), 1000 * scale, 1);
  EXPECT_NEAR(button->width(), 200 * scale, 1);
  // Three pixels in from the drawn right edge, so the far end of a scaled widget must still map
  // back inside the button.
  Click(button, QPoint(button->width() - 3, button->height() / 2));
  // The second row (rows of 30 below a 4-pixel border) at the drawn scale.
  Click(Widget(156), QPoint(int(50 * scale), int((4 + 30 + 10) * scale)));
  // The list reports row index 1 for the second row, just as it does unscaled in
  // SliderListAndDpiInputMapToTheirKinds.
  EXPECT_EQ(dlg->messages, (std::vector<Received>{{33, 2, 0}, {156, 2, 1}}));
}

namespace {
// Sends both the press and the release, straight to w rather than through whichever widget has
// focus.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(w, &release);
}
// The focused widget may be an inner child of a control's view, such as an edit's QLineEdit, so
// the walk climbs parents to the nearest ControlView; -1 means the focus is outside every control.
int FocusedId(QWidget* window) {
  QWidget* f = window->focusWidget();
  while (f && !dynamic_cast<ControlView*>(f)) f = f->parentWidget();
  return f ? static_cast<ControlView*>(f)->control()->GetID() : -1;
}
}  // namespace

// Tab and Shift+Tab go through every control that takes input in the order
// they were made; labels, pictures, disabled and hidden controls are passed over.
TEST_F(QtViewTest, TabReachesEveryInteractiveControlAndKeysActivateThem) {
  Open([](MDialog& d, Rect) {
    d.CreateControlOf<MText>(40, Rect{20, 20, 100, 50}, u"Speed", true);
    auto* slider = &d.CreateControlOf<LightSlider>(14, Rect{110, 20, 330, 50});
    slider->SetMaxValue(4);
    d.CreateControlOf<MButton>(33, Rect{20, 60, 140, 96}, u"Apply");
    d.CreateControlOf<MButton>(35, Rect{150, 60, 270, 96}, u"Off").SetEnabled(false);
    d.CreateControlOf<CCheckButton>(34, Rect{20, 100, 200, 124}, u"Start minimised");
    d.CreateControlOf<CImageButton>(38, Rect{400, 10, 430, 40}).SetTooltip(u"Close");
    auto* list = &d.CreateControlOf<MacroList>(17, Rect{20, 140, 220, 300});
    list->AddString(u"Macro 1", 1);
    list->AddString(u"Macro 2", 2);
    d.CreateControlOf<MButton>(36, Rect{300, 140, 400, 170}, u"Hidden").SetVisible(false);
    d.CreateControlOf<MEdit>(13, Rect{300, 200, 400, 230});
  });
  WindowView* view = backend->ViewOf(*dlg);
  // The window is made active first so that setFocus and the Tab moves have an active window to
  // act in.
  QApplication::setActiveWindow(view);
  Widget(14)->setFocus(Qt::TabFocusReason);
  // Six Tabs from the slider give seven entries; the final 14 shows the order wraps from the edit
  // back to the first control. Label 40, disabled 35 and hidden 36 never appear.
  std::vector<int> order{FocusedId(view)};
  for (int i = 0; i < 6; ++i) {
    Key(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(FocusedId(view));
  }
  EXPECT_EQ(order, (std::vector<int>{14, 33, 34, 38, 17, 13, 14}));
  // Shift+Tab from the slider goes backwards across the wrap to the edit 13.
  Key(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FocusedId(view), 13);

  dlg->messages.clear();
  Key(Widget(33), Qt::Key_Space);   // a button: clicked
  Key(Widget(34), Qt::Key_Return);  // a check box: toggled
  Key(Widget(14), Qt::Key_Right);   // a slider: one step
  Key(Widget(17), Qt::Key_Down);    // a list: the first line, then the next
  Key(Widget(17), Qt::Key_Down);
  // One slider step sends two messages, kind 8 then kind 2, both with the new position 1; the
  // list's first Down selects row 0 and the second row 1.
  EXPECT_EQ(dlg->messages, (std::vector<Received>{{33, 2, 0}, {34, 2, 1}, {14, 8, 1}, {14, 2, 1}, {17, 2, 0}, {17, 2, 1}}));
  EXPECT_TRUE(dlg->FindControlAs<CCheckButton>(34)->GetCheck());
  Key(Widget(14), Qt::Key_Left);
  // Two Lefts from position 1: the first reaches 0, the second finds the slider already at its
  // start, so the progress stays 0.
  Key(Widget(14), Qt::Key_Left);    // at the start: nothing more
  EXPECT_EQ(dlg->FindControlAs<LightSlider>(14)->GetProgress(), 0);

  // Screen readers: a role, and a name from the title, the tooltip or the label beside it.
  auto name = [&](int id) { return QAccessible::queryAccessibleInterface(Widget(id))->text(QAccessible::Name); };
  EXPECT_EQ(name(33), QStringLiteral("Apply"));
  EXPECT_EQ(name(38), QStringLiteral("Close"));
  // The slider has no title, so its name comes from the label 40 drawn beside it.
  EXPECT_EQ(name(14), QStringLiteral("Speed"));
  QAccessibleInterface* check = QAccessible::queryAccessibleInterface(Widget(34));
  EXPECT_EQ(check->role(), QAccessible::CheckBox);
  EXPECT_TRUE(check->state().checked);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Widget(14))->role(), QAccessible::Slider);
  // The press action does what Space does.
  dlg->messages.clear();
  // The check box was turned on by Return above, so pressing it again turns it off and it reports
  // 0.
  check->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(dlg->messages, (std::vector<Received>{{34, 2, 0}}));
}

namespace {
// What a screen reader would be told: (event type, control id or -1 for a window, child).
struct Heard {
  QAccessible::Event type;
  int id;
  int child;
  friend bool operator==(const Heard&, const Heard&) = default;
};
// Kept at namespace scope because Record is handed over as a plain function and can carry no
// capture; each check clears it first so only the events of the step under test are compared.
std::vector<Heard> g_heard;
// Events for objects that are not control views, such as whole windows, are filed under id -1.
void Record(QAccessibleEvent* e) {
  auto* view = dynamic_cast<ControlView*>(e->object());
  g_heard.push_back({e->type(), view ? view->control()->GetID() : -1, e->child()});
}
// child defaults to -1, the value for events about a control or window as a whole rather than one
// of its items.
bool HeardOf(QAccessible::Event type, int id, int child = -1) {
  return std::find(g_heard.begin(), g_heard.end(), Heard{type, id, child}) != g_heard.end();
}
}  // namespace

// List-like controls show their items as children with a role, a name, their
// place and states; every change the program or the keyboard makes is sent as
// an accessibility event from the view's sync; sliders take a value.
TEST_F(QtViewTest, ScreenReadersReadItemsAndHearEveryChange) {
  // From here on every accessibility event is collected in g_heard, until the observer is reset at
  // the end of the test.
  SetAccessibleEventObserver(&Record);
  Open([](MDialog& d, Rect) {
    auto& keys = d.CreateControlOf<ButtonList>(20, Rect{20, 20, 260, 200});
    keys.AddItem(u"Left button", u"Left click", 1);
    keys.AddItem(u"Right button", u"Right click", 2);
    keys.AddItem(u"Middle button", u"Middle click", 3);
    auto& dpi = d.CreateControlOf<DPIControl>(21, Rect{20, 220, 500, 300});
    for (int v : {400, 800, 1600}) dpi.AddItem(v, 0xFF);
    dpi.SetSelectItem(1);
    auto& tabs = d.CreateControlOf<MTabCtrl>(22, Rect{520, 20, 590, 200});
    tabs.AddItem(u"Home", 1);
    tabs.AddItem(u"Hidden", 6);
    tabs.AddItem(u"DPI", 3);
    tabs.SetItemVisible(1, false);
    d.CreateControlOf<LightSlider>(14, Rect{20, 320, 300, 350}).SetMaxValue(10);
    d.CreateControlOf<NumberEdit>(13, Rect{320, 320, 400, 350}).SetLimitText(4);
  });
  auto iface = [&](int id) { return QAccessible::queryAccessibleInterface(Widget(id)); };
  auto names = [&](int id) {
    QStringList out;
    for (int i = 0; i < iface(id)->childCount(); ++i) out << iface(id)->child(i)->text(QAccessible::Name);
    return out;
  };

  // Items: role, name, place; hidden tabs are left out.
  EXPECT_EQ(names(20), (QStringList{"Left button: Left click", "Right button: Right click", "Middle button: Middle click"}));
  QAccessibleInterface* third = iface(20)->child(2);
  EXPECT_EQ(third->role(), QAccessible::ListItem);
  // The description gives the item's place among its siblings: the third of three reads "3 of 3".
  EXPECT_EQ(third->text(QAccessible::Description), QStringLiteral("3 of 3"));
  EXPECT_EQ(third->parent(), iface(20));
  EXPECT_EQ(iface(20)->indexOfChild(third), 2);
  // The same object each time: pointer comparisons below, such as focusChild() against third,
  // depend on it.
  EXPECT_EQ(iface(20)->child(2), third);  // the same object each time
  // SetSelectItem(1) made the second stage the active one, so only its name ends in ", active".
  EXPECT_EQ(names(21), (QStringList{"Stage 1, 400 DPI", "Stage 2, 800 DPI, active", "Stage 3, 1600 DPI"}));
  EXPECT_EQ(iface(21)->child(1)->role(), QAccessible::RadioButton);
  EXPECT_TRUE(iface(21)->child(1)->state().checked);
  EXPECT_FALSE(iface(21)->child(0)->state().checked);
  // The tab hidden with SetItemVisible(1, false) is left out, so "DPI" is the second of two, not
  // the third of three.
  EXPECT_EQ(names(22), (QStringList{"Home", "DPI"}));
  EXPECT_EQ(iface(22)->child(1)->role(), QAccessible::PageTab);
  EXPECT_EQ(iface(22)->child(1)->text(QAccessible::Description), QStringLiteral("2 of 2"));
  // An item lies where it is drawn, and is found there.
  const QRect r = iface(20)->child(1)->rect();
  EXPECT_TRUE(iface(20)->rect().contains(r));
  // childAt takes screen coordinates, the same ones rect() returns, so the centre of item 1 finds
  // item 1.
  EXPECT_EQ(iface(20)->childAt(r.center().x(), r.center().y()), iface(20)->child(1));

  // The keyboard moves the selection: the chosen item takes the focus and is heard.
  WindowView* view = backend->ViewOf(*dlg);
  QApplication::setActiveWindow(view);
  Widget(20)->setFocus(Qt::TabFocusReason);
  // The first Down selects row 0 and the second row 1; the log is cleared only after them, so what
  // is heard next belongs to the third Down alone, which moves to child 2.
  Key(Widget(20), Qt::Key_Down);
  Key(Widget(20), Qt::Key_Down);
  g_heard.clear();
  Key(Widget(20), Qt::Key_Down);
  Pump();
  EXPECT_TRUE(HeardOf(QAccessible::Focus, 20, 2));
  EXPECT_TRUE(HeardOf(QAccessible::Selection, 20, 2));
  EXPECT_TRUE(third->state().focused && third->state().selected);
  EXPECT_FALSE(iface(20)->child(1)->state().focused);
  EXPECT_EQ(iface(20)->focusChild(), third);

  // The program changes a function: that item's new name is heard, no other.
  g_heard.clear();
  // Only the third item's text changes, so exactly one item event, NameChanged on child 2, may
  // come out of the sync.
  dlg->FindControlAs<ButtonList>(20)->SetItemKeyDesc(3, u"Back");
  Pump();
  // Events about the list as a whole (child -1) are dropped; only item events are compared.
  std::vector<Heard> items_heard;
  for (const Heard& h : g_heard)
    if (h.child >= 0) items_heard.push_back(h);
  EXPECT_EQ(items_heard, (std::vector<Heard>{{QAccessible::NameChanged, 20, 2}}));
  EXPECT_FALSE(HeardOf(QAccessible::ValueChanged, 20));  // a list's value is told by its items
  EXPECT_EQ(third->text(QAccessible::Name), QStringLiteral("Middle button: Back"));

  // Another DPI stage becomes active: both stages are heard, names and checks follow.
  g_heard.clear();
  Widget(21)->setFocus(Qt::TabFocusReason);
  // The active stage moves from index 1 to 2: the old stage loses ", active" and its check and the
  // new one gains them, so both children are heard.
  Key(Widget(21), Qt::Key_Right);
  Pump();
  EXPECT_EQ(names(21), (QStringList{"Stage 1, 400 DPI", "Stage 2, 800 DPI", "Stage 3, 1600 DPI, active"}));
  for (int child : {1, 2}) {
    EXPECT_TRUE(HeardOf(QAccessible::NameChanged, 21, child)) << child;
    EXPECT_TRUE(HeardOf(QAccessible::StateChanged, 21, child)) << child;
  }
  EXPECT_TRUE(HeardOf(QAccessible::Focus, 21, 2));

  // A slider is read and set by value; setting it is the user's drag and release.
  QAccessibleValueInterface* value = iface(14)->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->maximumValue().toInt(), 10);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->minimumStepSize().toInt(), 1);
  dlg->messages.clear();
  g_heard.clear();
  // Setting the value sends what a drag to 7 and its release send: kind 8, then kind 2, both
  // carrying 7.
  value->setCurrentValue(7);
  Pump();
  EXPECT_EQ(dlg->messages, (std::vector<Received>{{14, 8, 7}, {14, 2, 7}}));
  EXPECT_EQ(value->currentValue().toInt(), 7);
  EXPECT_TRUE(HeardOf(QAccessible::ValueChanged, 14));
  // A list has no value interface; its state is told through its items.
  EXPECT_EQ(iface(20)->valueInterface(), nullptr);
  // A number field likewise: its digits bound it, setting it is typing and Enter.
  QAccessibleValueInterface* number = iface(13)->valueInterface();
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(iface(13)->role(), QAccessible::SpinBox);
  // SetLimitText(4) allows four digits, so the largest value is 9999.
  EXPECT_EQ(number->maximumValue().toInt(), 9999);
  dlg->messages.clear();
  // The value is entered as text and confirmed; both messages are already there before any pump,
  // text changed first, then click.
  number->setCurrentValue(250);
  EXPECT_EQ(dlg->messages, (std::vector<Received>{{13, msg::kTextChanged, 0}, {13, msg::kClick, 0}}));
  EXPECT_EQ(number->currentValue().toInt(), 250);

  // A message box is an alert, read out when it appears.
  g_heard.clear();
  TestDialog box;
  box.build = [](MDialog& d, Rect) { d.CreateControlOf<MText>(40, Rect{10, 10, 300, 40}, u"The profile was saved.", true); };
  // The box has the main dialog as its parent; it lives on the stack and is destroyed explicitly
  // before the test ends.
  ASSERT_TRUE(box.Create(dlg.get(), u"MessageBox", ws::kPopup | ws::kVisible, 0, Rect{100, 100, 430, 230}));
  Pump();
  QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(backend->ViewOf(box));
  EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
  // The alert's name is the text of its only label.
  EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("The profile was saved."));
  // The Alert event is about a window, not a control, so it is filed under id -1.
  EXPECT_TRUE(HeardOf(QAccessible::Alert, -1));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->role(), QAccessible::Window);
  box.DestroyWindow();
  Pump();
  // Reset so that later tests no longer feed g_heard.
  SetAccessibleEventObserver(nullptr);
}

// The window manager resized the window (a tiling key, a forced size): the
// window takes the new size and is laid out for it.
TEST_F(QtViewTest, AResizeByTheWindowManagerReachesTheWindow) {
  Open(nullptr);
  WindowView* view = backend->ViewOf(*dlg);
  ASSERT_NE(view, nullptr);
  // A size change that starts on the Qt side must come back to the model as its new client rect.
  view->resize(720, 480);
  Pump();
  EXPECT_EQ(dlg->GetClientRect(), (Rect{0, 0, 720, 480}));
  // Our own changes are not taken for the window manager's.
  dlg->MoveWindow(Rect{60, 60, 560, 460});
  Pump();
  EXPECT_EQ(dlg->GetClientRect(), (Rect{0, 0, 500, 400}));
  EXPECT_EQ(view->size(), QSize(500, 400));
}

TEST_F(QtViewTest, SliderListAndDpiInputMapToTheirKinds) {
  Open([](MDialog& d, Rect) {
    auto* slider = &d.CreateControlOf<LightSlider>(204, Rect{20, 20, 240, 50});
    slider->SetMaxValue(4);
    auto* list = &d.CreateControlOf<MacroList>(156, Rect{20, 60, 220, 200});
    list->AddString(u"a", 1);
    list->AddString(u"b", 2);
    auto* dpi = &d.CreateControlOf<DPIControl>(116, Rect{240, 60, 560, 130});
    for (int i = 0; i < 4; ++i) dpi->AddItem(800 * (i + 1), 0x0000FF);
  });
  QWidget* slider = Widget(204);
  // The slider is 220 wide; the press at x 10 is position 0, which the slider already holds, and
  // the expected list shows it adds no message.
  Mouse(slider, QEvent::MouseButtonPress, QPoint(10, 15));   // track start: position 0
  // Moving to x 210 with the button held reaches the maximum 4 and sends kind 8; the release then
  // sends kind 2 with the same 4.
  Mouse(slider, QEvent::MouseMove, QPoint(210, 15));         // track end: position 4
  Mouse(slider, QEvent::MouseButtonRelease, QPoint(210, 15));
  // Below a 4-pixel border, rows are 30 tall: y 44 is 10 pixels into the second row, index 1,
  // whose data is 2.
  Click(Widget(156), QPoint(50, 4 + 30 + 10));                // second row
  // Stages are 80 wide, so x 200 falls in the third, index 2, reported as kind 30 with w 2.
  Click(Widget(116), QPoint(80 * 2 + 40, 50));                // third stage, away from its colour square
  // Point (18, 13) hits the first stage's colour square, reported as kind 9 with w 0 instead of a
  // stage choice.
  Click(Widget(116), QPoint(3 + 10 + 5, 8 + 5));              // first stage's colour square
  EXPECT_EQ(dlg->messages, (std::vector<Received>{{204, 8, 4}, {204, 2, 4}, {156, 2, 1}, {116, 30, 2}, {116, 9, 0}}));
  EXPECT_EQ(dlg->FindControlAs<LightSlider>(204)->GetProgress(), 4);
  EXPECT_EQ(dlg->FindControlAs<MacroList>(156)->GetCurData(), 2);
}

TEST_F(QtViewTest, EditFieldSendsFocusTextEnterAndLeaveKinds) {
  Open([](MDialog& d, Rect) {
    d.CreateControlOf<NumberEdit>(139, Rect{20, 20, 120, 52});
    d.CreateControlOf<MButton>(10, Rect{20, 80, 120, 110}, u"Other");
  });
  dlg->messages.clear();  // the window's own focus handling sends nothing
  auto* line = Widget(139)->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  // The focus-in is delivered straight to the QLineEdit; the setFocus that follows gives it
  // keyboard focus for the keys below.
  QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(line, &in);
  line->setFocus(Qt::MouseFocusReason);
  // The key event carries its text "7", which is what the QLineEdit inserts.
  QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
  QApplication::sendEvent(line, &seven);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(line, &enter);
  Click(Widget(10), QPoint(10, 10));  // clicking elsewhere leaves the field
  EXPECT_EQ(dlg->FindControlAs<MEdit>(139)->GetTitle(), u"7");
  // Expected order: 30 when focus arrives, 26 after the typed digit, 2 on Enter, 29 when the click
  // on the button takes focus away, then the button's own click.
  EXPECT_EQ(dlg->messages,
            (std::vector<Received>{{139, 30, 0}, {139, 26, 0}, {139, 2, 0}, {139, 29, 0}, {10, 2, 0}}));
}

TEST_F(QtViewTest, WorkerChangesReachTheWidgets) {
  Open([](MDialog& d, Rect) {
    d.CreateControlOf<MEdit>(34, Rect{20, 20, 220, 52});
    auto* page = &d.CreateControlOf<MTabLayout>(50, Rect{0, 100, 600, 300});
    page->CreateControlOf<MButton>(60, Rect{10, 10, 110, 40}, u"In page");
  });
  // Both changes are made on another thread; they reach the widgets only after the join and a pump
  // on the GUI thread.
  std::thread worker([this] {
    dlg->FindControlAs<MEdit>(34)->SetTitle(u"Left Shift");
    dlg->FindControl(50)->SetVisible(false);
  });
  worker.join();
  Pump();
  EXPECT_EQ(Widget(34)->findChild<QLineEdit*>()->text(), QStringLiteral("Left Shift"));
  EXPECT_FALSE(Widget(60)->isVisible());  // the page's child follows the page
  // A page's child is placed in the page's frame: Rect{10, 10, ...} inside a page at y 100 puts
  // the widget at (10, 110).
  EXPECT_EQ(Widget(60)->geometry().topLeft(), QPoint(10, 110));
  dlg->FindControl(50)->SetVisible(true);
  Pump();
  // Showing the page again shows its child with it.
  EXPECT_TRUE(Widget(60)->isVisible());
}

TEST_F(QtViewTest, PostedMessagesModalRunsAndKeysUseTheQtLoop) {
  Open(nullptr);
  // A message posted from another thread is delivered by the Qt loop, so it is seen only after
  // Pump, and exactly once.
  std::thread worker([this] { dlg->PostWindowMessage(1694, 0, 40); });
  worker.join();
  Pump();
  EXPECT_EQ(dlg->window_messages, std::vector<unsigned>{1694});

  TestDialog tip;
  // Made without kVisible; ShowModal is what shows it.
  ASSERT_TRUE(tip.Create(dlg.get(), u"UpdateTipDlg", ws::kPopup, ws::kExToolWindow, Rect{0, 0, 391, 130}));
  std::thread ender;
  // The lambda is queued, so it runs only once ShowModal's loop is processing events; it then ends
  // the modal run from yet another thread through DoOK, and ShowModal returns 1.
  QMetaObject::invokeMethod(qApp, [&] { ender = std::thread([&] { tip.DoOK(); }); }, Qt::QueuedConnection);
  EXPECT_EQ(tip.ShowModal(1), 1);
  ender.join();

  // With raw keyboard registered, key events on the view reach the dialog as wm::kInput carrying a
  // RawKeyEvent, which TestDialog stores in keys.
  ASSERT_TRUE(RegisterRawKeyboard(dlg.get()));
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(backend->ViewOf(*dlg), &a);
  QKeyEvent a_up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(backend->ViewOf(*dlg), &a_up);
  RegisterRawKeyboard(nullptr);
  ASSERT_EQ(dlg->keys.size(), 2u);
  EXPECT_EQ(dlg->keys[0].vk, 0x41);
  EXPECT_FALSE(dlg->keys[0].released);
  EXPECT_TRUE(dlg->keys[1].released);
}

TEST_F(QtViewTest, LeftAndRightModifiersAreToldApartByKeyCode) {
  Open(nullptr);
  ASSERT_TRUE(RegisterRawKeyboard(dlg.get()));
  // Each case gives a Qt key, a native key code and the vk it must become; the two Shift, Control
  // and Meta rows share a Qt key and differ only in native code, so only that code can tell them
  // apart.
  struct Case {
    int key;
    quint32 native;
    int vk;
  } cases[] = {
      {Qt::Key_Shift, 50, 0xA0},   {Qt::Key_Shift, 62, 0xA1}, {Qt::Key_Control, 37, 0xA2},
      {Qt::Key_Control, 105, 0xA3}, {Qt::Key_Alt, 64, 0xA4},   {Qt::Key_AltGr, 108, 0xA5},
      {Qt::Key_Meta, 133, 0x5B},    {Qt::Key_Meta, 134, 0x5C}, {Qt::Key_A, 38, 0x41},
  };
  ulong stamp = 1000;
  for (const Case& c : cases) {
    dlg->keys.clear();
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.native, 0, 0);
    // Each press gets its own, increasing timestamp.
    press.setTimestamp(++stamp);
    QApplication::sendEvent(backend->ViewOf(*dlg), &press);
    // One press must give exactly one recorded key, with the vk of its row.
    ASSERT_EQ(dlg->keys.size(), 1u) << c.native;
    EXPECT_EQ(dlg->keys[0].vk, c.vk) << c.native;
  }
  RegisterRawKeyboard(nullptr);
}

TEST_F(QtViewTest, EveryControlClassPaints) {
  // Order matters: names[k] is compared with the class made k-th by RODENT_CONTROL_CLASSES, and
  // the cell checks below reuse the same index.
  const std::vector<std::u16string> names = {
      u"MText", u"MPicture", u"MButton", u"AccentButton", u"ToggleButton", u"CImageButton", u"CTextButton",
      u"CIconButton", u"CHelpButton", u"CCheckButton", u"CRadioButton", u"CColorButton", u"MComboBox",
      u"RadioComboBox", u"MEdit", u"NumberEdit", u"MProgress", u"BusyBar", u"MTabCtrl", u"MTabLayout",
      u"CArea", u"CRoundArea", u"MPalette", u"DeviceCardList", u"ConnectionStatus", u"BatteryCtrl", u"DPIControl",
      u"DPISlider", u"ReportRateSelector", u"MousePicture", u"ButtonList", u"MacroList", u"EventList",
      u"LightSlider", u"EditableList"};
  Open([&](MDialog& d, Rect) {
    std::vector<MControl*> made;
    int i = 0;
// Lays the classes out six to a row in 100x60 cells, each control 95x55 with id 100 + k; the
// eighth (k 7) sits at x 100, y 60.
#define RODENT_MAKE_ONE(T)                                                             \
  {                                                                                    \
    const int k = i++, x = (k % 6) * 100, y = (k / 6) * 60;                           \
    made.push_back(&d.CreateControlOf<T>(100 + k, Rect{x, y, x + 95, y + 55}, u"Text")); \
  }
    RODENT_CONTROL_CLASSES(RODENT_MAKE_ONE)
#undef RODENT_MAKE_ONE
    ASSERT_EQ(made.size(), names.size());
    for (size_t k = 0; k < made.size(); ++k) {
      MControl* c = made[k];
      EXPECT_EQ(c->GetClassName(), names[k]);
      // Lists draw their items only; give them one.
      if (auto* dev = dynamic_cast<DeviceCardList*>(c)) dev->AddDevice(u"M", 1, u"");
      if (auto* dpi = dynamic_cast<DPIControl*>(c)) dpi->AddItem(800, 0xFF);
      if (auto* rate = dynamic_cast<ReportRateSelector*>(c)) rate->AddItem(u"1000Hz", 1, 0xFF);
    }
  });
  // grab() paints the whole window, so the shared paint count must rise.
  const long long before = WindowView::PaintCount();
  QImage image = backend->ViewOf(*dlg)->grab().toImage();
  // The grab covers the 600x400 client area that Open makes.
  EXPECT_EQ(image.size(), QSize(600, 400));
  EXPECT_GT(WindowView::PaintCount(), before);
  // Something other than the background was drawn in every control's cell.
  for (size_t i = 0; i < names.size(); ++i) {
    const QRect cell((int(i) % 6) * 100, (int(i) / 6) * 60, 95, 55);
    // The background is sampled two pixels right of the cell's last column, inside the 5-pixel gap
    // between controls: for cell 0, right() is 94, so x 96.
    const QRgb bg = image.pixel(cell.right() + 2, cell.top() + 1);
    bool drawn = false;
    // Scans every second row and column and stops at the first pixel that differs from the sampled
    // background.
    for (int y = cell.top(); y <= cell.bottom() && !drawn; y += 2)
      for (int x = cell.left(); x <= cell.right() && !drawn; x += 2) drawn = image.pixel(x, y) != bg;
    // MTabLayout is the one class allowed to draw nothing in its cell.
    EXPECT_TRUE(drawn || names[i] == u"MTabLayout") << std::string(names[i].begin(), names[i].end());
  }
}

TEST_F(QtViewTest, GalleryScreenshotIsProduced) {
  // The gallery program must be in the working directory.
  ASSERT_TRUE(QFile::exists(QStringLiteral("./gallery"))) << "build the gallery target first";
  // Any old screenshot is removed first, so a stale file cannot pass the checks below.
  QFile::remove(QStringLiteral("gallery_test.png"));
  // Run in its own process under the offscreen platform; only its exit code and the file it writes
  // are checked.
  ASSERT_EQ(std::system("QT_QPA_PLATFORM=offscreen ./gallery --screenshot gallery_test.png > /dev/null 2>&1"), 0);
  QImage shot(QStringLiteral("gallery_test.png"));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(1300, 788));
  QFile::remove(QStringLiteral("gallery_test.png"));
}

TEST_F(QtViewTest, ParentDestroyedBeforeItsChildWindow) {
  Open(nullptr);
  TestDialog child;
  // The child window has dlg as its parent, which is what ties its view to the parent's.
  ASSERT_TRUE(child.Create(dlg.get(), u"PaletteDlg", ws::kPopup | ws::kVisible, 0, Rect{0, 0, 330, 320}));
  child.CreateControlOf<MPalette>(32, Rect{10, 10, 200, 200});
  Pump();
  ASSERT_NE(backend->ViewOf(child), nullptr);
  dlg->DestroyWindow();
  Pump();  // the parent's view takes the child's view with it
  EXPECT_EQ(backend->ViewOf(child), nullptr);
  // Changing a control whose window has lost its view must not crash.
  child.FindControlAs<MPalette>(32)->SetSelectColor(0x00FF00);  // no view left to tell; harmless
  // The child object itself is still alive and is destroyed on its own afterwards.
  child.DestroyWindow();
  Pump();
}

namespace {
// The popup menu the view has open, or null.
QMenu* OpenMenu() {
  // Only a visible QMenu among the top-level widgets counts as open.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
  return nullptr;
}
}  // namespace

TEST_F(QtViewTest, ComboBoxAndPopupMenusPickThroughQtMenus) {
  Open([](MDialog& d, Rect) {
    auto* combo = &d.CreateControlOf<MComboBox>(145, Rect{20, 20, 200, 52});
    combo->AddItem(u"1 min", 6);
    combo->AddItem(u"2 min", 12);
  });
  // Clicking the combo box opens its items as a QMenu with one action per item.
  Click(Widget(145), QPoint(20, 16));
  Pump();
  QMenu* list = OpenMenu();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->actions().size(), 2);
  // Triggering the second action selects index 1, whose data is 12, and the combo reports kind 2
  // with w 1.
  list->actions()[1]->trigger();
  list->close();
  Pump();
  EXPECT_EQ(dlg->FindControlAs<MComboBox>(145)->GetCurData(), 12);
  EXPECT_EQ(dlg->messages, (std::vector<Received>{{145, 2, 1}}));

  MenuWnd menu(dlg.get());
  // The third argument is the window message the owner receives when an item is chosen, as the
  // check below shows.
  ASSERT_TRUE(menu.Create(dlg.get(), Point{100, 100}, 1710, 170));
  menu.AddMenu(u"Left click", 105);
  menu.AddMenu(u"Delay", 103);
  ASSERT_TRUE(menu.Show());
  Pump();
  QMenu* popup = OpenMenu();
  ASSERT_NE(popup, nullptr);
  // Choosing "Delay" sends that message to dlg once; the item id is not part of what is compared.
  popup->actions()[1]->trigger();
  Pump();
  EXPECT_EQ(dlg->window_messages, std::vector<unsigned>{1710});
  // CloseAll must leave no visible menu behind.
  MenuWnd::CloseAll();
  Pump();
  EXPECT_EQ(OpenMenu(), nullptr);
}

// A text too long for its control is drawn a step smaller, or on more lines
// where the control is tall enough, before it is ever shortened; only a text
// that fits no way is left wider than its room (and shortened with "…").
TEST_F(QtViewTest, ALongTextIsDrawnSmallerOrWrappedBeforeItIsShortened) {
  // Each case gives the button's rect and font size, and whether the drawn text fits its room, was
  // drawn in a smaller font than asked, or wrapped onto more lines.
  const struct {
    int id;
    Rect rect;
    const char16_t* text;
    int size;
    bool fits, smaller, wrapped;
  } cases[] = {
      {33, Rect{20, 20, 120, 56}, u"Apply", 13, true, false, false},
      {34, Rect{20, 70, 220, 106}, u"Werkseinstellungen wiederherstellen", 13, true, false, true},
      {35, Rect{20, 120, 190, 148}, u"Frequence de sondage", 15, true, true, false},
      {36, Rect{20, 160, 60, 196}, u"Unbreakablewordfartoolong", 13, false, false, false},
  };
  Open([&cases](MDialog& d, Rect) {
    for (const auto& c : cases) d.CreateControlOf<MButton>(c.id, c.rect, c.text).SetFontSize(c.size);
  });
  std::map<int, DrawnText> drawn;
  // The watcher keeps the last DrawnText per control id; grab() forces a paint so every button
  // reports, and the watcher is removed before the checks.
  SetDrawnTextWatcher([&](const DrawnText& t) { drawn[t.control->GetID()] = t; });
  for (const auto& c : cases) Widget(c.id)->grab();
  SetDrawnTextWatcher({});
  // Case 36 is one unbreakable word in a button 40 wide: it can neither wrap nor fit, so it keeps
  // one line's height and is left wider than its room.
  for (const auto& c : cases) {
    ASSERT_TRUE(drawn.count(c.id)) << c.id;
    const DrawnText& t = drawn[c.id];
    // One line's height at the asked size, measured on "Ag"; a needed height above it means
    // wrapped, below it means a smaller font.
    const int one_line = QFontMetrics(theme::Font(c.size)).boundingRect(QRect(0, 0, 1000, 100), 0, QStringLiteral("Ag")).height();
    EXPECT_EQ(t.need.width() <= t.room.width() && t.need.height() <= t.room.height(), c.fits)
        << c.id << " need " << t.need.width() << "x" << t.need.height() << " room " << t.room.width() << "x"
        << t.room.height() << " line " << one_line;
    EXPECT_EQ(t.need.height() > one_line, c.wrapped) << c.id;
    EXPECT_EQ(t.need.height() < one_line, c.smaller) << c.id;
  }
}
