#pragma once
// The device page (tab 7): firmware version (243, 246), receiver firmware (244,
// 247), the update buttons (248, 249) and the factory-settings row (245, 250).
#include <string>

#include "features/page.h"

namespace rodent {

class DevicePage final : public Page {
 public:
  static constexpr int kPageId = 55;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  int OnControl(int id, int kind, WParam w, LParam l) override;
  // The firmware version read from the mouse, and the second field.
  void ShowFirmwareVersion(const std::u16string& text, const std::u16string& second);
};

}  // namespace rodent
