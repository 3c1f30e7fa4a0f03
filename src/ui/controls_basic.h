#pragma once
// Labels, pictures, buttons, check and radio buttons, colour buttons, areas,
// progress bars and edit fields.
#include <string>

#include "ui/mcontrol.h"

namespace rodent {

// "MText": a label.  Static: takes no clicks.
class MText : public MControlFont {
 public:
  bool UserClick() override { return false; }
};

// "MPicture": an image (SetImage).  Static.  ImageSize() gives the image's own
// size from the skin folder ((0,0) when missing).
class MPicture : public MControl {
 public:
  bool UserClick() override { return false; }
  Point ImageSize() const;
};

// "MButton": a push button with a title; a click sends msg::kClick.
class MButton : public MControlFont {
 public:
  // Optional icon drawn left of the title (skin image name).
  void SetIcon(const std::u16string& icon_name);
  std::u16string GetIcon() const;

 private:
  std::u16string icon_;
};
// "AccentButton": a push button drawn in the accent colour (a primary action).
class AccentButton : public MButton {};
// "ToggleButton": a toggle button.  A click flips the check state, then sends
// msg::kClick (w = the new state).
class ToggleButton : public MButton {
 public:
  void SetCheck(bool checked);
  bool GetCheck() const;
  bool UserClick() override;

 private:
  bool checked_ = false;
};
// "CImageButton": a button drawn only by its image (close, minimise...); without
// the image the view draws a symbol chosen by the image name.
class CImageButton : public MButton {};
// "CTextButton": a link-like text button.
class CTextButton : public MButton {};
// "CIconButton": a button with an icon (SetIcon) and a title.
class CIconButton : public MButton {};
// "CHelpButton": a small "?" button; hovering or clicking shows its help text
// beside it; a click sends msg::kClick.
class CHelpButton : public MButton {
 public:
  // What it shows: its tooltip, or its title when it has no tooltip.
  std::u16string HelpText() const;
};

// "CCheckButton": a check box.  A click flips the check state, then sends
// msg::kClick (w = the new state).  SetCheck never sends a message.
class CCheckButton : public MControlFont {
 public:
  void SetCheck(bool checked);
  bool GetCheck() const;
  bool UserClick() override;

 private:
  bool checked_ = false;
};

// "CRadioButton": a radio button in a named group (SetGroup).  Within one
// dialog at most one button of a group is checked: checking one (by a click or
// by SetCheck(true)) unchecks the others.  A click on a button checks it (also
// when it was checked already) and sends msg::kClick.  A button without a group
// behaves as its own group.
class CRadioButton : public MControlFont {
 public:
  void SetGroup(const std::u16string& group);
  std::u16string GetGroup() const;
  void SetCheck(bool checked);
  bool GetCheck() const;
  bool UserClick() override;

 private:
  std::u16string group_;
  bool checked_ = false;
};

// "CColorButton": a colour swatch (Windows colour value), optionally in a named
// group.  Grouped swatches behave like radio buttons: a click checks the
// clicked one, unchecks the others of the group, and sends msg::kClick
// (w = the colour).  SetCheck(true) also unchecks the others; SetCheck(false)
// unchecks only this one (so a group may have none checked).
class CColorButton : public MControlFont {
 public:
  void SetColor(ColorRef color);
  ColorRef GetColor() const;
  void SetGroup(const std::u16string& group);
  std::u16string GetGroup() const;
  void SetCheck(bool checked);
  bool GetCheck() const;
  bool UserClick() override;

 private:
  ColorRef color_ = 0;
  std::u16string group_;
  bool checked_ = false;
};

// "CArea": a plain area.  SetTransparent(c) fills it with colour c (the
// preview of the colour pickers); SetBkColor sets its fill as ARGB; without a
// fill it draws its image or a subtle panel.  Static.
class CArea : public MControlFont {
 public:
  void SetTransparent(ColorRef color);
  void SetBkColor(Argb color);
  // The fill as ARGB; 0 when none.
  Argb GetFill() const;
  // The last colour given to SetTransparent (Windows colour value).
  ColorRef GetColor() const;
  bool UserClick() override { return false; }

 private:
  Argb fill_ = 0;
  ColorRef color_ = 0;
};
// "CRoundArea": a CArea with round corners.
class CRoundArea : public CArea {};

// "MProgress": a progress bar from 0 to its maximum (default 100).  Values
// outside are clamped.  Static.
class MProgress : public MControlFont {
 public:
  void SetMaxValue(int max_value);
  int GetMaxValue() const;
  void SetProgress(int value);
  int GetProgress() const;
  bool UserClick() override { return false; }

 protected:
  int max_ = 100;
  int value_ = 0;
};
// "BusyBar": a progress bar that can run as an endless animation.
// SetRun(1, speed) starts the animation (a stripe moving by `speed` per tick,
// -1 for the default); SetRun(0) stops it.  Ticks come from the dialog's
// animation timer when the control is registered with AddMTimer.
class BusyBar : public MProgress {
 public:
  void SetRun(int run, int speed = -1);
  bool IsRunning() const;
  // Animation phase 0..99, advanced by each tick while running.
  int GetPhase() const;
  void OnMTimer() override;
  bool IsAnimating() const override { return IsRunning(); }

 private:
  bool running_ = false;
  int speed_ = 3;
  int phase_ = 0;
};

// "MEdit": a one-line edit field; its title is the text.
// Messages: focus gained sends msg::kEditEntered (30); each text change by the
// user msg::kTextChanged (26); Enter msg::kClick (2); focus lost
// msg::kEditLeft (29).  SetTitle never sends a message.
class MEdit : public MControlFont {
 public:
  // Grey hint shown while the field is empty.
  void SetHint(const std::u16string& hint);
  std::u16string GetHint() const;
  // Maximum number of characters (0 = no limit).  Longer text is cut.
  void SetLimitText(int chars);
  int GetLimitText() const;
  // Only digits and a leading '-' can be typed.
  void SetNumberOnly(bool number_only);
  bool IsNumberOnly() const;
  // Typing does not change the text (key capture fields); focus messages and
  // key input still arrive.
  void SetReadOnly(bool read_only);
  bool IsReadOnly() const;
  void SetTitle(const std::u16string& title) override;

  // User actions (UI thread).  UserSetText applies the limits and the filter,
  // and sends msg::kTextChanged when the text changed.
  bool UserFocus();
  bool UserSetText(const std::u16string& text);
  bool UserPressEnter();
  bool UserLeave();
  bool UserClick() override { return UserFocus(); }
  void OnFocusChanged(bool focused) override;

 private:
  std::u16string Filter(const std::u16string& text) const;
  std::u16string hint_;
  int limit_ = 0;
  bool number_only_ = false;
  bool read_only_ = false;
};

// "NumberEdit": an MEdit that accepts numbers only.
class NumberEdit : public MEdit {
 public:
  NumberEdit();
};

}  // namespace rodent
