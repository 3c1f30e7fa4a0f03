#pragma once
// The home page (tab 1): the device list of the configured models (57) with its
// previous and next buttons (60, 61), and the hint shown when no mouse is
// connected (58, text 50, with what to check below it: 62..64, texts 53..55,
// and how to try it without a mouse: 65, text 964).
// While the start-up scan runs the hint says that mice are being looked for
// (text 60) and the list waits: its cards would all look unconnected.
#include <functional>

#include "pages/page.h"

namespace rodent {

enum class HomeId : int {
  kDeviceList = 57,
  kNoDeviceHint = 58,
  kPrevious = 60,
  kNext = 61,
  kNoDeviceCheck = 62,  // three lines, 62..64
  kTryEmulated = 65,
};
template <>
inline constexpr bool kControlIdEnum<HomeId> = true;

class HomePage final : public Page {
 public:
  static constexpr int kPageId = 49;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  void Layout(Rect page_client, float scale) override;
  void ApplyTexts() override;
  // Called when the user picks a model card.
  std::function<void()> on_device_chosen;

  // Fills the list with the configured models.
  void FillModels(const std::vector<DeviceModelEntry>& models);
  DeviceCardList* list() const { return list_; }
  // The list, or the no-device hint instead of it.
  void ShowList(bool visible);
  // Mice are being looked for: neither the list nor what to check, until the
  // next ShowList.
  void ShowSearching();
  // The cards carry the mark "emulated" (the mice are the built-in ones).
  void SetEmulated(bool emulated);

 private:
  // Centres the list, as wide as the cards it shows at once, and the
  // previous and next buttons beside the page's edges.
  void Place();
  int OnControl(int id, int kind, WParam w, LParam l) override;

  DeviceCardList* list_ = nullptr;
  CImageButton* previous_ = nullptr;
  CImageButton* next_ = nullptr;
  MText* hint_ = nullptr;
  MText* checks_[4] = {};  // 53..55, and 964 for trying it emulated
  bool emulated_ = false;
  bool searching_ = false;  // UI thread
  int page_width_ = 1300;
  int page_height_ = 728;
};

}  // namespace rodent
