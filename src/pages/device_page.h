#pragma once
// The device page (tab 7): firmware version (243, 246), receiver firmware (244,
// 247), the update buttons (248, 249) and the factory-settings row (245, 250).
#include <functional>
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
template <>
inline constexpr bool kControlIdEnum<DeviceId> = true;

class DevicePage final : public Page {
 public:
  static constexpr int kPageId = 55;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  void ApplyTexts() override;
  // The firmware version read from the mouse, and the receiver's version
  // ("1.05"; empty for none), shown after its label in the current language.
  void ShowFirmwareVersion(const std::u16string& text, const std::u16string& receiver_version);
  // The firmware check's state in the version field (empty: the version read
  // from the mouse again) and whether the firmware button may be pressed.
  // `beside_version`: the text is a note shown after the mouse's version
  // (when it is known) rather than in its place.
  void ShowFirmwareCheck(const std::u16string& text, bool button_enabled, bool beside_version = false);
  // Called instead of queueing the firmware check when the user asks for it.
  std::function<void()> on_firmware_check;
  // The receiver's row (label, version, button) shows only when the selected
  // mouse has a receiver plugged in.
  void ShowReceiverRow(bool shown);

 private:
  int OnControl(int id, int kind, WParam w, LParam l) override;

  MText* firmware_version_ = nullptr;
  MText* receiver_version_ = nullptr;
  MButton* firmware_button_ = nullptr;
  MText* receiver_label_ = nullptr;
  MButton* receiver_button_ = nullptr;
  void ShowReceiverVersion();

  std::u16string version_text_;  // UI thread
  std::u16string check_text_;
  std::u16string receiver_version_text_;
  bool check_beside_version_ = false;
  void ShowFirmwareLine();
};

}  // namespace rodent
