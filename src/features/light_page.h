#pragma once
// The lighting page: the mode list (197), reset (201), brightness (204) and
// speed (207) sliders, the preset colours (209..216), the palette (226) with
// its preview (227) and the red, green and blue fields (231..233), and the
// colour slots (218..224). The lighting logic fills OnControl and Refresh.
#include "features/page.h"

namespace rodent {

class LightPage final : public Page {
 public:
  static constexpr int kPageId = 54;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  int OnControl(int id, int kind, WParam w, LParam l) override;
  void Refresh() override;
  // Creates the default light rows of `profile` (after a lighting reset).
  void CreateDefaultLights(int profile);
};

}  // namespace rodent
