#include "pages/dpi_page.h"

#include <algorithm>

#include "common/text.h"
#include "common/texts.h"
#include "device/device_worker.h"
#include "protocol/report_rate.h"
#include "protocol/sensor_table.h"
#include "pages/dpi_notice_dlg.h"
#include "store/schema.h"
#include "store/settings_db.h"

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
constexpr size_t kBaseRateCount = 4;  // 125..1000 Hz; the rest only for rate class 7
constexpr int kStoredStages = 7;       // dpi_group0 .. dpi_group6
constexpr int kMaxStages = 6;

constexpr int kSleepMinutes[] = {1, 2, 5, 6, 10, 20, 30};
constexpr int kSleepData[] = {6, 12, 30, 36, 60, 120, 180};

}  // namespace

DpiPage::DpiPage(PageHost& host) : Page(host) {}

DpiPage::~DpiPage() {
  if (notice_) notice_->DestroyWindow();
}

void DpiPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  Tooltip(Add<CHelpButton>(DpiId::kStagesHelp, Rect{20, 20, 44, 44}, TextId::kNone, nullptr, Route::kUnrouted), text::kStagesHelp);
  Tooltip(Add<CImageButton>(DpiId::kStagesReset, Rect{1050, 20, 1080, 50}), text::kStagesReset);
  stages_ = &Add<DPIControl>(DpiId::kStages, Rect{20, 60, 1080, 200}, TextId::kNone, nullptr, Route::kEveryKind);
  for (const Stage& s : kInitialStages) stages_->AddItem(s.dpi, s.color);
  stages_->SetSelectItem(0);
  slider_ = &Add<DPISlider>(DpiId::kSlider, Rect{20, 210, 900, 250}, TextId::kNone, nullptr, Route::kEveryKind);
  slider_->SetRange(0, 520);
  slider_->SetDPIDesc(u"26000", u"50");
  slider_->SetProgress(16);
  Add<MButton>(DpiId::kApply, Rect{920, 212, 1080, 248}, text::kApply).SetImage(u"img_button.png", 4);
  AddArea<MText>(DpiId::kCountLabel, Rect{20, 262, 120, 292}, text::kStageCount);
  count_ = &Add<MComboBox>(DpiId::kCount, Rect{120, 262, 220, 292});
  for (int i = 1; i <= 6; ++i) count_->AddItem(ToU16(i), i);
  count_->SetCurSel(5);

  Tooltip(Add<CHelpButton>(DpiId::kRateHelp, Rect{20, 320, 44, 344}, TextId::kNone, nullptr, Route::kUnrouted), text::kRateHelp);
  Tooltip(Add<CImageButton>(DpiId::kRateReset, Rect{1050, 320, 1080, 350}), text::kRateReset);
  rates_ = &Add<ReportRateSelector>(DpiId::kRate, Rect{60, 316, 1030, 356}, TextId::kNone, nullptr, Route::kEveryKind);
  for (size_t i = 0; i < kBaseRateCount; ++i) rates_->AddItem(kAllRates[i].text, kAllRates[i].code, kAllRates[i].color);
  rates_->SetSelectItemValue(1);

  Tooltip(Add<CHelpButton>(DpiId::kLiftOffHelp, Rect{20, 380, 44, 404}, TextId::kNone, nullptr, Route::kUnrouted), text::kLiftOffHelp);
  for (auto [id, text, x] : {std::tuple{DpiId::kLiftOff1mm, u"1.0mm", 60}, std::tuple{DpiId::kLiftOff2mm, u"2.0mm", 180}}) {
    auto& r = Add<CRadioButton>(id, Rect{x, 376, x + 110, 408});
    r.SetGroup(u"IDC_PER_STC_LOD");
    r.SetTitle(text);
    r.SetCheck(id == DpiId::kLiftOff1mm);
    (id == DpiId::kLiftOff1mm ? lift_off_1mm_ : lift_off_2mm_) = &r;
  }
  sensor_help_ = &Add<CHelpButton>(DpiId::kSensorHelp, Rect{320, 380, 344, 404}, TextId::kNone, nullptr, Route::kUnrouted);
  for (int i = 0; i < 3; ++i) {
    auto& box = Add<CCheckButton>(DpiId::kSensorOption, Rect{360 + i * 200, 376, 550 + i * 200, 408},
                                     TextAt(text::kSensorOptionFirst, i));
    if (i == 2) box.SetCheck(true);
    sensor_options_.push_back(&box);
  }

  AddArea<MText>(DpiId::kResponseLabel, Rect{20, 430, 240, 462}, text::kResponseTime);
  response_ = &Add<NumberEdit>(DpiId::kResponse, Rect{240, 430, 320, 462}, TextId::kNone, nullptr, Route::kEveryKind);
  response_->SetTitle(u"4");
  AddArea<MText>(DpiId::kSleepLabel, Rect{360, 430, 560, 462}, text::kLightSleep);
  sleep_ = &Add<MComboBox>(DpiId::kSleep, Rect{560, 430, 700, 462});
  FillSleepList();
  wake_by_move_ = &Add<CCheckButton>(DpiId::kWakeByMove, Rect{20, 480, 300, 512}, text::kWakeByMove);
  light_off_moving_ = &Add<CCheckButton>(DpiId::kLightOffMoving, Rect{320, 480, 620, 512}, text::kLightOffMoving);

  AddArea<MPicture>(DpiId::kPointerArea, Rect{20, 540, 1080, 640}).SetImage(u"img_area.png", 1);
  AddArea<MText>(DpiId::kPointerText, Rect{90, 550, 700, 630}, text::kPointerSettingsText);
  AddArea<MPicture>(DpiId::kPointerIcon, Rect{40, 570, 80, 610}).SetImage(u"icon//icon_windows.png", 1);
  Add<MButton>(DpiId::kPointerSettings, Rect{860, 572, 1060, 608}, text::kPointerSettings).SetImage(u"img_button.png", 4);
}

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
  if (CHelpButton* help = sensor_help_) {
    std::u16string text;
    // The lift-off and sensor help, in reading order.
    const TextId parts[] = {TextId{503}, TextId{505}, TextId{506}, TextId{509},
                            TextId{507}, TextId{508}, TextId{511}, TextId{512}};
    const char16_t* joins[] = {u"\n", u"\n", u"\n", u"\n\n", u"\n", u"\n\n", u"\n", u""};
    for (size_t i = 0; i < std::size(parts); ++i) text += LanText(parts[i]) + joins[i];
    help->SetTooltip(text);
  }
}

int DpiPage::OnControl(int id, int kind, WParam, LParam) {
  switch (static_cast<DpiId>(id)) {
    case DpiId::kStages:
      if (kind == msg::kClick || kind == msg::kEditEntered) OnStageSelected();
      return 1;
    case DpiId::kApply:
      if (kind == msg::kClick) {
        host_.Device().QueueTask(TaskId::kWriteDpiStages);
        host_.ShowSaveWait();
      }
      return 1;
    case DpiId::kRate:
      OnReportRate();
      return 1;
    case DpiId::kResponse:
      return kind == msg::kEditLeft || kind == msg::kClick;
    default:
      return 1;
  }
}

// --- Handlers (UI thread) ---------------------------------------------------------

void DpiPage::OnStageSelected() {
  DPIControl* stages = stages_;
  const int index = stages->GetSelectItem();
  if (index < 0) return;
  const bool stored = Store(u"dpi_index", index);
  const int dpi = stages->GetDPIValue(index);
  SetSliderFromDpi(dpi);
  DeviceWorker& device = host_.Device();
  if (!stored || index == device.device_stage_index()) return;
  device.set_device_stage_index(index);
  DeviceTask task = MakeTask(TaskId::kWriteDpiStages);
  task.values[u"dpi_index"] = index;
  device.Queue(task);
  ShowDpiNotice(dpi);
  host_.ShowSaveWait();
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

// --- Refreshes (UI thread) ----------------------------------------------------------

StoredValues DpiPage::Stored() { return StoredValues::Read(host_.Db(), host_.Device().current_profile()); }

bool DpiPage::Store(const std::u16string& key, int value) {
  if (host_.Db().SetConfigValue(host_.Device().current_profile(), key, ToU16(value))) return true;
  host_.StoreFailed(host_.Db().path());
  return false;
}

void DpiPage::SetSliderFromDpi(int dpi) {
  if (DPISlider* slider = slider_) slider->SetProgress(DpiToSliderPos(host_.Device().sensor_code(), dpi));
}

void DpiPage::FillRateList(const StoredValues& v) {
  ReportRateSelector* rates = rates_;
  if (!rates) return;
  const size_t n = host_.Device().rate_class() == 7 ? std::size(kAllRates) : kBaseRateCount;
  rates->DeleteAllItems();
  for (size_t i = 0; i < n; ++i) rates->AddItem(kAllRates[i].text, kAllRates[i].code, kAllRates[i].color);
  rates->SetSelectItemValue(v.Int(u"report_rate"));
}

void DpiPage::Refresh() {
  const StoredValues v = Stored();
  if (NumberEdit* edit = response_) edit->SetTitle(v.Text(u"button_respondtime"));

  FillRateList(v);

  if (DPIControl* stages = stages_) {
    for (int k = 0; k < kStoredStages; ++k) {
      stages->SetDPIValue(k, v.Int(DpiStageKey(k, u"_value")));
      stages->SetDPIColorValue(k, static_cast<ColorRef>(v.Int(DpiStageKey(k, u"_rgb"))));
    }
  }
  const int count = v.Int(u"dpi_count");
  if (MComboBox* list = count_) list->SelectData(count);
  RebuildStages(count, v);

  int index = v.Int(u"dpi_index");
  if (index < 0 || index >= host_.Device().device_stage_count()) index = 0;
  if (DPIControl* stages = stages_) {
    stages->SetSelectItem(index);
    SetSliderFromDpi(stages->GetDPIValue(index));
  }

  const int sensor_flag = v.Int(u"sensor_flag");
  const int bits[] = {4, 8, 16};
  for (size_t i = 0; i < sensor_options_.size() && i < std::size(bits); ++i) {
    sensor_options_[i]->SetCheck((sensor_flag & bits[i]) != 0);
  }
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
