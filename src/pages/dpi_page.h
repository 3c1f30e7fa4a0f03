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
#include <vector>

#include "device/device_task.h"
#include "pages/page.h"

namespace rodent {

class DpiNoticeDlg;
struct StoredValues;

enum class DpiId : int {
  kStagesHelp = 114,
  kStagesReset = 115,
  kStages = 116,
  kSlider = 117,
  kCountLabel = 119,
  kCount = 120,
  kStagesHeading = 121,
  kRateHeading = 122,
  kRateHelp = 123,
  kRateReset = 124,
  kRate = 125,
  kLiftOffHeading = 126,
  kSensorHeading = 127,
  kLiftOffHelp = 128,
  kLiftOff1mm = 129,
  kLiftOff2mm = 130,
  kPowerHeading = 131,
  kSensorHelp = 133,
  kSensorOption = 134,  // three boxes share the id
  kResponseLabel = 138,
  kResponse = 139,
  kSleepLabel = 142,
  kWakeByMove = 143,
  kLightOffMoving = 144,
  kSleep = 145,
  kPointerArea = 146,
  kPointerText = 147,
  kPointerIcon = 148,
  kPointerSettings = 149,
};
template <>
inline constexpr bool kControlIdEnum<DpiId> = true;

class DpiPage final : public Page {
 public:
  static constexpr int kPageId = 52;

  explicit DpiPage(PageHost& host);
  ~DpiPage() override;
  void Build(MTabLayout& layout) override;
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
  // The sensor's slider range (min 0: the last minimum stays) and its texts.
  void ShowSensorRange(int slider_min, int slider_max, const std::u16string& max_text,
                       const std::u16string& step_text);
  // The mouse changed its stage count or its stage.
  void ShowStageCount(int count);
  void ShowStage(int index, int slider_pos);
  // True while the DPI stages have the keyboard focus.
  bool StagesHaveFocus() const { return stages_ && stages_->HasFocus(); }

 private:
  int OnControl(int id, int kind, WParam w, LParam l) override;
  // Shows the sections the device description asks for and stacks them.
  void ArrangeSections(const DeviceDescription& description);
  void FillSleepList();
  // The sensor help: the lift-off and sensor texts in reading order.
  void SetSensorHelp();
  void FillRateList(const StoredValues& v);
  // Rebuilds the stage list with `count` stages from the stored values and
  // makes the device mirrors follow it.
  void RebuildStages(int count, const StoredValues& v);
  // The current profile's values, read once per refresh.
  StoredValues Stored();
  // False (the user told) when the settings file did not take it.
  bool Store(const std::u16string& key, int value);
  // Queues a write of the stored values, then the save-wait window.
  void QueueWrite(TaskId id);
  void SetSliderFromDpi(int dpi);
  int SensorCode();
  void OnStageSelected();
  void OnStageTyped(int index);
  void OnStageColour(int index);
  void OnSlider(int kind);
  void OnStageCount();
  void OnRestoreStages();
  void OnRestoreRate();
  void OnReportRate();
  void OnLiftOff();
  void OnSensorOptions();
  int OnResponse(int kind);
  void OnSleep();
  void OnMovement(DpiId id);
  void OnPointerSettings();

  // The controls of one section: shown or hidden together, moved together.
  struct Section {
    std::vector<std::pair<MControl*, Rect>> controls;  // with their place at y 0
    int height = 0;
  };
  Section stages_section_, rate_section_, lift_off_section_, sensor_section_, power_section_, response_section_,
      sleep_section_, pointer_section_;

  std::unique_ptr<DpiNoticeDlg> notice_;  // UI thread only
  DPIControl* stages_ = nullptr;
  DPISlider* slider_ = nullptr;
  MComboBox* count_ = nullptr;
  ReportRateSelector* rates_ = nullptr;
  CRadioButton* lift_off_1mm_ = nullptr;
  CRadioButton* lift_off_2mm_ = nullptr;
  CHelpButton* sensor_help_ = nullptr;
  std::vector<CCheckButton*> sensor_options_;
  NumberEdit* response_ = nullptr;
  MComboBox* sleep_ = nullptr;
  CCheckButton* wake_by_move_ = nullptr;
  CCheckButton* light_off_moving_ = nullptr;
};

}  // namespace rodent
