#pragma once
// The DPI and performance page: the DPI stages (116) with their slider (117),
// the stage count (120), the report rate (125), lift-off distance (129, 130),
// sensor options (134), button response time (139), lighting sleep (145), the
// movement options (143, 144) and the system pointer settings group (146..149).
// The refreshes fill the controls from the current profile's stored values;
// they run on the worker (after a read, a restore, a stage change on the mouse)
// as well as on the UI thread, through the toolkit's thread-safe setters.
#include <memory>
#include <string>

#include "features/page.h"

namespace rodent {

class DpiNoticeDlg;
struct StoredValues;

class DpiPage final : public Page {
 public:
  static constexpr int kPageId = 52;

  explicit DpiPage(PageHost& host);
  ~DpiPage() override;
  void Build(MTabLayout& layout) override;
  int OnControl(int id, int kind, WParam w, LParam l) override;
  void ApplyTexts() override;
  // After a read, a profile switch, a restore.
  void Refresh() override;
  // After the mouse changed its stage count: the stage list is rebuilt with
  // the stored `dpi_count`.
  void RefreshStages();
  // The DPI notice (when the description asks for it). Any thread.
  void ShowDpiNotice(int dpi);
  // The notice window once it was shown (UI thread), else null.
  DpiNoticeDlg* notice() const { return notice_.get(); }

 private:
  void FillSleepList();
  void FillRateList(const StoredValues& v);
  // Rebuilds the stage list with `count` stages from the stored values and
  // makes the device mirrors follow it.
  void RebuildStages(int count, const StoredValues& v);
  // The current profile's values, read once per refresh.
  StoredValues Stored();
  // False (the user told) when the settings file did not take it.
  bool Store(const std::u16string& key, int value);
  void SetSliderFromDpi(int dpi);
  void OnStageSelected();
  void OnReportRate();

  std::unique_ptr<DpiNoticeDlg> notice_;  // UI thread only
};

}  // namespace rodent
