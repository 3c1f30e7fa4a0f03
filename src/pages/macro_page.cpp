#include "pages/macro_page.h"

#include "common/texts.h"

namespace rodent {

void MacroPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  Add<MacroList>(MacroId::kMacros, Rect{20, 20, 300, 560}, TextId::kNone, nullptr, Route::kEveryKind);
  Add<MButton>(MacroId::kAddMacro, Rect{20, 580, 150, 616}).SetImage(u"img_button.png", 4);
  Add<MButton>(MacroId::kDeleteMacro, Rect{170, 580, 300, 616}).SetImage(u"img_button.png", 4);
  events_ = &Add<EventList>(MacroId::kEvents, Rect{320, 20, 720, 560}, TextId::kNone, nullptr, Route::kEveryKind);
  for (int i = 0; i < 3; ++i) {
    Add<MButton>(IdAt(MacroId::kEventButtonFirst, i), Rect{740, 20 + i * 46, 900, 56 + i * 46})
        .SetImage(u"img_button.png", 4);
  }
  Add<CIconButton>(MacroId::kRecord, Rect{320, 580, 520, 616}, text::kRecord).SetImage(u"img_button.png", 4);
  for (int i = 0; i < 3; ++i) {
    auto& r = Add<CRadioButton>(IdAt(MacroId::kPlayModeFirst, i), Rect{740, 180 + i * 40, 900, 212 + i * 40});
    r.SetGroup(u"IDC_MACRO_PLAY");
    r.SetCheck(i == 0);
  }
  Add<MEdit>(MacroId::kPlayCount, Rect{910, 260, 1000, 292}, TextId::kNone, nullptr, Route::kEveryKind).SetEnabled(false);
  for (int i = 0; i < 3; ++i) {
    auto& r = Add<CRadioButton>(IdAt(MacroId::kDelayModeFirst, i), Rect{740, 320 + i * 40, 900, 352 + i * 40});
    r.SetGroup(u"IDC_MACRO_DELAY");
    r.SetCheck(i == 1);
  }
  Add<MEdit>(MacroId::kFixedDelay, Rect{910, 400, 1000, 432}, TextId::kNone, nullptr, Route::kEveryKind).SetEnabled(false);
  Add<MComboBox>(MacroId::kEventKind, Rect{740, 470, 900, 502});
  Add<MEdit>(MacroId::kEventValue, Rect{910, 470, 1080, 502}, TextId::kNone, nullptr, Route::kEveryKind);
  Add<MComboBox>(MacroId::kEventKey, Rect{910, 470, 1080, 502}).SetVisible(false);
  Add<MButton>(MacroId::kEventApply, Rect{740, 520, 900, 556}).SetImage(u"img_button.png", 4);
  Add<MButton>(MacroId::kEventDelete, Rect{920, 520, 1080, 556}).SetImage(u"img_button.png", 4);
}

int MacroPage::OnControl(int id, int kind, WParam, LParam) {
  // Lists and fields take more than clicks; the macro logic filters them.
  switch (static_cast<MacroId>(id)) {
    case MacroId::kMacros:
    case MacroId::kEvents:
      return kind == msg::kClick || kind == msg::kContextMenu || kind == msg::kEditLeft;
    case MacroId::kPlayCount:
    case MacroId::kFixedDelay:
    case MacroId::kEventValue:
      return kind == msg::kEditLeft || kind == msg::kTextChanged;
    case MacroId::kClearEvents:
      events_->DeleteAllItems();
      Refresh();
      return 1;
    default:
      return 1;
  }
}

void MacroPage::Refresh() {}

void MacroPage::StopRecording() {}

int MacroPage::OnMacroMessage(unsigned, WParam, LParam) { return 0; }

}  // namespace rodent
