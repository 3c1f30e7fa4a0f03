#pragma once
// The main window's frame: background, caption, version label, link, system
// buttons, battery, device status line, profile and factory-reset buttons, the
// tab column, and the page layouts. It builds and places these controls and
// knows which of them show in which state (home, a device page, the settings
// page); the window decides when to switch.
#include <atomic>
#include <string>

#include "ui/ui.h"

namespace rodent {

// The frame's controls.
enum class FrameId : int {
  kBackground = 30,
  kContentArea = 31,  // behind a device page
  kCaptionArea = 32,
  kBottomEdge = 33,
  kLogo = 34,
  kCaption = 35,
  kVersion = 36,
  kLink = 37,
  kClose = 38,
  kMinimize = 39,
  kSettings = 40,
  kMaximize = 41,
  kBattery = 43,
  kStatus = 44,  // the device status line
  kProfiles = 45,
  kFactoryReset = 46,
  kTabBackground = 47,
  kTabs = 48,
  kSaving = 42,     // "Saving your settings to the mouse…" below the tab column
  kSavingBar = 29,  // its running bar
};
template <>
inline constexpr bool kControlIdEnum<FrameId> = true;

class MainFrame {
 public:
  // Tab item ids (there is no item 6).
  static constexpr int kTabHome = 1;
  static constexpr int kTabKeys = 2;
  static constexpr int kTabDpi = 3;
  static constexpr int kTabMacro = 4;
  static constexpr int kTabLight = 5;
  static constexpr int kTabDevice = 7;

  // Creates the frame controls and the page layouts on `window`, and the tab
  // items; selects tab index 0 without notifying.
  void Build(MDialog& window);
  // Places everything for the client rectangle; swaps the maximise image.
  void Layout(Rect client, bool zoomed);
  // Texts of the frame: caption, link, tooltips, tab captions, version label.
  void ApplyTexts(const std::u16string& version);
  // The caption says "emulated" after the product name (the built-in mice).
  void SetEmulated(bool emulated);

  // The page layout of a tab item (1..7), or of the settings page (56).
  MTabLayout* PageOfTab(int item_id) const;
  MTabLayout* SettingsLayout() const { return settings_; }
  MTabCtrl* tabs() const { return tabs_; }
  BatteryCtrl* battery() const { return battery_; }
  ConnectionStatus* status_line() const { return status_; }
  // The profile button; its title is the current profile's shown name.
  CIconButton* profile_button() const { return profile_; }

  // Shows the page of `item_id` and the frame parts that go with it.
  void ShowTab(int item_id);
  // The frame parts around a device page (tab column, its background, picture
  // 31, status line, profile and factory-reset buttons, battery).
  void ShowDeviceFrame(bool visible);
  // Whether the battery belongs to the device frame (not for a model without
  // one); applied at once when the frame shows.
  void SetBatteryAllowed(bool allowed);
  // The saving indicator: a line and a running bar at the foot of the tab
  // column, beside the pages (never over them), so that the page keeps taking
  // clicks while a change goes to the mouse.
  void ShowSaving(bool visible);
  bool SavingShown() const;
  // The settings page instead of the tabs (true), or back (false).
  void ShowSettings(bool visible);
  bool SettingsShown() const;

 private:
  MDialog* window_ = nullptr;
  MTabCtrl* tabs_ = nullptr;
  BatteryCtrl* battery_ = nullptr;
  ConnectionStatus* status_ = nullptr;
  CIconButton* profile_ = nullptr;
  MText* saving_ = nullptr;
  BusyBar* saving_bar_ = nullptr;
  MTabLayout* pages_[8] = {};  // by tab item id
  MTabLayout* settings_ = nullptr;
  bool battery_allowed_ = true;
  bool emulated_ = false;
};

}  // namespace rodent
