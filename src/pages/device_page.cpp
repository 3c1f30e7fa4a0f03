#include "pages/device_page.h"

#include "common/texts.h"
#include "device/device_worker.h"
#include "shell/message_box.h"

namespace rodent {

void DevicePage::Build(MTabLayout& layout) {
  layout_ = &layout;
  AddArea<MPicture>(DeviceId::kArea, Rect{20, 20, 1080, 320}).SetImage(u"img_area.png", 1);
  const int rows[] = {40, 130, 220};
  AddArea<MText>(DeviceId::kFirmwareLabel, Rect{60, rows[0], 360, rows[0] + 40}, text::kFirmware);
  receiver_label_ = &AddArea<MText>(DeviceId::kReceiverLabel, Rect{60, rows[1], 360, rows[1] + 40}, text::kReceiverFirmware);
  AddArea<MText>(DeviceId::kFactoryLabel, Rect{60, rows[2], 360, rows[2] + 40}, text::kFactorySettings);
  // The versions come from the mouse and the receiver once they are read;
  // nothing is claimed before (and no update state until one is checked).
  firmware_version_ = &AddArea<MText>(DeviceId::kFirmwareVersion, Rect{380, rows[0], 800, rows[0] + 40});
  receiver_version_ = &AddArea<MText>(DeviceId::kReceiverVersion, Rect{380, rows[1], 800, rows[1] + 40});
  // The window does not run the firmware check yet (rodentctl firmware
  // check and update do): the buttons are off.
  MButton& firmware = Add<MButton>(DeviceId::kFirmwareUpdate, Rect{840, rows[0] + 2, 1040, rows[0] + 38},
                                   text::kFirmwareUpdate);
  firmware.SetImage(u"img_button.png", 4);
  firmware.SetEnabled(false);
  MButton& receiver = Add<MButton>(DeviceId::kReceiverUpdate, Rect{840, rows[1] + 2, 1040, rows[1] + 38},
                                   text::kFirmwareUpdate);
  receiver.SetImage(u"img_button.png", 4);
  receiver.SetEnabled(false);
  receiver_update_ = &receiver;
  ShowVersions({}, {});
  Add<MButton>(DeviceId::kFactoryReset, Rect{840, rows[2] + 2, 1040, rows[2] + 38}, text::kFactorySettings)
      .SetImage(u"img_button.png", 4);
}

int DevicePage::OnControl(int id, int, WParam, LParam) {
  switch (static_cast<DeviceId>(id)) {
    case DeviceId::kFirmwareUpdate:
      // The firmware check needs the model's firmware address.
      if (host_.Description().firmware_url.empty()) {
        host_.MessageBox(LanText(text::kNoNewVersion), LanText(text::kFirmware), kMessageBoxOk);
      } else {
        host_.Device().QueueTask(TaskId::kFirmwareUpdateCheck);
      }
      return 1;
    case DeviceId::kReceiverUpdate:
      host_.MessageBox(LanText(text::kNoNewVersion), LanText(text::kReceiverFirmware), kMessageBoxOk);
      return 1;
    case DeviceId::kFactoryReset:
      return host_.RequestFactoryReset();
    default:
      return 1;
  }
}

void DevicePage::ShowVersions(const std::u16string& mouse, const std::u16string& receiver) {
  if (firmware_version_) firmware_version_->SetTitle(mouse);
  if (receiver_version_) receiver_version_->SetTitle(receiver);
  const bool has_receiver = !receiver.empty();
  for (MControl* c : {static_cast<MControl*>(receiver_label_), static_cast<MControl*>(receiver_version_),
                      static_cast<MControl*>(receiver_update_)}) {
    if (c) c->SetVisible(has_receiver);
  }
}

}  // namespace rodent
