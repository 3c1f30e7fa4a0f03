#pragma once
// Controls: the state every control holds, and the container operations of
// dialogs and pages.
//
// Threads: setters and getters are safe from any thread (each control has its
// own lock; no lock is held while the view is told).  A change tells the view
// through the window's observer; nothing waits for the UI thread.  Operations
// named User...() are the user's actions: the Qt view and the headless user
// call them on the UI thread; they change the state as the user would and send
// the control message to MDialog::OnMessage.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui_types.h"

namespace rodent {

class MDialog;
class MControl;

// ControlClass<T>::kName: the class name of control type T (ui/control_names.h).
// A type without one is not a control and does not compile in CreateControlOf<T>.
template <class T>
struct ControlClass;

// Something that holds controls: the dialog itself and each page (MTabLayout).
// Child rectangles are relative to the container's top-left corner.
class ControlContainer {
 public:
  virtual ~ControlContainer() = default;
  // A control of type `T`, interactive or (`area`) static. The dialog owns it;
  // before the container is part of a window the container keeps it, so the
  // reference is always valid. UI thread.
  template <class T>
  T& CreateControlOf(ControlId id, Rect rect, const std::u16string& title = {}, bool area = false) {
    auto control = std::make_unique<T>();
    T& made = *control;
    Adopt(std::move(control), ControlClass<T>::kName, id, rect, title, area);
    return made;
  }
  // Direct children in creation order (drawing order: later ones on top).
  std::vector<MControl*> Children() const;

 protected:
  virtual MDialog* OwnerDialog() = 0;
  virtual MControl* ContainerControl() { return nullptr; }

 private:
  MControl* Adopt(std::unique_ptr<MControl> control, std::u16string_view class_name, int id, Rect rect,
                  const std::u16string& title, bool area);
  mutable std::mutex children_mu_;
  std::vector<MControl*> children_;
  std::vector<std::unique_ptr<MControl>> unattached_;  // made before the container had a window
};

class MControl : public MObject {
 public:
  MControl();
  ~MControl() override;
  MControl(const MControl&) = delete;
  MControl& operator=(const MControl&) = delete;

  int GetID() const { return id_; }
  // The class name it was created with, e.g. u"MComboBox".
  const std::u16string& GetClassName() const { return class_name_; }
  MDialog* GetDialog() const { return dialog_; }
  MControl* GetParentControl() const { return parent_control_; }
  bool IsArea() const { return area_; }

  // Rectangle relative to the parent (dialog client area or page).
  void SetRect(Rect rect);
  Rect GetRect() const;
  // Rectangle in the dialog's client coordinates (parents' offsets added).
  Rect GetClientRect() const;

  // Own visibility.  A control is shown only when it and all its parent pages are visible.
  virtual void SetVisible(bool visible);
  bool IsVisible() const;
  bool IsShown() const;
  void SetEnabled(bool enabled);
  bool IsEnabled() const;
  // Enabled and its parent pages enabled.
  bool IsEffectivelyEnabled() const;

  // Gives this control the keyboard focus (the one that had it is told first;
  // edits send msg::kEditLeft / msg::kEditEntered).  UI thread.
  void SetFocus();
  bool HasFocus() const;

  // Image strip from the skin folder (bare name, "\" or "/" separated) and its
  // state count (1 for pictures, 4 for buttons: normal, hover, pressed, disabled).
  void SetImage(const std::u16string& image_name, int states = 1);
  std::u16string GetImage() const;
  int GetImageStates() const;
  // ARGB text colour; 0 means the theme's text colour.
  void SetTextColor(Argb color);
  Argb GetTextColor() const;
  void SetTooltip(const std::u16string& text);
  std::u16string GetTooltip() const;

  // Animation ticks: a registered control gets OnMTimer() at each tick of the
  // dialog's animation timer (MDialog::SetMTimer).
  void AddMTimer();
  void RemoveMTimer();
  void AnimationChanged();

  // The user clicked the control (UI thread).  Controls that react send
  // msg::kClick; returns false when the control takes no clicks (static
  // controls, areas, hidden or disabled ones).
  virtual bool UserClick();
  // True when the control reacts to input at all (not an area, shown, enabled).
  bool AcceptsInput() const;

  // Animation tick (UI thread); the default does nothing.
  virtual void OnMTimer() {}
  // True while the control wants animation ticks; a control whose answer
  // changes calls AnimationChanged() so that the dialog starts or stops its
  // timer.
  virtual bool IsAnimating() const { return false; }
  // Focus changes (UI thread); edits override to send their messages.
  virtual void OnFocusChanged(bool /*focused*/) {}

  // Set by the container at creation.
  void Attach(MDialog* dialog, MControl* parent_control, int id, std::u16string class_name, Rect rect, bool area);

 protected:
  // Tells the view (after the lock is released).
  void Changed();
  // Sends a control message to the dialog's OnMessage (UI thread: at once;
  // other threads: posted).  Returns OnMessage's answer, 0 when posted.
  int Emit(int kind, WParam w = 0, LParam l = 0);

  mutable std::mutex mu_;  // guards the state of this control and its subclass

 private:
  MDialog* dialog_ = nullptr;
  MControl* parent_control_ = nullptr;
  int id_ = 0;
  std::u16string class_name_;
  bool area_ = false;
  Rect rect_;
  bool visible_ = true;
  bool enabled_ = true;
  std::u16string image_;
  int image_states_ = 1;
  Argb text_color_ = 0;
  std::u16string tooltip_;
};

// A control with a title (label text, button text, shown item text).
class MControlFont : public MControl {
 public:
  virtual void SetTitle(const std::u16string& title);
  virtual std::u16string GetTitle() const;
  // Font name (empty: the toolkit font, Manager::SetFontName), pixel size and weight.
  void SetFont(const std::u16string& name, int size, bool bold = false);
  void SetFontSize(int size);
  std::u16string GetFontName() const;
  int GetFontSize() const;  // 0: the theme's size
  bool IsFontBold() const;
  // align:: bits.
  void SetAlign(int align);
  int GetAlign() const;

 protected:
  std::u16string title_;  // guarded by mu_

 private:
  std::u16string font_name_;
  int font_size_ = 0;
  bool font_bold_ = false;
  int align_ = align::kLeft | align::kVCenter;
};

}  // namespace rodent
