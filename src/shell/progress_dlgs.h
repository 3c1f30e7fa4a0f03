#pragma once
// The two progress windows of the updates: the application download
// (UpdateProcessDlg) and the firmware upgrade (UpdateTipDlg). Their setters
// run on the UI thread (the update work posts them there).
//
// Both have a button below the bar. In the download window it cancels the
// download. In the firmware window it cancels while the package downloads, is
// hidden while the image is unpacked and written (a half-written mouse must not
// be left by a click), and closes the window after a failure, which stays on
// screen with its reason until the user has read it.
#include <atomic>
#include <string>

#include "ui/ui.h"

namespace rodent {

// The controls of both windows. The firmware window has two texts: the warning
// above and the label beside the bar.
enum class ProgressId : int { kText = 31, kBar = 32, kButton = 33 };
template <>
inline constexpr bool kControlIdEnum<ProgressId> = true;

class UpdateProcessDlg final : public MDialog {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 140;

  int OnInitDialog() override;
  void InitUI(Rect client) override;
  int OnMessage(int id, int kind, WParam w, LParam l) override;
  void Close() override;
  // Progress bar at `percent`, label "%s: %d%%" with text 590.
  void SetDownloadProgress(int percent);

 private:
  // Cleared by the close.
  std::atomic<MText*> label_{nullptr};
  std::atomic<MProgress*> progress_{nullptr};
};

class UpdateTipDlg final : public MDialog {
 public:
  // Wider and taller than the plain progress window: a failure's reason and
  // advice take two lines each.
  static constexpr int kWidth = 460;
  static constexpr int kHeight = 190;

  int OnInitDialog() override;
  void InitUI(Rect client) override;
  int OnMessage(int id, int kind, WParam w, LParam l) override;
  // A close request while the mouse is being written is refused.
  LResult OnWindowMessage(unsigned message, WParam w, LParam l) override;
  void Close() override;
  // Progress bar at `percent`, label "%s: %d%%" with `text`.
  void SetFirmwareProgress(int percent, const std::u16string& text);
  // The label alone (the download's own percentage).
  void SetStatus(const std::u16string& text);
  // While true the button cancels; while false (and no failure) it is hidden.
  void SetCancelable(bool on);
  // The upgrade failed: the reason in the label, the warning replaced by
  // `advice` (when not empty), the button closes the window.
  void ShowFailure(const std::u16string& reason, const std::u16string& advice);

  bool failed() const { return failed_.load(); }
  bool cancelable() const { return cancelable_.load(); }
  std::u16string status() const;
  int progress() const;

 private:
  void UpdateButton();

  std::atomic<MText*> warning_{nullptr};
  std::atomic<MText*> label_{nullptr};
  std::atomic<MProgress*> progress_{nullptr};
  std::atomic<MButton*> button_{nullptr};
  std::atomic<bool> cancelable_{true};
  std::atomic<bool> failed_{false};
};

// "%s: %d%%".
std::u16string ProgressLabel(const std::u16string& text, int percent);

}  // namespace rodent
