/*
 * Builds the home tab: a centred list of device cards, previous and next buttons, and a hint text.
 * FillModels refills the list from model entries, and Layout records the page size. Both end in
 * Place, which sizes the list by how many cards fit and centres everything vertically.
 */
#include "shell/home_page.h"

#include <algorithm>

#include "common/texts.h"

namespace rodent {
namespace {

constexpr int kCardWidth = 340;   // one model's card, frame included
constexpr int kListHeight = 540;
constexpr int kSideMargin = 120;  // room for the previous and next buttons

}  // namespace

void HomePage::Build(MTabLayout& layout) {
  layout_ = &layout;
  list_ = dynamic_cast<DeviceCardList*>(Add(u"DeviceCardList", 57, Rect{120, 60, 1180, 600}));
  if (list_) {
    list_->SetImage(u"area_device.png", 1);
    list_->SetModeImage(u"device_mode.png");
    list_->SetVersionText(LanText(15));
  }
  Tooltip(Add(u"CImageButton", 60, Rect{40, 300, 90, 360}), 85);
  Tooltip(Add(u"CImageButton", 61, Rect{1210, 300, 1260, 360}), 86);
  if (MControl* c = Find(60)) c->SetImage(u"img_btn_pre.png", 4);
  if (MControl* c = Find(61)) c->SetImage(u"img_btn_next.png", 4);
  if (auto* hint = dynamic_cast<MControlFont*>(AddArea(u"MText", 58, Rect{120, 300, 1180, 360}, 50))) {
    hint->SetAlign(align::kCenter | align::kVCenter);
    hint->SetFontSize(20);
    hint->SetVisible(false);
  }
}

void HomePage::ApplyTexts() {
  Page::ApplyTexts();
  if (list_) list_->SetVersionText(LanText(15));
}

void HomePage::FillModels(const std::vector<DeviceModelEntry>& models) {
  if (!list_) return;
  list_->ClearList();
  for (const DeviceModelEntry& m : models) list_->AddDevice(m.name, m.device_type, m.image);
  Place();
}

void HomePage::Layout(Rect page_client, float) {
  page_width_ = page_client.Width();
  page_height_ = page_client.Height();
  Place();
}

void HomePage::Place() {
  // For a page 1300 wide and 740 high with five models: room is 1060, fit is 3, shown is 3, width
  // is 1020, left is 140 and top is 100. With no models, shown is still 1, so the list keeps one
  // card's width.
  const int room = std::max(kCardWidth, page_width_ - 2 * kSideMargin);
  const int fit = std::max(1, room / kCardWidth);
  const int count = list_ ? static_cast<int>(list_->GetDevices().size()) : 0;
  const int shown = std::clamp(count, 1, fit);
  const int width = shown * kCardWidth;
  const int left = (page_width_ - width) / 2;
  const int top = std::max(0, (page_height_ - kListHeight) / 2);
  if (list_) list_->SetRect(Rect{left, top, left + width, top + kListHeight});
  const int middle = top + kListHeight / 2;
  if (MControl* c = Find(60)) c->SetRect(Rect{40, middle - 30, 90, middle + 30});
  if (MControl* c = Find(61)) c->SetRect(Rect{page_width_ - 90, middle - 30, page_width_ - 40, middle + 30});
  if (MControl* c = Find(58)) c->SetRect(Rect{kSideMargin, middle - 30, page_width_ - kSideMargin, middle + 30});
}

void HomePage::ShowList(bool visible) {
  if (list_) list_->SetVisible(visible);
  // The hint is shown whenever the list is hidden, and hidden whenever the list is shown.
  if (MControl* hint = Find(58)) hint->SetVisible(!visible);
}

int HomePage::OnControl(int id, int, WParam, LParam) {
  if ((id == 60 || id == 61) && list_) {
    // The selection is cleared before the list scrolls one page, back for 60 and forward for 61.
    list_->SetSelectIndex(-1);
    list_->ScrollPage(id == 60 ? -1 : 1);
  }
  return 1;
}

}  // namespace rodent
