#pragma once
// Toolkit windows.  MWindow is a top-level window of the application: title,
// geometry, visibility, timers and window messages.  Dialogs derive from
// MDialog (ui/mdialog.h), which adds the controls and the dialog operations.
//
// Threads: every operation is safe from any thread unless marked "UI thread".
// Operations called on another thread that must run on the UI thread (timers,
// window messages) are posted there and never wait for it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ui/ui_types.h"

namespace rodent {

class MControl;
class MWindow;

// Installed by the view on each window it draws.  Called from any thread after
// a change; must return at once (the view only marks the window dirty and
// schedules a repaint on the UI thread).
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  // Title, geometry, visibility, z-order, icon or background changed.
  virtual void WindowChanged(MWindow& window) = 0;
  // A control's state changed (value, items, title, visibility, geometry...).
  virtual void ControlChanged(MControl& control) = 0;
};

// Window style bits the toolkit looks at (Windows values).
namespace ws {
constexpr uint32_t kPopup = 0x80000000u;
constexpr uint32_t kVisible = 0x10000000u;
constexpr uint32_t kExToolWindow = 0x00000080u;  // extended style: no task-bar entry
constexpr uint32_t kExTopmost = 0x00000008u;
}  // namespace ws

class MWindow : public MObject {
 public:
  MWindow();
  ~MWindow() override;
  MWindow(const MWindow&) = delete;
  MWindow& operator=(const MWindow&) = delete;

  // Makes the window (UI thread).  `rect` is in screen coordinates; style
  // kVisible shows it at once.  Calls OnCreated() (MDialog: OnInitDialog).
  // Returns false when no back end is installed or the window exists already.
  bool Create(MWindow* parent, const std::u16string& title, uint32_t style, uint32_t ex_style, Rect rect);
  // Destroys the window (UI thread): stops its timers, drops its view, calls
  // OnWindowDestroyed() (MDialog: OnDestroy).  The object and its controls stay
  // usable (setters on them are harmless) until the object is deleted.
  // Harmless when not created.
  bool DestroyWindow();
  // Created and not destroyed.
  bool IsWindow() const;
  // The window itself while it exists, else null (the handle other code keeps).
  MWindow* GetSafeHwnd();

  // sw::kHide, kShowNormal, kShow, kShowNoActivate, kMinimize/kShowMinimized,
  // kMaximize, kRestore.  Maximising takes the work area and calls UISize;
  // restoring returns to the earlier rectangle.  Any thread.
  virtual bool ShowWindow(int cmd);
  // Shows the window in its normal state above the others and asks for the
  // keyboard focus (what a second start or a click on the tray icon does).
  // The view does what the desktop allows: raise and activate on X11, an
  // activation request on Wayland.  Any thread.
  void BringToFront();
  // How many times BringToFront was asked (the view acts on each new one).
  unsigned FrontRequests() const;
  // Window messages, on the UI thread.  The base handles wm::kClose (MDialog:
  // ends a modal run with w, or kIdCancel when w is 0; hides a window that is
  // not modal) and answers 0 to everything else.
  virtual LResult OnWindowMessage(unsigned message, WParam w, LParam l);

  // Posts a window message; it reaches OnWindowMessage on the UI thread unless
  // the window is destroyed first.  Any thread.  False when not created.
  bool PostWindowMessage(unsigned message, WParam w = 0, LParam l = 0);
  // Calls OnWindowMessage now (UI thread) and returns its result.
  LResult SendWindowMessage(unsigned message, WParam w = 0, LParam l = 0);

  // Windows by title (the first created one that still exists).
  static MWindow* FindWindow(const std::u16string& title);
  // Posts a message to the window titled `title`; false when there is none.
  // Safe from any thread, also against the window's concurrent destruction.
  static bool PostToWindow(const std::u16string& title, unsigned message, WParam w = 0, LParam l = 0);
  // ShowWindow on the window titled `title`; false when there is none.  Any thread.
  static bool ShowWindowByTitle(const std::u16string& title, int cmd);

  // Timers: OnTimer(id) every `ms` on the UI thread until KillTimer(id).
  // Setting an existing id restarts it.  Any thread.
  bool SetTimer(int id, int ms);
  bool KillTimer(int id);

  std::u16string GetTitle() const;
  void SetTitle(const std::u16string& title);
  MWindow* GetParent() const { return parent_; }
  uint32_t GetStyle() const { return style_; }
  uint32_t GetExStyle() const { return ex_style_; }

  // Geometry: the window rectangle (its top-left corner in screen coordinates,
  // its size in client units); the client rectangle is (0, 0, width, height).
  Rect GetWindowRect() const;
  Rect GetClientRect() const;
  void MoveWindow(Rect screen_rect);
  // Centres on the parent window, or on the work area without a parent.
  void CenterWindow();
  Point ClientToScreen(Point p) const;
  Rect ClientToScreen(Rect r) const;
  // Drawing scale: on screen the window covers its client size times this
  // (1 unless the window would not fit the desktop; chosen at Create by the
  // back end). Controls keep their client coordinates whatever the scale.
  float GetViewScale() const;
  // What the window covers on the screen: GetWindowRect() with its size scaled.
  Rect GetScreenRect() const;

  bool IsVisible() const;
  bool IsZoomed() const;
  bool IsIconic() const;
  void SetTopmost(bool topmost);
  bool IsTopmost() const;
  // A layered window has a translucent background image (drawing hint only).
  void SetLayered(bool layered);
  bool IsLayered() const;
  // Window icon: a file path (see MRender::LoadIconFromFile).
  void SetIcon(const std::u16string& icon_path);
  std::u16string GetIcon() const;
  // Active (has the keyboard focus among our windows).  The view reports it.
  bool IsActive() const;

  // Background: image from the skin folder, its mode (1 = stretch the image
  // keeping corners of `value` pixels, else tile) and two fallback colours
  // (Windows colour values: background, text).
  void LoadBKImage(const std::u16string& image_name);
  void SetBackMode(int mode, int value);
  void SetBackColor(ColorRef back, ColorRef text);
  std::u16string GetBKImage() const;
  int GetBackMode() const;
  int GetBackModeValue() const;
  bool GetBackColor(ColorRef* back, ColorRef* text) const;

  // --- For the back ends -------------------------------------------------
  // The view's observer (null removes it).  Any thread.
  void SetObserver(std::shared_ptr<WindowObserver> observer);
  std::shared_ptr<WindowObserver> GetObserver() const;
  void NotifyWindowChanged();
  void NotifyControlChanged(MControl& control);
  // The view reports activation changes (UI thread); calls OnActivate().
  void SetActive(bool active);
  // The view moved or resized the window to `screen_rect` (UI thread); its
  // size in client units is the screen size divided by the view scale.
  void ViewMoved(Rect screen_rect);

 protected:
  // Hooks for MDialog.
  virtual void OnCreated() {}
  virtual void OnWindowDestroyed() {}
  virtual void OnTimerFired(int /*id*/) {}
  virtual void OnResized() {}
  virtual void OnActivate(bool /*active*/) {}
  // Runs `fn` on the UI thread: now when called there, else posted (dropped
  // when the window is destroyed first).
  void RunOnUi(std::function<void()> fn);

  mutable std::mutex mu_;  // guards the window state below

 private:
  struct Life {
    bool alive = true;  // read and written on the UI thread only
  };
  void ApplyShow(int cmd);
  void StartTimerOnUi(int id, int ms);
  void StopTimerOnUi(int id);

  MWindow* parent_ = nullptr;
  uint32_t style_ = 0;
  uint32_t ex_style_ = 0;
  std::u16string title_;
  Rect rect_;
  Rect normal_rect_;
  float view_scale_ = 1.0f;
  unsigned front_requests_ = 0;
  bool created_ = false;
  bool visible_ = false;
  bool zoomed_ = false;
  bool iconic_ = false;
  bool topmost_ = false;
  bool layered_ = false;
  bool active_ = false;
  std::u16string icon_;
  std::u16string bk_image_;
  int back_mode_ = 0;
  int back_mode_value_ = 0;
  bool has_back_color_ = false;
  ColorRef back_color_ = 0;
  ColorRef back_text_color_ = 0;
  std::shared_ptr<Life> life_;
  std::map<int, int> timers_;  // timer id -> loop handle (UI thread)
  std::shared_ptr<WindowObserver> observer_;
};

}  // namespace rodent
