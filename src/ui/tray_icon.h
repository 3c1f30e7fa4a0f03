#pragma once
// The notification-area icon.  The Qt view wraps QSystemTrayIcon; the headless
// back end records the state and lets a test click it.
#include <string>

namespace rodent {

class MWindow;

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Shows the icon.  Mouse actions on it are posted to `owner` as the window
  // message `callback_message` with w = `id` and l = wm::kLButtonDown (left
  // click), wm::kLButtonDblClk (double click) or wm::kRButtonUp (context
  // click).  Returns false when the desktop has no notification area.
  virtual bool Show(MWindow* owner, int id, unsigned callback_message, const std::u16string& icon_path,
                    const std::u16string& tip) = 0;
  virtual void SetTip(const std::u16string& tip) = 0;
  // Removes the icon; harmless when it is not shown.
  virtual void Remove() = 0;
  virtual bool IsShown() const = 0;
};

}  // namespace rodent
