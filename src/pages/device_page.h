#pragma once
// The device page (tab 7): firmware version (243, 246), receiver firmware (244,
// 247), the update buttons (248, 249) and the factory-settings row (245, 250).
#include <string>

#include "pages/page.h"

namespace rodent {

enum class DeviceId : int {
  kArea = 242,
  kFirmwareLabel = 243,
  kReceiverLabel = 244,
  kFactoryLabel = 245,
  kFirmwareVersion = 246,
  kReceiverVersion = 247,
  kFirmwareUpdate = 248,
  kReceiverUpdate = 249,
  kFactoryReset = 250,
};

class DevicePage final : public Page {
 public:
  static constexpr int kPageId = 55;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  // The versions of the selected mouse ("1.05") and of its receiver; an
  // empty one is unknown. The receiver's row shows only when there is a
  // receiver (a non-empty `receiver`).
  void ShowVersions(const std::u16string& mouse, const std::u16string& receiver);

 private:
  int OnControl(int id, int kind, WParam w, LParam l) override;

  MText* firmware_version_ = nullptr;
  MText* receiver_version_ = nullptr;
  MText* receiver_label_ = nullptr;
  MButton* receiver_update_ = nullptr;
};

}  // namespace rodent
