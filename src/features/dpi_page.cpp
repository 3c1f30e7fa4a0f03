/*
 * Lays out the DPI and performance page. Build places each control at a fixed id and rectangle,
 * attaches its tooltip or text id, and gives the stage, rate, count, lift-off and option controls
 * their starting values. ApplyTexts rebuilds the texts that depend on the language: it refills the
 * sleep list and rejoins the help tooltip of control 133. OnControl answers the toolkit's control
 * messages.
 */
#include "features/dpi_page.h"

#include "common/text.h"
#include "common/texts.h"

namespace rodent {
namespace {

struct Stage {
  int dpi;
  ColorRef color;
};
// Six starting stages, which match the count list's starting choice of 6.
constexpr Stage kInitialStages[] = {{800, 0x0009F1},  {1600, 0xEF6B00}, {2400, 0x4CF500},
                                    {3200, 0x20A3FF}, {6400, 0xFFFF00}, {26000, 0xC9018F}};
struct Rate {
  const char16_t* text;
  int code;
  ColorRef color;
};
constexpr Rate kBaseRates[] = {{u"125Hz", 8, 0x0108F1}, {u"250Hz", 4, 0xED6B00},
                               {u"500Hz", 2, 0x4DF600}, {u"1000Hz", 1, 0x20A3FF}};
// Paired by index with kSleepData, so both lists must keep the same length.
constexpr int kSleepMinutes[] = {1, 2, 5, 6, 10, 20, 30};
constexpr int kSleepData[] = {6, 12, 30, 36, 60, 120, 180};

}  // namespace

void DpiPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  Tooltip(Add(u"CHelpButton", 114, Rect{20, 20, 44, 44}), 252);
  Tooltip(Add(u"CImageButton", 115, Rect{1050, 20, 1080, 50}), 253);
  // Each dynamic_cast skips the filling when Add returns no control of the expected class.
  if (auto* stages = dynamic_cast<DPIControl*>(Add(u"DPIControl", 116, Rect{20, 60, 1080, 200}))) {
    for (const Stage& s : kInitialStages) stages->AddItem(s.dpi, s.color);
    stages->SetSelectItem(0);
  }
  if (auto* slider = dynamic_cast<DPISlider*>(Add(u"DPISlider", 117, Rect{20, 210, 900, 250}))) {
    slider->SetRange(0, 520);
    slider->SetDPIDesc(u"26000", u"50");
    slider->SetProgress(16);
  }
  Add(u"MButton", 118, Rect{920, 212, 1080, 248}, 254)->SetImage(u"img_button.png", 4);
  AddArea(u"MText", 119, Rect{20, 262, 120, 292}, 260);
  if (auto* count = dynamic_cast<MComboBox*>(Add(u"MComboBox", 120, Rect{120, 262, 220, 292}))) {
    for (int i = 1; i <= 6; ++i) count->AddItem(ToU16(i), i);
    // Index 5 is the sixth item, the count 6.
    count->SetCurSel(5);
  }

  Tooltip(Add(u"CHelpButton", 123, Rect{20, 320, 44, 344}), 256);
  Tooltip(Add(u"CImageButton", 124, Rect{1050, 320, 1080, 350}), 257);
  if (auto* rates = dynamic_cast<ReporteCtrl*>(Add(u"ReporteCtrl", 125, Rect{60, 316, 1030, 356}))) {
    for (const Rate& r : kBaseRates) rates->AddItem(r.text, r.code, r.color);
    // Selects by code, so 1 picks the 1000Hz item.
    rates->SetSelectItemValue(1);
  }

  Tooltip(Add(u"CHelpButton", 128, Rect{20, 380, 44, 404}), 502);
  // Two radio buttons in one group, at x 60 and 180; only id 129 starts checked.
  for (auto [id, text, x] : {std::tuple{129, u"1.0mm", 60}, std::tuple{130, u"2.0mm", 180}}) {
    if (auto* r = dynamic_cast<CRadioButton*>(Add(u"CRadioButton", id, Rect{x, 376, x + 110, 408}))) {
      r->SetGroup(u"IDC_PER_STC_LOD");
      r->SetTitle(text);
      r->SetCheck(id == 129);
    }
  }
  Add(u"CHelpButton", 133, Rect{320, 380, 344, 404});
  for (int i = 0; i < 3; ++i) {
    // The three boxes share id 134 and take text ids 515 to 517, placed 200 units apart; only the
    // third starts checked.
    auto* box = dynamic_cast<CCheckButton*>(Add(u"CCheckButton", 134, Rect{360 + i * 200, 376, 550 + i * 200, 408}, 515 + i));
    if (box && i == 2) box->SetCheck(true);
  }

  AddArea(u"MText", 138, Rect{20, 430, 240, 462}, 525);
  if (auto* resp = dynamic_cast<MEdit*>(Add(u"NumberEdit", 139, Rect{240, 430, 320, 462}))) resp->SetTitle(u"4");
  AddArea(u"MText", 142, Rect{360, 430, 560, 462}, 531);
  Add(u"MComboBox", 145, Rect{560, 430, 700, 462});
  FillSleepList();
  Add(u"CCheckButton", 143, Rect{20, 480, 300, 512}, 533);
  Add(u"CCheckButton", 144, Rect{320, 480, 620, 512}, 534);

  AddArea(u"MPicture", 146, Rect{20, 540, 1080, 640})->SetImage(u"img_area.png", 1);
  AddArea(u"MText", 147, Rect{90, 550, 700, 630}, 535);
  AddArea(u"MPicture", 148, Rect{40, 570, 80, 610})->SetImage(u"icon//icon_windows.png", 1);
  Add(u"MButton", 149, Rect{860, 572, 1060, 608}, 536)->SetImage(u"img_button.png", 4);
}

// Keeps the selected index across the rebuild, so a language change keeps the chosen sleep time. A
// negative index, meaning nothing selected, picks the first item.
void DpiPage::FillSleepList() {
  auto* sleep = FindAs<MComboBox>(145);
  if (!sleep) return;
  const int current = sleep->GetCurSel();
  sleep->DeleteAllItems();
  for (size_t i = 0; i < std::size(kSleepMinutes); ++i) {
    sleep->AddItem(ToU16(kSleepMinutes[i]) + u" " + LanText(537), kSleepData[i]);
  }
  sleep->SetCurSel(current >= 0 ? current : 0);
}

void DpiPage::ApplyTexts() {
  Page::ApplyTexts();
  FillSleepList();
  if (MControl* help = Find(133)) {
    std::u16string text;
    const int parts[] = {503, 505, 506, 509, 507, 508, 511, 512};
    const char16_t* joins[] = {u"\n", u"\n", u"\n", u"\n\n", u"\n", u"\n\n", u"\n", u""};
    // Each part is followed by the join at its index, so `parts` and `joins` must have the same
    // length; the last join is empty.
    for (size_t i = 0; i < std::size(parts); ++i) text += LanText(parts[i]) + joins[i];
    help->SetTooltip(text);
  }
}

int DpiPage::OnControl(int id, int kind, WParam, LParam) {
  // For 139 the result is 1 only for an edit-left or click message and 0 for any other kind; every
  // other id gets 1.
  if (id == 139) return kind == msg::kEditLeft || kind == msg::kClick;
  return 1;
}

void DpiPage::Refresh() {}

void DpiPage::RefreshStages() {}

void DpiPage::ShowDpiNotice(int) {}

}  // namespace rodent
