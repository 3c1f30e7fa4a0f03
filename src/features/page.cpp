/*
 * Holds the creation helpers shared by all pages. Each control is made on the given container or
 * on the page layout, and every non-zero text id is recorded with its control, so ApplyTexts can
 * set titles and tooltips again after a language change.
 */
#include "features/page.h"

#include "common/texts.h"

namespace rodent {

MControl* Page::Add(const char16_t* cls, int id, Rect rect, int text_id, ControlContainer* on) {
  if (!on) on = layout_;
  // Until Build sets layout_, a call without a container returns null.
  if (!on) return nullptr;
  MControl* c = on->CreateControl(cls, id, rect, text_id ? LanText(text_id) : std::u16string());
  if (c && text_id) titles_.emplace_back(c, text_id);
  return c;
}

MControl* Page::AddArea(const char16_t* cls, int id, Rect rect, int text_id, ControlContainer* on) {
  if (!on) on = layout_;
  if (!on) return nullptr;
  MControl* c = on->CreateArea(cls, id, rect, text_id ? LanText(text_id) : std::u16string());
  if (c && text_id) titles_.emplace_back(c, text_id);
  return c;
}

void Page::Tooltip(MControl* control, int text_id) {
  if (!control) return;
  control->SetTooltip(LanText(text_id));
  tooltips_.emplace_back(control, text_id);
}

void Page::ApplyTexts() {
  for (auto [c, text] : titles_) {
    // Controls that are not MControlFont keep their title.
    if (auto* f = dynamic_cast<MControlFont*>(c)) f->SetTitle(LanText(text));
  }
  for (auto [c, text] : tooltips_) c->SetTooltip(LanText(text));
}

MControl* Page::Find(int id) const { return host_.Window().FindControl(id); }

void Page::SetText(int id, int text_id) {
  if (auto* c = dynamic_cast<MControlFont*>(Find(id))) c->SetTitle(LanText(text_id));
}

}  // namespace rodent
