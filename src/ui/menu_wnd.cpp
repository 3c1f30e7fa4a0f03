/*
 * Builds a popup menu as a MenuSpec and hands it to the current UI back end to show. CloseAll
 * dismisses every open menu and, off the UI thread, posts the close there.
 */
#include "ui/menu_wnd.h"

#include "ui/mwindow.h"
#include "ui/ui_loop.h"

namespace rodent {

MenuWnd::MenuWnd(MWindow* owner) : owner_(owner) {}

bool MenuWnd::Create(MWindow* parent, Point screen_point, unsigned message, int value) {
  spec_ = MenuSpec{};
  // A null parent falls back to the owner given at construction. Create fails only when both are
  // null, and the spec is reset first.
  spec_.parent = parent ? parent : owner_;
  spec_.screen_point = screen_point;
  spec_.message = message;
  spec_.value = value;
  return spec_.parent != nullptr;
}

void MenuWnd::AddMenu(const std::u16string& text, int id, bool enabled, bool checked) {
  spec_.items.push_back(MenuItem{text, id, enabled, checked});
}

void MenuWnd::AddSeparator() { spec_.items.push_back(MenuItem{u"", 0, false, false}); }

bool MenuWnd::Show() {
  UiBackend* backend = CurrentUiBackend();
  if (!backend || !spec_.parent || !spec_.parent->IsWindow()) return false;
  backend->ShowMenu(spec_);
  return true;
}

void MenuWnd::CloseAll() {
  UiBackend* backend = CurrentUiBackend();
  if (!backend) return;
  UiLoop& loop = backend->Loop();
  // Off the UI thread the close is posted, so this call never waits for the loop.
  if (loop.IsUiThread())
    backend->CloseMenus();
  else
    loop.Post([backend] { backend->CloseMenus(); });
}

}  // namespace rodent
