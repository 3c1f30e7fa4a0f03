#pragma once
// The two progress windows of the updates: the application download
// (UpdateProcessDlg) and the firmware upgrade (UpdateTipDlg). Their setters
// may be called from the worker thread.
#include <atomic>
#include <string>

#include "ui/ui.h"

namespace rodent {

class UpdateProcessDlg final : public MDialog {
 public:
  int OnInitDialog() override;
  void InitUI(Rect client) override;
  void Close() override;
  // Progress bar at `percent`, label "%s: %d%%" with text 590.
  void SetDownloadProgress(int percent);

 private:
  // Read by the worker thread's setters, cleared by the close.
  std::atomic<MText*> label_{nullptr};
  std::atomic<MProgress*> progress_{nullptr};
};

class UpdateTipDlg final : public MDialog {
 public:
  int OnInitDialog() override;
  void InitUI(Rect client) override;
  void Close() override;
  // Progress bar at `percent`, label "%s: %d%%" with `text`.
  void SetFirmwareProgress(int percent, const std::u16string& text);

 private:
  // Read by the worker thread's setters, cleared by the close.
  std::atomic<MText*> label_{nullptr};
  std::atomic<MProgress*> progress_{nullptr};
};

// "%s: %d%%".
std::u16string ProgressLabel(const std::u16string& text, int percent);

}  // namespace rodent
