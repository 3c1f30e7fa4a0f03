/*
 * Implements the shared plumbing of the pages. It picks the container a control is added to,
 * routes each control event by the Route recorded when the control was added, and keeps the
 * registered titles and tooltips so a language change can set them again.
 */
#include "pages/page.h"

#include <cstdio>
#include <cstdlib>

#include "common/texts.h"

namespace rodent {

ControlContainer& Page::Container(ControlContainer* on) {
  // A null target means the page's own layout.
  if (on) return *on;
  if (!layout_) {
    // Build() sets the layout before it adds anything.
    std::fputs("rodent: a page added a control before it was built\n", stderr);
    // Adding a control before Build set layout_ ends the process instead of dereferencing a null
    // layout.
    std::abort();
  }
  return *layout_;
}

std::u16string Page::Title(TextId text_id) { return text_id != TextId::kNone ? LanText(text_id) : std::u16string(); }

int Page::Dispatch(int id, int kind, WParam w, LParam l) {
  const auto it = routes_.find(id);
  // An id the page never added and a kUnrouted control both answer 0.
  if (it == routes_.end() || it->second == Route::kUnrouted) return 0;
  if (it->second == Route::kEveryKind) return OnControl(id, kind, w, l);
  // For kClicks and kNoAction only a click passes. kNoAction then answers 1 without calling
  // OnControl.
  if (kind != msg::kClick) return 0;
  if (it->second == Route::kNoAction) return 1;
  return OnControl(id, kind, w, l);
}

void Page::Tooltip(MControl& control, TextId text_id) {
  control.SetTooltip(LanText(text_id));
  // The control pointer is kept for the page's life, so ApplyTexts can look the text up again
  // after a language change.
  tooltips_.emplace_back(&control, text_id);
}

void Page::ApplyTexts() {
  for (auto [c, text] : titles_) c->SetTitle(LanText(text));
  for (auto [c, text] : tooltips_) c->SetTooltip(LanText(text));
}

}  // namespace rodent
