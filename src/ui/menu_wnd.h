#pragma once
// MenuWnd: a popup menu.  Create it at a screen point with a notification
// message and a value, add items, Show() it; when the user chooses an item the
// parent receives the notification message with w = value and l = the chosen
// id (posted, on the UI thread).  Dismissing the menu sends nothing.
#include <string>
#include <vector>

#include "ui/ui_backend.h"

namespace rodent {

class MWindow;

class MenuWnd {
 public:
  explicit MenuWnd(MWindow* owner = nullptr);

  // Starts a new menu (drops earlier items).  `parent` receives the message.
  bool Create(MWindow* parent, Point screen_point, unsigned message, int value);
  void AddMenu(const std::u16string& text, int id, bool enabled = true, bool checked = false);
  void AddSeparator();
  // Pops the menu up; never blocks.  False without a parent or a back end.
  bool Show();
  const MenuSpec& Spec() const { return spec_; }

  // Closes every open popup menu without a choice.  Any thread.
  static void CloseAll();

 private:
  MWindow* owner_;
  MenuSpec spec_;
};

}  // namespace rodent
