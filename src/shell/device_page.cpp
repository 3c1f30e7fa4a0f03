/*
 * Lays out the device tab's picture, labels and three buttons, and answers clicks on two of those
 * buttons. Build must run first: it records the layout and makes fields 246 and 247, which
 * ShowFirmwareVersion later retitles. OnControl either shows a message box or queues a worker task
 * for button 248.
 */
#include "shell/device_page.h"

#include "common/texts.h"
#include "device/device_worker.h"
#include "shell/message_box.h"

namespace rodent {

void DevicePage::Build(MTabLayout& layout) {
  layout_ = &layout;
  AddArea(u"MPicture", 242, Rect{20, 20, 1080, 320})->SetImage(u"img_area.png", 1);
  const int rows[] = {40, 130, 220};
  AddArea(u"MText", 243, Rect{60, rows[0], 360, rows[0] + 40}, 551);
  AddArea(u"MText", 244, Rect{60, rows[1], 360, rows[1] + 40}, 552);
  AddArea(u"MText", 245, Rect{60, rows[2], 360, rows[2] + 40}, 558);
  AddArea(u"MText", 246, Rect{380, rows[0], 800, rows[0] + 40}, 580);
  AddArea(u"MText", 247, Rect{380, rows[1], 800, rows[1] + 40}, 580);
  Add(u"MButton", 248, Rect{840, rows[0] + 2, 1040, rows[0] + 38}, 578)->SetImage(u"img_button.png", 4);
  Add(u"MButton", 249, Rect{840, rows[1] + 2, 1040, rows[1] + 38}, 578)->SetImage(u"img_button.png", 4);
  Add(u"MButton", 250, Rect{840, rows[2] + 2, 1040, rows[2] + 38}, 558)->SetImage(u"img_button.png", 4);
}

// Answers 1 for every id, so any control routed here counts as handled. The dispatch table sends
// button 250 to the frame instead, so it never reaches this method.
int DevicePage::OnControl(int id, int, WParam, LParam) {
  if (id == 248) {
    // The firmware check needs the model's firmware address.
    if (host_.Description().firmware_url.empty()) {
      host_.MessageBox(LanText(580), LanText(551), kMessageBoxOk);
    } else {
      host_.Device().QueueTask(TaskId::kFirmwareUpdateCheck);
    }
  } else if (id == 249) {
    host_.MessageBox(LanText(580), LanText(552), kMessageBoxOk);
  }
  return 1;
}

void DevicePage::ShowFirmwareVersion(const std::u16string& text, const std::u16string& second) {
  if (auto* t = FindAs<MControlFont>(246)) t->SetTitle(text);
  if (auto* t = FindAs<MControlFont>(247)) t->SetTitle(second);
}

}  // namespace rodent
