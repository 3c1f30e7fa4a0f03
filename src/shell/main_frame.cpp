/*
 * Builds and arranges the main window's frame around the tab pages. The frame holds background
 * pictures, caption, system buttons, battery and status, the profile and factory-reset buttons,
 * the tab column with one layout per tab, a hidden settings layout and a saving indicator. Build
 * must run first, since it stores the window and control pointers the other methods check. Layout
 * places everything for a client rectangle, and ApplyTexts retitles after a language change.
 * ShowTab, ShowDeviceFrame, ShowSettings and SetBatteryAllowed switch visibility, with
 * battery_allowed_ gating the battery icon.
 */
#include "shell/main_frame.h"

#include <algorithm>

#include "common/texts.h"
#include "pages/device_page.h"
#include "pages/dpi_page.h"
#include "pages/home_page.h"
#include "pages/key_page.h"
#include "pages/light_page.h"
#include "pages/macro_page.h"
#include "pages/settings_page.h"

namespace rodent {
namespace {

constexpr int kCaptionHeight = 60;
constexpr int kTabWidth = 190;
constexpr int kStatusHeight = 56;  // the device status row above a page
constexpr int kDesignWidth = 1300;  // the width the pages are drawn for

struct TabItem {
  int item_id;
  TextId text;
  const char16_t* icon;
  int page_id;
};
constexpr TabItem kTabs[] = {
    {1, TextAt(text::kTabHome, 0), u"icon\\tab_home.png", HomePage::kPageId},
    {2, TextAt(text::kTabHome, 1), u"icon\\tab_key.png", KeyPage::kPageId},
    {3, TextAt(text::kTabHome, 2), u"icon\\tab_dpi.png", DpiPage::kPageId},
    {4, TextAt(text::kTabHome, 3), u"icon\\tab_macro.png", MacroPage::kPageId},
    {5, TextAt(text::kTabHome, 4), u"icon\\tab_light.png", LightPage::kPageId},
    {7, TextAt(text::kTabHome, 5), u"icon\\tab_set.png", DevicePage::kPageId},
};

struct Tip {
  FrameId id;
  TextId text;
};
constexpr Tip kTooltips[] = {
    {FrameId::kClose, text::kClose},
    {FrameId::kMinimize, text::kMinimize},
    {FrameId::kSettings, text::kSet},
    {FrameId::kMaximize, text::kMaximize}};

// A looked-up text control; null for an id not made.
MControlFont* Font(MControl* c) { return dynamic_cast<MControlFont*>(c); }

void Show(MDialog* w, std::initializer_list<FrameId> ids, bool visible) {
  for (FrameId id : ids) {
    if (MControl* c = w->FindControl(id)) c->SetVisible(visible);
  }
}

}  // namespace

void MainFrame::Build(MDialog& w) {
  window_ = &w;
  const Rect c = w.GetClientRect();
  w.CreateControlOf<MPicture>(FrameId::kBackground, c, {}, true).SetImage(u"main_bkg.png", 1);
  w.CreateControlOf<MPicture>(FrameId::kCaptionArea, Rect{}, {}, true).SetImage(u"img_area_caption.png", 1);
  w.CreateControlOf<MPicture>(FrameId::kBottomEdge, Rect{}, {}, true).SetImage(u"img_area_caption.png", 1);
  w.CreateControlOf<MPicture>(FrameId::kTabBackground, Rect{}, {}, true).SetImage(u"img_tab_bkg.png", 1);
  w.CreateControlOf<MPicture>(FrameId::kContentArea, Rect{}, {}, true).SetImage(u"img_area_content.png", 1);
  w.CreateControlOf<MPicture>(FrameId::kLogo, Rect{}, {}, true).SetImage(u"logo.png", 1);
  auto& caption = w.CreateControlOf<MText>(FrameId::kCaption, Rect{}, LanText(text::kCaption), true);
  caption.SetFont(u"黑体", 18, true);
  caption.SetAlign(align::kCenter | align::kVCenter);
  caption.SetTextColor(0xFFFFFFFF);
  auto& version = w.CreateControlOf<MText>(FrameId::kVersion, Rect{}, {}, true);
  version.SetTextColor(0xFF969696);
  version.SetAlign(align::kLeft | align::kVCenter);
  w.CreateControlOf<CTextButton>(FrameId::kLink, Rect{}, LanText(text::kWebsiteLink)).SetAlign(align::kRight | align::kVCenter);
  // Made in the order they stand from left to right, which is the order Tab
  // goes through them.
  w.CreateControlOf<CImageButton>(FrameId::kSettings, Rect{}).SetImage(u"sysbtn_setting.png", 4);
  w.CreateControlOf<CImageButton>(FrameId::kMinimize, Rect{}).SetImage(u"sysbtn_min.png", 4);
  w.CreateControlOf<CImageButton>(FrameId::kMaximize, Rect{}).SetImage(u"sysbtn_maximize.png", 4);
  w.CreateControlOf<CImageButton>(FrameId::kClose, Rect{}).SetImage(u"sysbtn_close.png", 4);
  // All four ids are created just above, so each lookup runs after its control exists.
  for (const Tip& t : kTooltips) w.FindControl(t.id)->SetTooltip(LanText(t.text));

  battery_ = &w.CreateControlOf<BatteryCtrl>(FrameId::kBattery, Rect{}, {}, true);
  battery_->SetImage(u"icon\\icon_battery_bkg.png", 1);
  battery_->SetLevelImage(u"icon\\icon_batteryvalue.png");
  battery_->SetChargeImage(u"icon\\icon_charge.png");
  battery_->SetTextColor(0xFF3E556D);
  status_ = &w.CreateControlOf<ConnectionStatus>(FrameId::kStatus, Rect{}, LanText(text::kNoDevice), true);
  status_->SetImage(u"img_area.png", 1);
  profile_ = &w.CreateControlOf<CIconButton>(FrameId::kProfiles, Rect{}, LanText(text::kProfile));
  profile_->SetImage(u"img_button.png", 4);
  profile_->SetIcon(u"icon\\icon_arrow_down.png");  // the list drops down below it
  w.CreateControlOf<MButton>(FrameId::kFactoryReset, Rect{}, LanText(text::kFactorySettings)).SetImage(u"img_button.png", 4);

  tabs_ = &w.CreateControlOf<MTabCtrl>(FrameId::kTabs, Rect{});
  for (const TabItem& t : kTabs) {
    // Each tab's layout uses its page's id as control id and is stored by tab item id, which is
    // how ShowTab and PageOfTab find it.
    pages_[t.item_id] = &w.CreateControlOf<MTabLayout>(t.page_id, Rect{});
    tabs_->AddItem(LanText(t.text), t.item_id, t.icon);
  }
  tabs_->SetImage(u"img_tabitem_bkg.png", 4);
  // The item size matches kTabWidth and kCaptionHeight, which Layout uses for the column.
  tabs_->SetItemSize(190, 60);
  tabs_->SetPadding(0, 190, 0, 300);
  tabs_->SetSelectItem(0, false);
  // The settings layout is not in pages_; ShowSettings, Layout and PageOfTab reach it through
  // settings_.
  settings_ = &w.CreateControlOf<MTabLayout>(SettingsPage::kPageId, Rect{});
  settings_->SetVisible(false);
  // Made after the tab column, so that it is drawn over the column's empty foot.
  saving_ = &w.CreateControlOf<MText>(FrameId::kSaving, Rect{}, LanText(text::kSaving), true);
  saving_->SetTextColor(Manager::m_select_color.load());
  saving_->SetFontSize(13);
  saving_->SetAlign(align::kCenter | align::kVCenter);
  saving_->SetVisible(false);
  saving_bar_ = &w.CreateControlOf<BusyBar>(FrameId::kSavingBar, Rect{}, {}, true);
  saving_bar_->SetMaxValue(100);
  saving_bar_->AddMTimer();
  saving_bar_->SetVisible(false);
  // Only the home page and the keys page start visible; the home tab hides the
  // device frame.
  for (int item = 3; item <= 7; ++item) {
    if (pages_[item]) pages_[item]->SetVisible(false);
  }
  // ShowTab then sets every tab layout's visibility again, leaving only the home tab shown and the
  // device frame hidden.
  ShowTab(kTabHome);
}

void MainFrame::Layout(Rect c, bool zoomed) {
  MDialog* w = window_;
  if (!w) return;
  const int width = c.Width(), height = c.Height();
  auto place = [&](FrameId id, Rect r) {
    if (MControl* ctl = w->FindControl(id)) ctl->SetRect(r);
  };
  place(FrameId::kBackground, c);
  place(FrameId::kCaptionArea, Rect{0, 0, width, kCaptionHeight});
  place(FrameId::kBottomEdge, Rect{0, height - 4, width, height});
  // The logo (a word mark, 260 by 40) at 60 %, the version beside it, the
  // caption centred over the window, the link just left of the system buttons.
  place(FrameId::kLogo, Rect{20, 18, 176, 42});
  place(FrameId::kVersion, Rect{196, 0, 416, kCaptionHeight});
  place(FrameId::kCaption, Rect{width / 2 - 220, 0, width / 2 + 220, kCaptionHeight});
  place(FrameId::kLink, Rect{width - 420, 14, width - 180, 46});
  place(FrameId::kSettings, Rect{width - 160, 15, width - 130, 45});
  place(FrameId::kMinimize, Rect{width - 120, 15, width - 90, 45});
  place(FrameId::kMaximize, Rect{width - 80, 15, width - 50, 45});
  place(FrameId::kClose, Rect{width - 40, 15, width - 10, 45});
  place(FrameId::kTabBackground, Rect{0, kCaptionHeight, kTabWidth, height});
  place(FrameId::kTabs, Rect{0, kCaptionHeight, kTabWidth, height});
  place(FrameId::kContentArea, Rect{kTabWidth, kCaptionHeight, width, height});
  place(FrameId::kSaving, Rect{8, height - 84, kTabWidth - 8, height - 36});
  place(FrameId::kSavingBar, Rect{20, height - 32, kTabWidth - 20, height - 24});
  // The pages are drawn for the window's own size: in a larger (maximised)
  // window they and the row above them sit in the middle of the room beside
  // the tab column, so that the header and the page move together.
  const int shift = std::max(0, width - kDesignWidth) / 2;
  const int left = kTabWidth + shift;
  const int right = std::min(width, left + (kDesignWidth - kTabWidth));
  const int row = kCaptionHeight + 10;
  place(FrameId::kStatus, Rect{left + 20, row, left + 520, row + 36});
  place(FrameId::kBattery, Rect{left + 540, row + 4, left + 620, row + 32});
  place(FrameId::kProfiles, Rect{right - 440, row, right - 240, row + 36});
  place(FrameId::kFactoryReset, Rect{right - 220, row, right - 20, row + 36});
  const Rect page{left, kCaptionHeight + kStatusHeight, right, height};
  // Tabs 2 to 7 share one rectangle below the status row.
  for (int item = 2; item <= 7; ++item) {
    if (pages_[item]) pages_[item]->SetRect(page);
  }
  // The home layout instead spans the full width below the caption, since the tab column and
  // status row are hidden there.
  if (pages_[kTabHome]) pages_[kTabHome]->SetRect(Rect{0, kCaptionHeight, width, height});
  // Settings takes the design width, or the window width if narrower, shifted like the pages and
  // with no status row.
  if (settings_) settings_->SetRect(Rect{shift, kCaptionHeight, shift + std::min(width, kDesignWidth), height});
  if (MControl* max = w->FindControl(FrameId::kMaximize)) {
    // A maximised window gets the restore image.
    max->SetImage(zoomed ? u"sysbtn_restore.png" : u"sysbtn_maximize.png", 4);
  }
}

void MainFrame::ApplyTexts(const std::u16string& version) {
  MDialog* w = window_;
  if (!w) return;
  if (auto* t = Font(w->FindControl(FrameId::kCaption))) {
    // SetEmulated only stores the flag, so the suffix appears or disappears at the next
    // ApplyTexts.
    t->SetTitle(LanText(text::kCaption) + (emulated_ ? u" \u2014 " + LanText(text::kEmulated) : std::u16string()));
  }
  if (auto* t = Font(w->FindControl(FrameId::kVersion))) t->SetTitle(LanText(text::kVersion) + u": v" + version);
  if (auto* t = Font(w->FindControl(FrameId::kLink))) t->SetTitle(LanText(text::kWebsiteLink));
  if (auto* t = Font(w->FindControl(FrameId::kProfiles))) t->SetTitle(LanText(text::kProfile));
  if (auto* t = Font(w->FindControl(FrameId::kFactoryReset))) t->SetTitle(LanText(text::kFactorySettings));
  if (saving_) saving_->SetTitle(LanText(text::kSaving));
  for (const Tip& t : kTooltips) {
    if (MControl* c = w->FindControl(t.id)) c->SetTooltip(LanText(t.text));
  }
  if (tabs_) {
    // Texts are set by position, which follows kTabs because Build added the items in that order.
    for (size_t i = 0; i < std::size(kTabs); ++i) tabs_->SetItemText(static_cast<int>(i), LanText(kTabs[i].text));
  }
}

void MainFrame::SetEmulated(bool emulated) { emulated_ = emulated; }

void MainFrame::ShowSaving(bool visible) {
  if (!saving_ || !saving_bar_) return;
  if (visible) {
    // The bar restarts from zero each time it is shown; hiding leaves its state unchanged.
    saving_bar_->SetRun(1, -1);
    saving_bar_->SetProgress(0);
  }
  saving_->SetVisible(visible);
  saving_bar_->SetVisible(visible);
}

bool MainFrame::SavingShown() const { return saving_ && saving_->IsVisible(); }

MTabLayout* MainFrame::PageOfTab(int item_id) const {
  if (item_id == SettingsPage::kPageId) return settings_;
  // Ids outside 1..7, and item 6, which has no tab, give null.
  return item_id >= 1 && item_id <= 7 ? pages_[item_id] : nullptr;
}

void MainFrame::ShowTab(int item_id) {
  for (int item = 1; item <= 7; ++item) {
    if (pages_[item]) pages_[item]->SetVisible(item == item_id);
  }
  // The tab column, background pieces, status, profile and reset buttons are shown only for a
  // non-home tab.
  ShowDeviceFrame(item_id != kTabHome);
  if (item_id == kTabHome && tabs_) {
    // The home page shows the device list alone.
    tabs_->SetTabCtrlVisible(false);
  }
}

void MainFrame::ShowDeviceFrame(bool visible) {
  if (!window_) return;
  if (tabs_) tabs_->SetTabCtrlVisible(visible);
  Show(window_, {FrameId::kTabBackground, FrameId::kContentArea, FrameId::kStatus, FrameId::kProfiles, FrameId::kFactoryReset}, visible);
  // The battery needs both the device frame and battery_allowed_.
  Show(window_, {FrameId::kBattery}, visible && battery_allowed_);
}

void MainFrame::SetBatteryAllowed(bool allowed) {
  battery_allowed_ = allowed;
  if (!window_) return;
  // The content area shows with the device frame.
  const MControl* content = window_->FindControl(FrameId::kContentArea);
  // The content area's visibility stands for the device frame. Allowing the battery on the home or
  // settings view therefore does not show it; it appears at the next ShowDeviceFrame(true).
  const bool frame_shown = content && content->IsVisible();
  if (MControl* battery = window_->FindControl(FrameId::kBattery)) battery->SetVisible(allowed && frame_shown);
}

void MainFrame::ShowSettings(bool visible) {
  if (!window_) return;
  if (settings_) settings_->SetVisible(visible);
  if (visible) {
    if (tabs_) tabs_->SetTabCtrlVisible(false);
    // While settings is open, the maximise and settings buttons are hidden too, and so is every
    // tab layout.
    Show(window_, {FrameId::kTabBackground, FrameId::kContentArea, FrameId::kBattery, FrameId::kStatus, FrameId::kProfiles, FrameId::kFactoryReset, FrameId::kMaximize, FrameId::kSettings}, false);
    for (MTabLayout* p : pages_) {
      if (p) p->SetVisible(false);
    }
  } else {
    // Closing re-shows only the system buttons. The tab layouts and device frame stay hidden until
    // ShowTab runs again.
    Show(window_, {FrameId::kClose, FrameId::kMinimize, FrameId::kSettings, FrameId::kMaximize}, true);
  }
}

bool MainFrame::SettingsShown() const { return settings_ && settings_->IsVisible(); }

}  // namespace rodent
