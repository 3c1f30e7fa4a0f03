/*
 * Shows either a centred list of model cards or, when no mouse is found, a hint with four lines
 * below it, and keeps previous and next buttons beside the list. Build creates every control with
 * provisional rectangles. Place recomputes all positions from the last page size and the card
 * count, and both Layout and FillModels call it. ShowList and ShowSearching switch between the
 * three states. searching_ and emulated_ decide which texts ApplyTexts and SetEmulated set again
 * after a language change.
 */
#include "pages/home_page.h"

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
  // These rectangles hold only until Layout or FillModels calls Place.
  list_ = &Add<DeviceCardList>(HomeId::kDeviceList, Rect{120, 60, 1180, 600});
  list_->SetImage(u"area_device.png", 1);
  list_->SetModeImage(u"device_mode.png");
  list_->SetVersionText(LanText(text::kDeviceVersion));
  previous_ = &Add<CImageButton>(HomeId::kPrevious, Rect{40, 300, 90, 360});
  Tooltip(*previous_, text::kPrevious);
  next_ = &Add<CImageButton>(HomeId::kNext, Rect{1210, 300, 1260, 360});
  Tooltip(*next_, text::kNext);
  previous_->SetImage(u"img_btn_pre.png", 4);
  next_->SetImage(u"img_btn_next.png", 4);
  hint_ = &AddArea<MText>(HomeId::kNoDeviceHint, Rect{120, 300, 1180, 360}, text::kNoDevice);
  hint_->SetAlign(align::kCenter | align::kVCenter);
  hint_->SetFontSize(20);
  hint_->SetVisible(false);
  // What to check: plugged in and switched on, rodentctl diagnose, the udev
  // rule; and how to try the program without a mouse.
  for (int i = 0; i < 4; ++i) {
    // The first three lines take their ids and texts indexed by i. The fourth is the emulated-mode
    // line. All four start with an empty rectangle that Place fills in.
    checks_[i] = i < 3 ? &AddArea<MText>(IdAt(HomeId::kNoDeviceCheck, i), Rect{}, TextAt(text::kNoDeviceCheck, i))
                       : &AddArea<MText>(HomeId::kTryEmulated, Rect{}, text::kTryEmulated);
    checks_[i]->SetAlign(align::kCenter | align::kVCenter);
    checks_[i]->SetFontSize(14);
    checks_[i]->SetTextColor(0xFFB4BCC8);
    checks_[i]->SetVisible(false);
  }
}

void HomePage::ApplyTexts() {
  Page::ApplyTexts();
  if (list_) {
    list_->SetVersionText(LanText(text::kDeviceVersion));
    list_->SetMarkText(emulated_ ? LanText(text::kEmulated) : std::u16string());
  }
  // Without a search running, the hint keeps the title ShowList gave it.
  if (hint_ && searching_) hint_->SetTitle(LanText(text::kLookingForMice));
}

void HomePage::SetEmulated(bool emulated) {
  emulated_ = emulated;
  // An empty string removes the mark from the cards.
  if (list_) list_->SetMarkText(emulated_ ? LanText(text::kEmulated) : std::u16string());
}

void HomePage::FillModels(const std::vector<DeviceModelEntry>& models) {
  if (!list_) return;
  // The list is rebuilt from scratch, so calling this twice does not duplicate cards.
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
  // With the default 1300-pixel width, room is 1060 and fit is 3. Five models then show 3 cards,
  // 1020 wide, from x 140, and top is (728-540)/2 = 94.
  const int room = std::max(kCardWidth, page_width_ - 2 * kSideMargin);
  const int fit = std::max(1, room / kCardWidth);
  const int count = list_ ? static_cast<int>(list_->GetDevices().size()) : 0;
  // Zero models still reserve one card's width, so the list never gets an empty rectangle.
  const int shown = std::clamp(count, 1, fit);
  const int width = shown * kCardWidth;
  const int left = (page_width_ - width) / 2;
  const int top = std::max(0, (page_height_ - kListHeight) / 2);
  if (list_) list_->SetRect(Rect{left, top, left + width, top + kListHeight});
  const int middle = top + kListHeight / 2;
  if (previous_) previous_->SetRect(Rect{40, middle - 30, 90, middle + 30});
  if (next_) next_->SetRect(Rect{page_width_ - 90, middle - 30, page_width_ - 40, middle + 30});
  if (hint_) hint_->SetRect(Rect{kSideMargin, middle - 90, page_width_ - kSideMargin, middle - 30});
  for (int i = 0; i < 4; ++i) {
    // The four lines sit 36 pixels apart, starting just above the list's middle. The hint sits 60
    // to 90 pixels above that middle.
    const int line = middle - 10 + i * 36;
    if (checks_[i]) checks_[i]->SetRect(Rect{kSideMargin, line, page_width_ - kSideMargin, line + 30});
  }
}

void HomePage::ShowList(bool visible) {
  searching_ = false;
  if (list_) list_->SetVisible(visible);
  if (hint_) {
    // The title is reset because ShowSearching may have changed it.
    hint_->SetTitle(LanText(text::kNoDevice));
    hint_->SetVisible(!visible);
  }
  for (MText* check : checks_) {
    if (check) check->SetVisible(!visible);
  }
  // Already running on the emulated mice: there is nothing to try instead.
  if (emulated_ && checks_[3]) checks_[3]->SetVisible(false);
}

void HomePage::ShowSearching() {
  searching_ = true;
  if (list_) list_->SetVisible(false);
  if (hint_) {
    hint_->SetTitle(LanText(text::kLookingForMice));
    hint_->SetVisible(true);
  }
  for (MText* check : checks_) {
    if (check) check->SetVisible(false);
  }
}

int HomePage::OnControl(int id, int, WParam, LParam) {
  switch (static_cast<HomeId>(id)) {
    case HomeId::kDeviceList:
      if (on_device_chosen) on_device_chosen();
      return 1;
    case HomeId::kPrevious:
    case HomeId::kNext:
      // The selection is cleared before the list scrolls a page: -1 for previous, 1 for next.
      list_->SetSelectIndex(-1);
      list_->ScrollPage(static_cast<HomeId>(id) == HomeId::kPrevious ? -1 : 1);
      return 1;
    case HomeId::kNoDeviceHint:
    case HomeId::kNoDeviceCheck:
    case HomeId::kTryEmulated:
      break;
  }
  return 0;
}

}  // namespace rodent
