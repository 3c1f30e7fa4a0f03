/*
 * Builds and runs the DPI and performance page. Build creates the controls section by section,
 * each recorded with its rectangle at y 0, and ArrangeSections stacks the sections the device
 * description shows. A user change goes through OnControl to one handler. That handler stores the
 * value in the current profile through Store and, only if that succeeds, queues a device task.
 * Refresh and its helpers go the other way: they fill the controls from the stored values and keep
 * the worker's stage count and index in step with the stage list.
 */
#include "pages/dpi_page.h"

#include <algorithm>

#include "common/log.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/device_worker.h"
#include "files/device_description.h"
#include "platform/pointer_settings.h"
#include "protocol/report_rate.h"
#include "protocol/sensor_table.h"
#include "pages/dpi_notice_dlg.h"
#include "pages/mouse_palette_dlg.h"
#include "store/schema.h"
#include "store/settings_db.h"
#include "store/value_rules.h"
#include "ui/message_box.h"

namespace rodent {
namespace {

struct Stage {
  int dpi;
  ColorRef color;
};
constexpr Stage kInitialStages[] = {{800, 0x0009F1},  {1600, 0xEF6B00}, {2400, 0x4CF500},
                                    {3200, 0x20A3FF}, {6400, 0xFFFF00}, {26000, 0xC9018F}};
struct Rate {
  const char16_t* text;
  int code;
  ColorRef color;
};
constexpr Rate kAllRates[] = {{u"125Hz", 8, 0x0108F1},  {u"250Hz", 4, 0xED6B00},  {u"500Hz", 2, 0x4DF600},
                              {u"1000Hz", 1, 0x20A3FF}, {u"2000Hz", 16, 0xC9012B}, {u"4000Hz", 32, 0xFFFF00},
                              {u"8000Hz", 64, 0xFFFFFF}};
// Only the first four entries of kAllRates are offered unless the worker's rate class is 7; see
// FillRateList.
constexpr size_t kBaseRateCount = 4;  // 125..1000 Hz; the rest only for rate class 7
constexpr int kStoredStages = 7;       // dpi_group0 .. dpi_group6
constexpr int kMinStages = 1;
constexpr int kMaxStages = 6;

// Parallel arrays: entry i shows kSleepMinutes[i] minutes and stores kSleepData[i]. Each data
// value is six times its minute count, e.g. 5 minutes stores 30.
constexpr int kSleepMinutes[] = {1, 2, 5, 6, 10, 20, 30};
constexpr int kSleepData[] = {6, 12, 30, 36, 60, 120, 180};

}  // namespace

DpiPage::DpiPage(PageHost& host) : Page(host) {}

// The window is destroyed here, before the unique_ptr member frees the dialog object.
DpiPage::~DpiPage() {
  if (notice_) notice_->DestroyWindow();
}

void DpiPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  // Each section is built with its top at y 0; ArrangeSections stacks the
  // sections the model shows.
  auto in = [](Section& section, auto& control) -> decltype(control) {
    // The rectangle is recorded as built, at y 0. ArrangeSections adds its offsets to this copy
    // rather than to the control's current place, so arranging again never adds up offsets.
    section.controls.emplace_back(&control, control.GetRect());
    return control;
  };
  Section& st = stages_section_;
  st.height = 244;
  in(st, AddArea<MText>(DpiId::kStagesHeading, Rect{20, 0, 160, 28}, text::kStagesHeading)).SetFont({}, 15, true);
  Tooltip(in(st, Add<CHelpButton>(DpiId::kStagesHelp, Rect{164, 2, 188, 26}, TextId::kNone, nullptr, Route::kUnrouted)),
          text::kStagesHelp);
  auto& stages_reset = in(st, Add<CImageButton>(DpiId::kStagesReset, Rect{1046, 0, 1078, 30}));
  stages_reset.SetImage(u"btn_reset.png", 4);
  Tooltip(stages_reset, text::kStagesReset);
  stages_ = &in(st, Add<DPIControl>(DpiId::kStages, Rect{20, 34, 1080, 150}, TextId::kNone, nullptr, Route::kEveryKind));
  // Placeholder stages until Refresh rebuilds the list from the stored values.
  for (const Stage& s : kInitialStages) stages_->AddItem(s.dpi, s.color);
  stages_->SetSelectItem(0);
  // Every change of a stage goes to the mouse as it is made: the slider takes
  // the whole row (there is nothing left to apply).
  slider_ = &in(st, Add<DPISlider>(DpiId::kSlider, Rect{20, 158, 1080, 194}, TextId::kNone, nullptr, Route::kEveryKind));
  slider_->SetRange(0, 520);
  slider_->SetDPIDesc(u"26000", u"50");
  slider_->SetProgress(16);
  in(st, AddArea<MText>(DpiId::kCountLabel, Rect{20, 206, 120, 236}, text::kStageCount));
  count_ = &in(st, Add<MComboBox>(DpiId::kCount, Rect{120, 206, 220, 236}));
  // Each item's data equals its count, and OnStageCount reads the count back from it. Selection 5
  // is the sixth item, i.e. 6 stages.
  for (int i = 1; i <= 6; ++i) count_->AddItem(ToU16(i), i);
  count_->SetCurSel(5);

  Section& rt = rate_section_;
  rt.height = 80;
  in(rt, AddArea<MText>(DpiId::kRateHeading, Rect{20, 0, 160, 28}, text::kRateHeading)).SetFont({}, 15, true);
  Tooltip(in(rt, Add<CHelpButton>(DpiId::kRateHelp, Rect{164, 2, 188, 26}, TextId::kNone, nullptr, Route::kUnrouted)),
          text::kRateHelp);
  auto& rate_reset = in(rt, Add<CImageButton>(DpiId::kRateReset, Rect{1046, 0, 1078, 30}));
  rate_reset.SetImage(u"btn_reset.png", 4);
  Tooltip(rate_reset, text::kRateReset);
  rates_ = &in(rt, Add<ReportRateSelector>(DpiId::kRate, Rect{20, 34, 1080, 70}, TextId::kNone, nullptr, Route::kEveryKind));
  for (size_t i = 0; i < kBaseRateCount; ++i) rates_->AddItem(kAllRates[i].text, kAllRates[i].code, kAllRates[i].color);
  // Selects by code, not by position: code 1 is the 1000Hz entry.
  rates_->SetSelectItemValue(1);

  Section& lod = lift_off_section_;
  lod.height = 74;
  in(lod, AddArea<MText>(DpiId::kLiftOffHeading, Rect{20, 0, 160, 28}, text::kLiftOffHeading)).SetFont({}, 15, true);
  Tooltip(in(lod, Add<CHelpButton>(DpiId::kLiftOffHelp, Rect{164, 2, 188, 26}, TextId::kNone, nullptr, Route::kUnrouted)),
          text::kLiftOffHelp);
  for (auto [id, text, x] : {std::tuple{DpiId::kLiftOff1mm, u"1.0mm", 20}, std::tuple{DpiId::kLiftOff2mm, u"2.0mm", 140}}) {
    auto& r = in(lod, Add<CRadioButton>(id, Rect{x, 34, x + 110, 66}));
    r.SetGroup(u"IDC_PER_STC_LOD");
    r.SetTitle(text);
    r.SetCheck(id == DpiId::kLiftOff1mm);
    (id == DpiId::kLiftOff1mm ? lift_off_1mm_ : lift_off_2mm_) = &r;
  }
  Section& sn = sensor_section_;
  sn.height = lod.height;
  in(sn, AddArea<MText>(DpiId::kSensorHeading, Rect{320, 0, 400, 28}, text::kSensorHeading)).SetFont({}, 15, true);
  sensor_help_ = &in(sn, Add<CHelpButton>(DpiId::kSensorHelp, Rect{404, 2, 428, 26}, TextId::kNone, nullptr, Route::kUnrouted));
  // The three boxes share one id. Their order in sensor_options_ matches the bits 4, 8 and 16 that
  // OnSensorOptions and Refresh use.
  for (int i = 0; i < 3; ++i) {
    auto& box = in(sn, Add<CCheckButton>(DpiId::kSensorOption, Rect{320 + i * 250, 34, 560 + i * 250, 66},
                                         TextAt(text::kSensorOptionFirst, i)));
    if (i == 2) box.SetCheck(true);
    sensor_options_.push_back(&box);
  }
  SetSensorHelp();

  Section& pw = power_section_;
  pw.height = 112;
  in(pw, AddArea<MText>(DpiId::kPowerHeading, Rect{20, 0, 400, 28}, text::kPowerHeading)).SetFont({}, 15, true);
  wake_by_move_ = &in(pw, Add<CCheckButton>(DpiId::kWakeByMove, Rect{20, 72, 300, 104}, text::kWakeByMove));
  light_off_moving_ = &in(pw, Add<CCheckButton>(DpiId::kLightOffMoving, Rect{320, 72, 620, 104}, text::kLightOffMoving));
  // The response and sleep sections keep height 0 because they sit inside the power row; only
  // power_section_.height moves y on.
  Section& rs = response_section_;
  in(rs, AddArea<MText>(DpiId::kResponseLabel, Rect{20, 34, 240, 66}, text::kResponseTime));
  response_ = &in(rs, Add<NumberEdit>(DpiId::kResponse, Rect{240, 34, 320, 66}, TextId::kNone, nullptr, Route::kEveryKind));
  response_->SetTitle(u"4");
  Section& sl = sleep_section_;
  in(sl, AddArea<MText>(DpiId::kSleepLabel, Rect{360, 34, 560, 66}, text::kLightSleep));
  sleep_ = &in(sl, Add<MComboBox>(DpiId::kSleep, Rect{560, 34, 700, 66}));
  FillSleepList();

  Section& pt = pointer_section_;
  pt.height = 80;
  in(pt, AddArea<MPicture>(DpiId::kPointerArea, Rect{20, 0, 1080, 76})).SetImage(u"img_area.png", 1);
  in(pt, AddArea<MText>(DpiId::kPointerText, Rect{40, 8, 700, 68}, text::kPointerSettingsText));
  in(pt, Add<MButton>(DpiId::kPointerSettings, Rect{860, 20, 1060, 56}, text::kPointerSettings))
      .SetImage(u"img_button.png", 4);
  // Places every section once with a default description; Refresh places them again for the real
  // device.
  ArrangeSections(DeviceDescription{});
}

void DpiPage::ArrangeSections(const DeviceDescription& d) {
  auto place = [](Section& section, bool shown, int y, int dx) {
    for (auto& [control, r] : section.controls) {
      control->SetVisible(shown);
      control->SetRect(Rect{r.left + dx, r.top + y, r.right + dx, r.bottom + y});
    }
  };
  // Worked example with lift-off and sensor both shown: stages at 10, rate at 254, the lift-off
  // row at 334, power at 408 and pointer at 520. With neither shown, power moves up to 334.
  int y = 10;
  place(stages_section_, true, y, 0);
  y += stages_section_.height;
  place(rate_section_, true, y, 0);
  y += rate_section_.height;
  // Lift-off and sensor share a row; the sensor moves left when alone.
  place(lift_off_section_, d.show_lod, y, 0);
  // With lift-off hidden, the sensor heading at x 320 moves to 20.
  place(sensor_section_, d.show_sensor, y, d.show_lod ? 0 : -300);
  if (d.show_lod || d.show_sensor) y += lift_off_section_.height;
  place(power_section_, true, y, 0);
  place(response_section_, d.show_respondtime, y, 0);
  // Without the response field, the sleep label at x 360 moves to 20.
  place(sleep_section_, true, y, d.show_respondtime ? 0 : -340);
  y += power_section_.height;
  place(pointer_section_, true, y, 0);
}

// The list is rebuilt because each entry carries the minutes word in the current language. The
// selected position is kept, and with none selected the first entry is picked.
void DpiPage::FillSleepList() {
  MComboBox* sleep = sleep_;
  if (!sleep) return;
  const int current = sleep->GetCurSel();
  sleep->DeleteAllItems();
  for (size_t i = 0; i < std::size(kSleepMinutes); ++i) {
    sleep->AddItem(ToU16(kSleepMinutes[i]) + u" " + LanText(text::kMinutes), kSleepData[i]);
  }
  sleep->SetCurSel(current >= 0 ? current : 0);
}

void DpiPage::ApplyTexts() {
  Page::ApplyTexts();
  FillSleepList();
  SetSensorHelp();
}

void DpiPage::SetSensorHelp() {
  if (CHelpButton* help = sensor_help_) {
    std::u16string text;
    // The lift-off and sensor help, in reading order.
    const TextId parts[] = {TextId{503}, TextId{505}, TextId{506}, TextId{509},
                            TextId{507}, TextId{508}, TextId{511}, TextId{512}};
    // joins[i] follows parts[i], and the two double breaks leave a blank line between groups of
    // the help text.
    const char16_t* joins[] = {u"\n", u"\n", u"\n", u"\n\n", u"\n", u"\n\n", u"\n", u""};
    for (size_t i = 0; i < std::size(parts); ++i) text += LanText(parts[i]) + joins[i];
    help->SetTooltip(text);
  }
}

int DpiPage::OnControl(int id, int kind, WParam w, LParam) {
  switch (static_cast<DpiId>(id)) {
    case DpiId::kStages:
      // A click or Enter on the stages selects a stage, leaving an edit stores a typed value, and
      // the colour message opens the palette; w carries the stage index for the last two.
      if (kind == msg::kClick || kind == msg::kEditEntered) OnStageSelected();
      if (kind == msg::kEditLeft) OnStageTyped(static_cast<int>(w));
      if (kind == msg::kDpiColor) OnStageColour(static_cast<int>(w));
      return 1;
    case DpiId::kSlider:
      OnSlider(kind);
      return 1;
    case DpiId::kCount:
      OnStageCount();
      return 1;
    case DpiId::kStagesReset:
      OnRestoreStages();
      return 1;
    case DpiId::kRateReset:
      OnRestoreRate();
      return 1;
    case DpiId::kRate:
      OnReportRate();
      return 1;
    case DpiId::kLiftOff1mm:
    case DpiId::kLiftOff2mm:
      OnLiftOff();
      return 1;
    case DpiId::kSensorOption:
      OnSensorOptions();
      return 1;
    case DpiId::kResponse:
      // The only case whose result depends on the message: OnResponse returns 0 for kinds other
      // than leaving the field or a click.
      return OnResponse(kind);
    case DpiId::kSleep:
      OnSleep();
      return 1;
    case DpiId::kWakeByMove:
    case DpiId::kLightOffMoving:
      OnMovement(static_cast<DpiId>(id));
      return 1;
    case DpiId::kPointerSettings:
      OnPointerSettings();
      return 1;
    default:
      return 1;
  }
}

// --- Handlers (UI thread) ---------------------------------------------------------

int DpiPage::SensorCode() { return host_.Device().sensor_code(); }

// Used when the task needs nothing beyond the stored values; handlers that send a value in the
// task itself build it by hand.
void DpiPage::QueueWrite(TaskId id) {
  host_.Device().Queue(MakeTask(id));
  host_.ShowSaveWait();
}

void DpiPage::OnStageSelected() {
  DPIControl* stages = stages_;
  const int index = stages->GetSelectItem();
  if (index < 0) return;
  // The index is stored even when it equals the device's, but only a different index updates the
  // worker's mirror, queues a write and shows the notice.
  const bool stored = Store(u"dpi_index", index);
  const int dpi = stages->GetDPIValue(index);
  SetSliderFromDpi(dpi);
  DeviceWorker& device = host_.Device();
  if (!stored || index == device.device_stage_index()) return;
  device.set_device_stage_index(index);
  DeviceTask task = MakeTask(TaskId::kWriteDpiStages);
  // The index also rides in the task's values, not only in the settings file.
  task.values[u"dpi_index"] = index;
  device.Queue(task);
  ShowDpiNotice(dpi);
  host_.ShowSaveWait();
}

void DpiPage::OnStageTyped(int index) {
  DPIControl* stages = stages_;
  // An index out of range (e.g. -1) falls back to the selected stage.
  if (index < 0 || index >= stages->GetItemCount()) index = stages->GetSelectItem();
  if (index < 0) return;
  // Not a number counts as 0; the sensor's rules bring it into range and to a
  // value the mouse holds.
  const int dpi = ValidateTypedDpi(SensorCode(), ParseDecimal(stages->GetEditText()));
  stages->SetTitle(ToU16(dpi));
  stages->SetDPIValue(index, dpi);
  SetSliderFromDpi(dpi);
  if (!Store(DpiStageKey(index, u"_value"), dpi)) return;
  DeviceWorker& device = host_.Device();
  if (index != device.device_stage_index()) {
    // The typed stage becomes the active one.
    if (!Store(u"dpi_index", index)) return;
    device.set_device_stage_index(index);
    ShowDpiNotice(dpi);
  }
  QueueWrite(TaskId::kWriteDpiStages);
}

void DpiPage::OnStageColour(int index) {
  DPIControl* stages = stages_;
  if (index < 0 || index >= stages->GetItemCount()) return;
  const ColorRef colour = MousePaletteDlg::Choose(&host_.Window(), stages->GetDPIColorValue(index));
  if (colour == 0) return;  // cancelled: nothing changes
  stages->SetDPIColorValue(index, colour);
  if (!Store(DpiStageKey(index, u"_rgb"), static_cast<int>(colour))) return;
  QueueWrite(TaskId::kWriteDpiColours);
  ShowDpiNotice(stages->GetDPIValue(index));
}

void DpiPage::OnSlider(int kind) {
  DPIControl* stages = stages_;
  DPISlider* slider = slider_;
  const int index = stages->GetSelectItem();
  if (index >= 0) {
    // Held to the values the stage takes when typed, so the slider's ends
    // never give a value the sensor does not have.
    const int dpi = ValidateTypedDpi(SensorCode(), SliderPosToDpi(SensorCode(), slider->GetProgress()));
    // While dragging, a value is stored only when it changes; a click stores it even when
    // unchanged.
    if (dpi != stages->GetDPIValue(index) || kind == msg::kClick) {
      stages->SetDPIValue(index, dpi);
      if (!Store(DpiStageKey(index, u"_value"), dpi)) return;
    }
    // Snaps the slider to the position of the checked value, which can differ from where the user
    // let go.
    if (kind == msg::kClick) SetSliderFromDpi(dpi);
  }
  // Drag steps are only stored; the mouse is written once, on the click that ends the drag.
  if (kind == msg::kClick) QueueWrite(TaskId::kWriteDpiStages);  // the drag ended
}

void DpiPage::OnStageCount() {
  MComboBox* list = count_;
  // The item data is the count itself (1..6); anything else returns before storing.
  const int count = static_cast<int>(list->GetItemData(list->GetCurSel()));
  if (count < kMinStages || count > kMaxStages) return;
  if (!Store(u"dpi_count", count)) return;
  StoredValues v = Stored();
  // The active stage stays inside the stages that are left.
  int index = v.Int(u"dpi_index");
  if (index > count - 1 || index < 0) {
    // Example: with 3 stages left and a stored index of 5, the index becomes 2 and is stored
    // before the list is rebuilt.
    index = std::clamp(index, 0, count - 1);
    if (!Store(u"dpi_index", index)) return;
    // Reread so RebuildStages sees the clamped index.
    v = Stored();
  }
  RebuildStages(count, v);
  if (DPIControl* stages = stages_) SetSliderFromDpi(stages->GetDPIValue(index));
  QueueWrite(TaskId::kWriteDpiStages);
}

void DpiPage::OnRestoreStages() {
  if (host_.MessageBox(LanText(text::kStagesResetAsk), LanText(text::kStagesReset), kMessageBoxYesNo) != Answer::kYes) {
    return;
  }
  // The worker restores the stages from the description, refreshes the page
  // and writes stages and colours.
  QueueWrite(TaskId::kRestoreDpiDefaults);
}

void DpiPage::OnRestoreRate() {
  int code = 0;
  const std::filesystem::path file = DescriptionFile(host_.ProgramFolder(), host_.Description().device_attr);
  // A rate the mouse does not offer (a description that asks too much) is not
  // stored; the write then sends the stored rate again.
  if (!file.empty() && ReadDefaultReportRate(file, code) && RateAllowed(host_.Device().rate_class(), code)) {
    // The wired and wireless keys always get the same code.
    if (!Store(u"report_rate", code) || !Store(u"report_rate_wireless", code)) return;
    if (ReportRateSelector* rates = rates_) rates->SetSelectItemValue(code);
  }
  QueueWrite(TaskId::kWriteReportRate);
}

void DpiPage::OnReportRate() {
  ReportRateSelector* rates = rates_;
  if (rates->GetSelectItem() < 0) return;  // no selection: ignored
  const int code = rates->GetSelectItemValue();
  if (!Store(u"report_rate", code) || !Store(u"report_rate_wireless", code)) return;
  DeviceTask task = MakeTask(TaskId::kWriteReportRate);
  task.values = {{u"report_rate", code}, {u"report_rate_wireless", code}};
  host_.Device().Queue(task);
  host_.ShowSaveWait();
}

void DpiPage::OnLiftOff() {
  const bool two_mm = lift_off_2mm_ && lift_off_2mm_->GetCheck();
  if (!Store(u"liftoff_height", two_mm ? 2 : 1)) return;
  QueueWrite(TaskId::kWriteSensorParameters);
}

void DpiPage::OnSensorOptions() {
  const int bits[] = {4, 8, 16};
  int flag = 0;
  for (size_t i = 0; i < sensor_options_.size() && i < std::size(bits); ++i) {
    // The flag is the sum of the checked boxes' bits. For example, the first and third checked
    // give 4 + 16 = 20.
    if (sensor_options_[i]->GetCheck()) flag += bits[i];
  }
  if (!Store(u"sensor_flag", flag)) return;
  QueueWrite(TaskId::kWriteSensorParameters);
}

int DpiPage::OnResponse(int kind) {
  if (kind != msg::kEditLeft && kind != msg::kClick) return 0;
  NumberEdit* edit = response_;
  const std::u16string text = edit->GetTitle();
  // Not a number parses as 0 and is raised to kMinResponseTime; a value past either bound is
  // clamped to it.
  const int value = static_cast<int>(std::clamp<long long>(ParseDecimal(text), kMinResponseTime, kMaxResponseTime));
  // The field is rewritten only when its text differs from the clamped value.
  if (text != ToU16(value)) edit->SetTitle(ToU16(value));
  // Leaving the field and Enter both send a changed value; nothing is sent
  // twice for one change.
  if (value == Stored().Int(u"button_respondtime")) return 1;
  if (!Store(u"button_respondtime", value)) return 1;
  QueueWrite(TaskId::kWritePowerParameters);
  return 1;
}

void DpiPage::OnSleep() {
  MComboBox* list = sleep_;
  const int64_t data = list->GetItemData(list->GetCurSel());
  // Every sleep entry carries data from 6 to 180, so non-positive data means no usable entry and
  // nothing is stored.
  if (data <= 0) return;
  if (!Store(u"sleep_light", static_cast<int>(data))) return;
  QueueWrite(TaskId::kWritePowerParameters);
}

void DpiPage::OnMovement(DpiId id) {
  CCheckButton* box = id == DpiId::kWakeByMove ? wake_by_move_ : light_off_moving_;
  // Each box has its own key; the stored value is 1 for checked and 0 otherwise.
  if (!Store(id == DpiId::kWakeByMove ? u"move_wakeup" : u"move_closelight", box->GetCheck() ? 1 : 0)) return;
  QueueWrite(TaskId::kWritePowerParameters);
}

void DpiPage::OnPointerSettings() {
  const PointerSettingsOutcome outcome = OpenPointerSettings();
  switch (outcome.kind) {
    case PointerSettingsOutcome::kStarted:
      return;
    case PointerSettingsOutcome::kFailed:
      LogWarn("could not start " + outcome.program + ": " + outcome.error);
      host_.MessageBox(LanText(text::kPointerSettingsFailed) + u"\n" + FromUtf8(outcome.program + ": " + outcome.error) +
                           u"\n\n" + LanText(text::kPointerSettingsNone),
                       LanText(text::kPointerSettingsText), kMessageBoxOk);
      return;
    case PointerSettingsOutcome::kNoneFound:
      host_.MessageBox(LanText(text::kPointerSettingsNone), LanText(text::kPointerSettingsText), kMessageBoxOk);
      return;
  }
}

// --- Refreshes (UI thread) ----------------------------------------------------------

StoredValues DpiPage::Stored() { return StoredValues::Read(host_.Db(), host_.Device().current_profile()); }

bool DpiPage::Store(const std::u16string& key, int value) {
  // Writes to the profile the worker has as current. On failure the host is told with the settings
  // file's path, and callers return without queueing, so nothing is sent that the file did not
  // keep.
  if (host_.Db().SetConfigValue(host_.Device().current_profile(), key, ToU16(value))) return true;
  host_.StoreFailed(host_.Db().path());
  return false;
}

void DpiPage::SetSliderFromDpi(int dpi) {
  // The slider position comes from the worker's sensor code, so the same DPI can map to different
  // positions on different sensors.
  if (DPISlider* slider = slider_) slider->SetProgress(DpiToSliderPos(host_.Device().sensor_code(), dpi));
}

void DpiPage::FillRateList(const StoredValues& v) {
  ReportRateSelector* rates = rates_;
  if (!rates) return;
  const size_t n = host_.Device().rate_class() == 7 ? std::size(kAllRates) : kBaseRateCount;
  rates->DeleteAllItems();
  for (size_t i = 0; i < n; ++i) rates->AddItem(kAllRates[i].text, kAllRates[i].code, kAllRates[i].color);
  // A stored rate that is not among the listed entries is left to SetSelectItemValue.
  rates->SetSelectItemValue(v.Int(u"report_rate"));
}

void DpiPage::Refresh() {
  ArrangeSections(host_.Description());
  const StoredValues v = Stored();
  if (NumberEdit* edit = response_) edit->SetTitle(v.Text(u"button_respondtime"));

  FillRateList(v);

  if (DPIControl* stages = stages_) {
    // All kStoredStages stored stages, not only the shown ones, are passed to the control before
    // the list is rebuilt from dpi_count.
    for (int k = 0; k < kStoredStages; ++k) {
      stages->SetDPIValue(k, v.Int(DpiStageKey(k, u"_value")));
      stages->SetDPIColorValue(k, static_cast<ColorRef>(v.Int(DpiStageKey(k, u"_rgb"))));
    }
  }
  const int count = v.Int(u"dpi_count");
  if (MComboBox* list = count_) list->SelectData(count);
  RebuildStages(count, v);

  int index = v.Int(u"dpi_index");
  // RebuildStages has just set the worker's stage count, so an index past the rebuilt list falls
  // back to 0.
  if (index < 0 || index >= host_.Device().device_stage_count()) index = 0;
  if (DPIControl* stages = stages_) {
    stages->SetSelectItem(index);
    SetSliderFromDpi(stages->GetDPIValue(index));
  }

  const int sensor_flag = v.Int(u"sensor_flag");
  const int bits[] = {4, 8, 16};
  for (size_t i = 0; i < sensor_options_.size() && i < std::size(bits); ++i) {
    // The same bits as OnSensorOptions, tested one by one: a flag of 20 checks the first and third
    // boxes.
    sensor_options_[i]->SetCheck((sensor_flag & bits[i]) != 0);
  }
  // Any stored height other than 2 shows 1mm.
  const bool two_mm = v.Int(u"liftoff_height") == 2;
  if (lift_off_1mm_) lift_off_1mm_->SetCheck(!two_mm);
  if (lift_off_2mm_) lift_off_2mm_->SetCheck(two_mm);

  if (sleep_) sleep_->SelectData(v.Int(u"sleep_light"));
  if (wake_by_move_) wake_by_move_->SetCheck(v.Int(u"move_wakeup") == 1);
  if (light_off_moving_) light_off_moving_->SetCheck(v.Int(u"move_closelight") == 1);
}

void DpiPage::RefreshStages() {
  const StoredValues v = Stored();
  RebuildStages(v.Int(u"dpi_count"), v);
}

void DpiPage::RebuildStages(int count, const StoredValues& v) {
  // A stored count outside 1..6 (a damaged file) still gives a usable list.
  count = std::clamp(count, 1, kMaxStages);
  const int index = v.Int(u"dpi_index");
  if (DPIControl* stages = stages_) {
    stages->DeleteAllItems();
    for (int k = 0; k < count; ++k) {
      stages->AddItem(v.Int(DpiStageKey(k, u"_value")), static_cast<ColorRef>(v.Int(DpiStageKey(k, u"_rgb"))));
    }
    stages->SetSelectItem(index);
  }
  host_.Device().set_device_stage_count(count);
  host_.Device().set_device_stage_index(index);
}

void DpiPage::ShowSensorRange(int slider_min, int slider_max, const std::u16string& max_text,
                              const std::u16string& step_text) {
  if (!slider_) return;
  if (slider_min > 0) slider_->SetMinProgress(slider_min);  // 0: the minimum of the last sensor stays
  slider_->SetMaxProgress(slider_max);
  slider_->SetDPIDesc(max_text, step_text);
}

void DpiPage::ShowStageCount(int count) {
  if (count_) count_->SelectData(count);
  RefreshStages();
}

void DpiPage::ShowStage(int index, int slider_pos) {
  if (stages_) stages_->SetSelectItem(index);
  if (slider_) slider_->SetProgress(slider_pos);
}

void DpiPage::ShowDpiNotice(int dpi) {
  if (!host_.Description().show_dpitips) return;
  // The window is made and shown on the UI thread; the worker only asks.
  host_.RunOnUiThread([this, dpi] {
    if (!notice_) notice_ = std::make_unique<DpiNoticeDlg>();
    notice_->ShowDpi(dpi);
  });
}

}  // namespace rodent
