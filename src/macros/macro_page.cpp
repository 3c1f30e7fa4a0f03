/*
 * Lays out the macro page's controls by class name, numeric id and rectangle, and filters which
 * control events pass on to the macro handling. Build stores the layout and creates the controls;
 * OnControl finds them again by id.
 */
#include "macros/macro_page.h"

namespace rodent {

void MacroPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  Add(u"MacroList", 156, Rect{20, 20, 300, 560});
  Add(u"MButton", 157, Rect{20, 580, 150, 616})->SetImage(u"img_button.png", 4);
  Add(u"MButton", 158, Rect{170, 580, 300, 616})->SetImage(u"img_button.png", 4);
  Add(u"EventList", 166, Rect{320, 20, 720, 560});
  // Buttons 167–169 are stacked 46 apart and are 36 tall each: i = 2 spans 112 to 148.
  for (int i = 0; i < 3; ++i) Add(u"MButton", 167 + i, Rect{740, 20 + i * 46, 900, 56 + i * 46})->SetImage(u"img_button.png", 4);
  if (auto* rec = Add(u"CIconButton", 172, Rect{320, 580, 520, 616}, 358)) rec->SetImage(u"img_button.png", 4);
  for (int i = 0; i < 3; ++i) {
    // Add returns a general control, so the group and check are set only when the cast to
    // CRadioButton succeeds; the first radio of the play group starts checked.
    if (auto* r = dynamic_cast<CRadioButton*>(Add(u"CRadioButton", 174 + i, Rect{740, 180 + i * 40, 900, 212 + i * 40}))) {
      r->SetGroup(u"IDC_MACRO_PLAY");
      r->SetCheck(i == 0);
    }
  }
  // Edit 178 sits beside the third play radio (top 180 + 2 × 40 = 260) and starts disabled.
  Add(u"MEdit", 178, Rect{910, 260, 1000, 292})->SetEnabled(false);
  for (int i = 0; i < 3; ++i) {
    // In the delay group the second radio (182) starts checked.
    if (auto* r = dynamic_cast<CRadioButton*>(Add(u"CRadioButton", 181 + i, Rect{740, 320 + i * 40, 900, 352 + i * 40}))) {
      r->SetGroup(u"IDC_MACRO_DELAY");
      r->SetCheck(i == 1);
    }
  }
  // Edit 184 lines up with the third delay radio (320 + 2 × 40 = 400).
  Add(u"MEdit", 184, Rect{910, 400, 1000, 432})->SetEnabled(false);
  Add(u"MComboBox", 186, Rect{740, 470, 900, 502});
  Add(u"MEdit", 187, Rect{910, 470, 1080, 502});
  // Combo box 188 takes the same rectangle as edit 187 and starts hidden.
  Add(u"MComboBox", 188, Rect{910, 470, 1080, 502})->SetVisible(false);
  Add(u"MButton", 190, Rect{740, 520, 900, 556})->SetImage(u"img_button.png", 4);
  Add(u"MButton", 191, Rect{920, 520, 1080, 556})->SetImage(u"img_button.png", 4);
}

int MacroPage::OnControl(int id, int kind, WParam, LParam) {
  // Lists and fields take more than clicks; the macro logic filters them.
  if (id == 156 || id == 166) return kind == msg::kClick || kind == msg::kContextMenu || kind == msg::kEditLeft;
  // The three edits pass on only left-edit and text-changed events; ids not handled here return 1.
  if (id == 178 || id == 184 || id == 187) return kind == msg::kEditLeft || kind == msg::kTextChanged;
  // Button 169, the third of the 167–169 stack, empties event list 166 and then refreshes the
  // page.
  if (id == 169) {
    if (auto* records = FindAs<EventList>(166)) records->DeleteAllItems();
    Refresh();
  }
  return 1;
}

void MacroPage::Refresh() {}

void MacroPage::StopRecording() {}

int MacroPage::OnMacroMessage(unsigned, WParam, LParam) { return 0; }

}  // namespace rodent
