/*
 * Builds the device page: rows for firmware, receiver firmware and factory settings, each with a
 * label and a button, plus version texts filled in later. The Show* methods keep the latest
 * version and check texts in members and rebuild the visible lines from them, so they can be
 * called in any order and again after a language change through ApplyTexts. Control pointers stay
 * null until Build, and the Show* methods check for that. OnControl sends the three buttons to the
 * firmware check, a message box, or the host's factory reset.
 */
#include "pages/device_page.h"

#include "common/texts.h"
#include "device/device_worker.h"
#include "ui/message_box.h"

namespace rodent {

void DevicePage::Build(MTabLayout& layout) {
  layout_ = &layout;
  AddArea<MPicture>(DeviceId::kArea, Rect{20, 20, 1080, 320}).SetImage(u"img_area.png", 1);
  // Row tops are 40, 130 and 220; labels and texts are 40 tall, and buttons are inset 2 at the top
  // and bottom (42 to 78 on the first row).
  const int rows[] = {40, 130, 220};
  AddArea<MText>(DeviceId::kFirmwareLabel, Rect{60, rows[0], 360, rows[0] + 40}, text::kFirmware);
  receiver_label_ = &AddArea<MText>(DeviceId::kReceiverLabel, Rect{60, rows[1], 360, rows[1] + 40}, text::kReceiverFirmware);
  AddArea<MText>(DeviceId::kFactoryLabel, Rect{60, rows[2], 360, rows[2] + 40}, text::kFactorySettings);
  // Empty until the mouse is read (its version is no language text).
  firmware_version_ = &AddArea<MText>(DeviceId::kFirmwareVersion, Rect{380, rows[0], 800, rows[0] + 40});
  receiver_version_ = &AddArea<MText>(DeviceId::kReceiverVersion, Rect{380, rows[1], 800, rows[1] + 40});
  // The firmware check (248) is on until a check finds nothing newer; the
  // receiver's firmware (249) cannot be updated by this program: its button
  // stays off.
  firmware_button_ = &Add<MButton>(DeviceId::kFirmwareUpdate, Rect{840, rows[0] + 2, 1040, rows[0] + 38},
                                   text::kFirmwareUpdate);
  firmware_button_->SetImage(u"img_button.png", 4);
  MButton& receiver = Add<MButton>(DeviceId::kReceiverUpdate, Rect{840, rows[1] + 2, 1040, rows[1] + 38},
                                   text::kFirmwareUpdate);
  receiver.SetImage(u"img_button.png", 4);
  receiver.SetEnabled(false);
  receiver_button_ = &receiver;
  // ShowReceiverRow reads all three receiver pointers, so it can run only once receiver_button_ is
  // set.
  ShowReceiverRow(false);  // until a mouse behind its receiver is found
  Add<MButton>(DeviceId::kFactoryReset, Rect{840, rows[2] + 2, 1040, rows[2] + 38}, text::kFactorySettings)
      .SetImage(u"img_button.png", 4);
}

int DevicePage::OnControl(int id, int, WParam, LParam) {
  switch (static_cast<DeviceId>(id)) {
    case DeviceId::kFirmwareUpdate:
      // The window's updates know every address (the user's update service
      // among them); alone, the page needs the model's firmware address.
      if (on_firmware_check) {
        on_firmware_check();
      } else if (host_.Description().firmware_url.empty()) {
        host_.MessageBox(LanText(text::kNoUpdateService), LanText(text::kFirmware), kMessageBoxOk);
      } else {
        host_.Device().QueueTask(TaskId::kFirmwareUpdateCheck);
      }
      return 1;
    case DeviceId::kReceiverUpdate:
      host_.MessageBox(LanText(text::kNoNewVersion), LanText(text::kReceiverFirmware), kMessageBoxOk);
      return 1;
    case DeviceId::kFactoryReset:
      // The host's answer becomes the page's result.
      return host_.RequestFactoryReset();
    default:
      return 1;
  }
}

void DevicePage::ApplyTexts() {
  // The base class re-applies the language texts; the receiver line embeds a language text too, so
  // it is rebuilt here.
  Page::ApplyTexts();
  ShowReceiverVersion();
}

void DevicePage::ShowFirmwareVersion(const std::u16string& text, const std::u16string& receiver_version) {
  version_text_ = text;
  ShowFirmwareLine();
  receiver_version_text_ = receiver_version;
  ShowReceiverVersion();
}

void DevicePage::ShowReceiverVersion() {
  if (!receiver_version_) return;
  // An empty version leaves the line blank rather than showing a bare label.
  receiver_version_->SetTitle(receiver_version_text_.empty()
                                  ? std::u16string()
                                  : LanText(text::kReceiverFirmware) + u": " + receiver_version_text_);
}

void DevicePage::ShowFirmwareLine() {
  if (!firmware_version_) return;
  // Three cases: with no check text, only the version shows; with "beside" set and a version
  // present, e.g. "1.2" and "Up to date" give "1.2 · Up to date"; otherwise only the check text
  // shows.
  if (check_text_.empty()) {
    firmware_version_->SetTitle(version_text_);
  } else if (check_beside_version_ && !version_text_.empty()) {
    firmware_version_->SetTitle(version_text_ + u" \u00b7 " + check_text_);
  } else {
    firmware_version_->SetTitle(check_text_);
  }
}

void DevicePage::ShowFirmwareCheck(const std::u16string& text, bool button_enabled, bool beside_version) {
  check_text_ = text;
  check_beside_version_ = beside_version;
  ShowFirmwareLine();
  // The button's state follows each check result.
  if (firmware_button_) firmware_button_->SetEnabled(button_enabled);
}

void DevicePage::ShowReceiverRow(bool shown) {
  for (MControl* c : {static_cast<MControl*>(receiver_label_), static_cast<MControl*>(receiver_version_),
                      static_cast<MControl*>(receiver_button_)}) {
    // A pointer is still null if Build has not run.
    if (c) c->SetVisible(shown);
  }
}

}  // namespace rodent
