// The control model: what each control class keeps and how its toolkit-defined
// behaviour works (groups, selection rules, counts, clamping).
#include "ui/ui_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {

// Each test gets one RecordingDialog; Make opens it on first use, so tests can create controls in
// any order with a default rectangle.
class ControlsTest : public UiTest {
 protected:
  RecordingDialog dlg;
  template <class T>
  T* Make(int id, Rect r = Rect{0, 0, 600, 100}) {
    if (!dlg.IsWindow()) Open(dlg, nullptr);
    return &dlg.CreateControlOf<T>(id, r);
  }
};

}  // namespace

// The class names are what the Qt view draws by.
TEST_F(ControlsTest, EveryControlClassCarriesItsName) {
  // Listed in the order RODENT_CONTROL_CLASSES expands, because the loop below pairs names and
  // controls by position.
  const std::vector<std::u16string> names = {
      u"MText", u"MPicture", u"MButton", u"AccentButton", u"ToggleButton", u"CImageButton", u"CTextButton",
      u"CIconButton", u"CHelpButton", u"CCheckButton", u"CRadioButton", u"CColorButton", u"MComboBox",
      u"RadioComboBox", u"MEdit", u"NumberEdit", u"MProgress", u"BusyBar", u"MTabCtrl", u"MTabLayout",
      u"CArea", u"CRoundArea", u"MPalette", u"DeviceCardList", u"ConnectionStatus", u"BatteryCtrl", u"DPIControl",
      u"DPISlider", u"ReportRateSelector", u"MousePicture", u"ButtonList", u"MacroList", u"EventList",
      u"LightSlider", u"EditableList"};
  Open(dlg, nullptr);
  std::vector<MControl*> made;
  int id = 100;
// Creates one control of each class with consecutive ids from 100, so id 100 + i is the i-th
// class.
#define RODENT_MAKE_ONE(T) made.push_back(&dlg.CreateControlOf<T>(id++, Rect{0, 0, 600, 100}));
  RODENT_CONTROL_CLASSES(RODENT_MAKE_ONE)
#undef RODENT_MAKE_ONE
  ASSERT_EQ(made.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(made[i]->GetClassName(), names[i]);
    EXPECT_EQ(dlg.FindControl(100 + static_cast<int>(i)), made[i]);
  }
  // Position 26 in the list is DPIControl, so the typed lookup succeeds.
  EXPECT_NE(dlg.FindControlAs<DPIControl>(100 + 26), nullptr);
  EXPECT_EQ(dlg.FindControlAs<MComboBox>(100 + 26), nullptr);  // wrong class: no cast
}

TEST_F(ControlsTest, ComboBoxSelectsByDataAndShowsTheSelectedText) {
  auto* combo = Make<MComboBox>(73);
  combo->SetTitle(u"Choose");
  EXPECT_EQ(combo->GetTitle(), u"Choose");
  // An empty combo reports -1 as its data.
  EXPECT_EQ(combo->GetCurData(), -1);
  combo->AddItem(u"Left", 1);
  combo->AddItem(u"Middle", 3);
  combo->AddItem(u"Right", 2);
  // SelectData matches the data, not the position: data 3 belongs to "Middle" at index 1.
  EXPECT_TRUE(combo->SelectData(3));
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(combo->GetCurData(), 3);
  EXPECT_EQ(combo->GetTitle(), u"Middle");
  EXPECT_FALSE(combo->SelectData(42));  // unknown data leaves the selection
  EXPECT_EQ(combo->GetCurData(), 3);
  combo->InsertItem(0, u"First", 9);  // inserting before keeps the same item selected
  EXPECT_EQ(combo->GetCurData(), 3);
  // After the insert, "Middle" sits at index 2; deleting it clears the selection, and the title
  // falls back to "Choose".
  combo->DeleteItem(2);
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(combo->GetTitle(), u"Choose");
  combo->DeleteAllItems();
  EXPECT_EQ(combo->GetCount(), 0);
  // With no items, SetCurSel(0) fails.
  EXPECT_FALSE(combo->SetCurSel(0));
  EXPECT_TRUE(dlg.messages.empty());  // programmatic changes send nothing
}

TEST_F(ControlsTest, RadioButtonsOfAGroupExcludeEachOther) {
  auto* a = Make<CRadioButton>(129);
  auto* b = Make<CRadioButton>(130);
  auto* other = Make<CRadioButton>(286);
  a->SetGroup(u"IDC_PER_STC_LOD");
  b->SetGroup(u"IDC_PER_STC_LOD");
  other->SetGroup(u"IDC_SET_STC_EXITMODE");
  other->SetCheck(true);
  a->SetCheck(true);
  EXPECT_TRUE(a->GetCheck());
  // A user click, unlike SetCheck, unchecks the other buttons of the same group name.
  ASSERT_TRUE(user.Click(dlg, 130));
  EXPECT_FALSE(a->GetCheck());
  EXPECT_TRUE(b->GetCheck());
  EXPECT_TRUE(other->GetCheck());  // another group is untouched
  ASSERT_TRUE(user.Click(dlg, 130));  // clicking the checked one keeps it and still reports
  EXPECT_TRUE(b->GetCheck());
  // Both clicks were reported; the SetCheck calls sent nothing.
  EXPECT_EQ(dlg.messages.size(), 2u);
}

TEST_F(ControlsTest, CheckBoxesSharingAnIdToggleIndependently) {
  std::vector<CCheckButton*> boxes;
  // Three boxes share id 134; FindControls returns all of them, and each UserClick toggles only
  // its own box.
  for (int i = 0; i < 3; ++i) boxes.push_back(Make<CCheckButton>(134));
  boxes[2]->SetCheck(true);
  EXPECT_EQ(dlg.FindControls(134).size(), 3u);
  boxes[0]->UserClick();
  EXPECT_TRUE(boxes[0]->GetCheck());
  EXPECT_FALSE(boxes[1]->GetCheck());
  EXPECT_TRUE(boxes[2]->GetCheck());
  boxes[2]->UserClick();
  EXPECT_FALSE(boxes[2]->GetCheck());
}

TEST_F(ControlsTest, ColourSlotsCheckTheClickedOneAndPresetsKeepTheirColour) {
  std::vector<CColorButton*> slots;
  // Seven slots, ids 218 to 224, each coloured with its own id value.
  for (int id = 218; id <= 224; ++id) {
    auto* s = Make<CColorButton>(id);
    s->SetGroup(u"COLORVALUE");
    s->SetColor(ColorRef(id));
    slots.push_back(s);
  }
  slots[0]->SetCheck(true);
  ASSERT_TRUE(user.Click(dlg, 221));
  // 221 - 218 makes slot index 3 the only checked one.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(slots[size_t(i)]->GetCheck(), i == 3) << i;
  // The message carries the slot's id both as sender and as its w value.
  EXPECT_EQ(dlg.messages.back(), (Received{221, 2, 221, 0}));
  slots[3]->SetCheck(false);  // unchecking one leaves the group without a check
  for (auto* s : slots) EXPECT_FALSE(s->GetCheck());
}

TEST_F(ControlsTest, ComboBox2ActiveMarkIsExclusiveWithinItsGroup) {
  std::vector<RadioComboBox*> lists;
  for (int id : {73, 75, 77}) {
    auto* l = Make<RadioComboBox>(id);
    l->SetGroup(u"family");
    l->AddItem(u"x", 1);
    l->AddItem(u"y", 2);
    lists.push_back(l);
  }
  lists[0]->SetCheck(1);
  // Marking the second list clears the first: within the group, at most one list has the mark.
  lists[1]->SetCheck(1);
  EXPECT_EQ(lists[0]->GetCheck(), 0);
  EXPECT_EQ(lists[1]->GetCheck(), 1);
  // Picking row 1 on list 77 moves the mark to it, and its data is 2, the second item's.
  ASSERT_TRUE(user.Select(dlg, 77, 1));  // picking makes the list active
  EXPECT_EQ(lists[1]->GetCheck(), 0);
  EXPECT_EQ(lists[2]->GetCheck(), 1);
  EXPECT_EQ(lists[2]->GetCurData(), 2);
}

TEST_F(ControlsTest, RecordListEditsKeepTheSelectionOnItsLine) {
  auto* rec = Make<EventList>(166);
  rec->AddString(u"↓  A", 2, 65, 100);
  rec->AddString(u"10 ms", 1, 10, 101);
  rec->AddString(u"↑  A", 3, 65, 100);
  rec->AddString(u"20 ms", 1, 20, 102);
  EXPECT_EQ(rec->GetItemCount(), 4);
  EXPECT_EQ(rec->GetEventCount(), 4);  // delay lines count as events
  EXPECT_EQ(rec->GetSelectEvent(), -1);
  ASSERT_TRUE(rec->SetSelectItem(1));
  // Insert before the selection: the selected line moves down with it.
  EXPECT_EQ(rec->InsertString(1, u"5 ms", 1, 5, 103), 1);
  EXPECT_EQ(rec->GetSelectEvent(), 2);
  // Out-of-range insert appends.
  EXPECT_EQ(rec->InsertString(99, u"↓  B", 2, 66, 104), 5);
  EXPECT_EQ(rec->InsertString(-1, u"↑  B", 3, 66, 104), 6);
  // Swap and moves follow the selected line.
  EXPECT_TRUE(rec->SwapItem(2, 3));
  EXPECT_EQ(rec->GetSelectEvent(), 3);
  // Index 7 is past the seven lines (0 to 6), so the swap is refused.
  EXPECT_FALSE(rec->SwapItem(0, 7));
  // "10 ms", the selected line, moves to the top, and so does the selection.
  EXPECT_TRUE(rec->MoveTop(3));
  EXPECT_EQ(rec->GetSelectEvent(), 0);
  RecordItem top;
  ASSERT_TRUE(rec->GetItem(0, &top));
  EXPECT_EQ(top, (RecordItem{u"10 ms", 1, 10, 101}));
  // Moving it back to the bottom puts the selection on 6, and the last stamp is 101.
  EXPECT_TRUE(rec->MoveBottom(0));
  EXPECT_EQ(rec->GetSelectEvent(), 6);
  EXPECT_EQ(rec->GetRecordItems().back().stamp, 101);
  // Deleting the selected last line selects the new last one.
  EXPECT_TRUE(rec->DeleteItem(6));
  EXPECT_EQ(rec->GetSelectEvent(), 5);
  // ↓ A and ↑ A share stamp 100 and are now at 0 and 2.
  EXPECT_EQ(rec->FindStamp(100), (std::vector<int>{0, 2}));
  const std::vector<RecordItem> items = rec->GetRecordItems();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[1].text, u"5 ms");
  EXPECT_EQ(items[5].stamp, 104);
  rec->DeleteAllItems();
  EXPECT_EQ(rec->GetSelectEvent(), -1);
  EXPECT_FALSE(rec->DeleteItem(0));
}

TEST_F(ControlsTest, RecordListDeletingTheSelectionSelectsTheLineTakingItsPlace) {
  auto* rec = Make<EventList>(166);
  for (int i = 0; i < 3; ++i) rec->AddString(u"x", 1, i, i);
  rec->SetSelectItem(1);
  rec->DeleteItem(1);
  EXPECT_EQ(rec->GetSelectEvent(), 1);
  // Deleting the line before the selection moves the selection up with its line, to 0.
  rec->DeleteItem(0);
  EXPECT_EQ(rec->GetSelectEvent(), 0);
  // Deleting the last line leaves nothing selected.
  rec->DeleteItem(0);
  EXPECT_EQ(rec->GetSelectEvent(), -1);
}

TEST_F(ControlsTest, DeviceListStatesOnlineCountAndSelection) {
  auto* list = Make<DeviceCardList>(57);
  list->AddDevice(u"M1", 1001, u"m1.png");
  list->AddDevice(u"M2", 1002, u"m2.png");
  list->AddDevice(u"M3", 1003, u"m3.png");
  EXPECT_EQ(list->GetOnlineDevCount(), 0);
  // With no selection made, the list reports device 0.
  EXPECT_EQ(list->GetSelectDevice(), 0);
  list->SetDeviceState(1003, 1, 1);
  list->SetDeviceState(101, 1, 1);  // not listed: ignored
  list->SetDeviceVersion(1003, 0x130);
  // A battery level of 150 is stored as 100.
  list->SetDeviceBattery(1003, 1, 150);
  EXPECT_EQ(list->GetOnlineDevCount(), 1);
  DeviceCardList::Device d;
  ASSERT_TRUE(list->GetDevice(1003, &d));
  EXPECT_EQ(d.mode, 1);
  EXPECT_EQ(d.release, 0x130);
  EXPECT_EQ(d.battery_level, 100);
  struct Case {
    int asked;
    int chosen;
  };
  // Online and listed -> itself; offline or unlisted -> the first online row.
  for (Case c : {Case{1003, 1003}, Case{1001, 1003}, Case{77, 1003}}) {
    list->SetSelectDevice(c.asked);
    EXPECT_EQ(list->GetSelectDevice(), c.chosen) << c.asked;
  }
  list->SetAllDeviceState(0);
  EXPECT_EQ(list->GetOnlineDevCount(), 0);
  list->SetSelectDevice(1002);  // nothing online: the listed row
  EXPECT_EQ(list->GetSelectDevice(), 1002);
  list->SetSelectDevice(77);  // nothing online, not listed: the first row
  EXPECT_EQ(list->GetSelectDevice(), 1001);
  // An index of -1 clears the selection, so the list reports device 0.
  list->SetSelectIndex(-1);
  EXPECT_EQ(list->GetSelectDevice(), 0);
  // A user pick selects its row even though no device is online.
  ASSERT_TRUE(user.Select(dlg, 57, 1));
  EXPECT_EQ(list->GetSelectDevice(), 1002);
  list->ClearList();
  EXPECT_EQ(list->GetDeviceCount(), 0);
  EXPECT_EQ(list->GetSelectDevice(), 0);
}

TEST_F(ControlsTest, DpiControlStages) {
  auto* dpi = Make<DPIControl>(116);
  const std::vector<std::pair<int, ColorRef>> initial = {{800, 0x0009F1},  {1600, 0xEF6B00}, {2400, 0x4CF500},
                                                         {3200, 0x20A3FF}, {6400, 0xFFFF00}, {26000, 0xC9018F}};
  for (auto [v, c] : initial) dpi->AddItem(v, c);
  EXPECT_EQ(dpi->GetItemCount(), 6);
  EXPECT_EQ(dpi->GetDPIValue(5), 26000);
  EXPECT_EQ(dpi->GetDPIColorValue(1), 0xEF6B00u);
  EXPECT_TRUE(dpi->SetDPIValue(2, 2500));
  EXPECT_EQ(dpi->GetDPIValue(2), 2500);
  // Stages run from 0 to 5, so stage 6 is refused and reads back as 0.
  EXPECT_FALSE(dpi->SetDPIValue(6, 100));  // stage 6 is not in the list
  EXPECT_EQ(dpi->GetDPIValue(6), 0);
  EXPECT_TRUE(dpi->SetDPIColorValue(0, 0x123456));
  EXPECT_EQ(dpi->GetDPIColorValue(0), 0x123456u);
  EXPECT_TRUE(dpi->SetSelectItem(3));
  EXPECT_EQ(dpi->GetSelectItem(), 3);
  // Setters on the control send no messages.
  EXPECT_TRUE(dlg.messages.empty());
  // Typing on the selected stage: the typed text becomes the title; the stage
  // keeps its value until the program sets it.
  ASSERT_TRUE(user.EditDpiStage(dlg, 116, 3, u"12345"));
  EXPECT_EQ(dpi->GetEditText(), u"12345");
  EXPECT_EQ(dpi->GetDPIValue(3), 3200);
  // The message's w is the edited stage, 3.
  EXPECT_EQ(dlg.messages, (std::vector<Received>{{116, 29, 3, 0}}));
  // An editor closed by a focus change sends nothing.
  dlg.messages.clear();
  // The editor opened here is closed by the focus change, and no message is sent.
  dpi->UserBeginEdit(3);
  dlg.KillFocus();
  dpi->SetFocus();
  dlg.KillFocus();
  EXPECT_EQ(dpi->GetEditIndex(), -1);
  EXPECT_TRUE(dlg.messages.empty());
  dpi->DeleteAllItems();
  EXPECT_EQ(dpi->GetSelectItem(), -1);
}

TEST_F(ControlsTest, ReportRateSelectionByCode) {
  auto* rate = Make<ReportRateSelector>(125);
  // The codes are not in list order, so SetSelectItemValue(1) selects the 1000Hz item at index 3.
  rate->AddItem(u"125Hz", 8, 0x0108F1);
  rate->AddItem(u"250Hz", 4, 0xED6B00);
  rate->AddItem(u"500Hz", 2, 0x4DF600);
  rate->AddItem(u"1000Hz", 1, 0x20A3FF);
  EXPECT_EQ(rate->GetSelectItemValue(), -1);
  EXPECT_TRUE(rate->SetSelectItemValue(1));
  EXPECT_EQ(rate->GetSelectItem(), 3);
  // A code that is not listed clears the selection.
  EXPECT_FALSE(rate->SetSelectItemValue(64));  // not listed: no selection
  EXPECT_EQ(rate->GetSelectItem(), -1);
  // Picking row 1 selects code 4.
  ASSERT_TRUE(user.Select(dlg, 125, 1));
  EXPECT_EQ(rate->GetSelectItemValue(), 4);
}

TEST_F(ControlsTest, ButtonListAndPictureKeepKeyValuesAndDescriptions) {
  auto* keys = Make<ButtonList>(68);
  auto* mouse = Make<MousePicture>(108);
  // Codes 0, 2 and 1 make item index and key value differ: GetItemKeyValue takes an index, so
  // index 1 gives 2.
  const int codes[] = {0, 2, 1};
  for (int i = 0; i < 3; ++i) {
    keys->AddItem(u"Button " + std::u16string(1, char16_t(u'1' + i)), u"desc", codes[i]);
    mouse->AddItem(u"B", codes[i], i % 2, Point{10, 20 * i}, Point{60, 20 * i}, 1);
  }
  EXPECT_EQ(keys->GetItemKeyValue(1), 2);
  EXPECT_EQ(keys->GetItemKeyValue(9), -1);
  EXPECT_TRUE(keys->SetItemKeyDesc(1, u"DPI +"));
  EXPECT_FALSE(keys->SetItemKeyDesc(55, u"x"));
  EXPECT_EQ(keys->GetItemKeyDesc(1), u"DPI +");
  EXPECT_EQ(keys->GetItems()[2].desc, u"DPI +");
  // By index again: item 2 has key value 1.
  EXPECT_EQ(mouse->GetItemKeyValue(2), 1);
  EXPECT_TRUE(mouse->GetItems()[0].solid);
  ASSERT_TRUE(user.Select(dlg, 108, 2));
  EXPECT_EQ(mouse->GetSelectItem(), 2);
  mouse->DeleteAllItems();
  keys->DeleteAllItems();
  EXPECT_EQ(mouse->GetItemCount() + keys->GetItemCount(), 0);
}

TEST_F(ControlsTest, TabControlMapsIndexesToItemIdsAndNotifiesSelection) {
  auto* tab = Make<MTabCtrl>(48);
  const int ids[] = {1, 2, 3, 4, 5, 7};
  for (int id : ids) tab->AddItem(u"t", id);
  // The ids skip 6, so index 5 maps to 7, and FindItemID maps back.
  EXPECT_EQ(tab->GetItemID(5), 7);
  EXPECT_EQ(tab->GetItemID(6), -1);
  EXPECT_EQ(tab->FindItemID(7), 5);
  ASSERT_TRUE(tab->SetItemVisible(4, false));
  EXPECT_FALSE(user.Select(dlg, 48, 4));  // a hidden tab cannot be clicked
  // The hidden tab still holds index 4.
  EXPECT_EQ(tab->GetItemID(5), 7);        // indexes keep counting hidden items
  EXPECT_TRUE(tab->SetSelectItem(1));
  EXPECT_EQ(dlg.messages, (std::vector<Received>{{48, 2, 1, 0}}));
  EXPECT_TRUE(tab->SetSelectItem(0, false));
  EXPECT_EQ(dlg.messages.size(), 1u);
  tab->SetTabCtrlVisible(false);
  EXPECT_FALSE(tab->IsVisible());
}

TEST_F(ControlsTest, ListsKeepDataAndReportInPlaceEdits) {
  auto* list = Make<EditableList>(31);
  list->AddString(u"Profile 1", 1);
  list->AddString(u"Profile 2", 2);
  // The third argument 0 inserts "Top" at index 0, pushing the profiles to 1 and 2.
  list->AddString(u"Top", 9, 0);
  EXPECT_EQ(list->GetItemText(0), u"Top");
  EXPECT_TRUE(list->SelectData(2));
  EXPECT_EQ(list->GetCurSel(), 2);
  ASSERT_TRUE(user.EditItem(dlg, 31, 1, u"Mine"));
  EXPECT_EQ(list->GetEditText(), u"Mine");
  EXPECT_EQ(list->GetItemText(1), u"Profile 1");  // the program renames the line
  EXPECT_EQ(list->GetCurData(), 1);
  ASSERT_TRUE(user.RightClickItem(dlg, 31, 2));
  EXPECT_EQ(dlg.messages.back().kind, msg::kContextMenu);
  // The right-clicked line index travels in w.
  EXPECT_EQ(dlg.messages.back().w, 2u);
  // A line added above an open editor moves the editor down with its line.
  ASSERT_TRUE(list->UserBeginEdit(1));
  list->AddString(u"New", 7, 0);
  EXPECT_EQ(list->GetEditIndex(), 2);
  ASSERT_TRUE(list->UserCommitEdit(u"Renamed"));
  // Committing reports kEditLeft with the editor's current line, 2.
  EXPECT_EQ(dlg.messages.back(), (Received{31, msg::kEditLeft, 2, 0}));
}

TEST_F(ControlsTest, SlidersClampAndProgressBarsClamp) {
  auto* slider = Make<DPISlider>(117);
  slider->SetRange(2, 520);
  slider->SetDPIDesc(u"26000", u"100");
  // Out-of-range values are held inside 2 to 520: 600 becomes 520 and 0 becomes 2.
  slider->SetProgress(600);
  EXPECT_EQ(slider->GetProgress(), 520);
  slider->SetProgress(0);
  EXPECT_EQ(slider->GetProgress(), 2);
  EXPECT_EQ(slider->GetMaxText(), u"26000");
  ASSERT_TRUE(user.DragSlider(dlg, 117, {1000}));
  // Dragging to 1000 sends two messages, both carrying the clamped 520.
  EXPECT_EQ(dlg.messages, (std::vector<Received>{{117, 8, 520, 0}, {117, 2, 520, 0}}));
  auto* bar = Make<MProgress>(32);
  bar->SetProgress(150);
  // The default maximum is 100; after SetMaxValue(16000), 1600 is kept, and -3 still clamps to 0.
  EXPECT_EQ(bar->GetProgress(), 100);
  bar->SetMaxValue(16000);
  bar->SetProgress(1600);
  EXPECT_EQ(bar->GetProgress(), 1600);
  bar->SetProgress(-3);
  EXPECT_EQ(bar->GetProgress(), 0);
}

TEST_F(ControlsTest, EditFieldsFilterAndLimitTypedText) {
  auto* edit = Make<MEdit>(231);
  edit->SetNumberOnly(true);
  edit->SetLimitText(3);
  ASSERT_TRUE(user.SetText(dlg, 231, u"-12a345"));
  // With number-only input and a limit of three, "-12a345" ends as "-12".
  EXPECT_EQ(edit->GetTitle(), u"-12");
  dlg.messages.clear();
  ASSERT_TRUE(user.SetText(dlg, 231, u"-12"));  // unchanged text: no message
  EXPECT_TRUE(dlg.messages.empty());
  edit->SetReadOnly(true);
  // A read-only field refuses user text, but SetTitle from the program still works.
  EXPECT_FALSE(user.SetText(dlg, 231, u"9"));
  edit->SetTitle(u"255");  // the program may always set it
  EXPECT_EQ(edit->GetTitle(), u"255");
}

TEST_F(ControlsTest, PaletteAreaAndBattery) {
  auto* palette = Make<MPalette>(226);
  auto* area = Make<CArea>(227);
  auto* battery = Make<BatteryCtrl>(43);
  palette->SetSelectColor(0x00FF00);
  EXPECT_EQ(palette->GetSelectColor(), 0x00FF00u);
  area->SetTransparent(0x0000FF);  // red as a Windows colour value
  // The fill is the same red with full alpha and the channels in ARGB order.
  EXPECT_EQ(area->GetFill(), 0xFFFF0000u);
  EXPECT_EQ(area->GetColor(), 0x0000FFu);
  battery->SetBatteryInfo(0x55, 1);
  // 0x55 reads as a level of 85; 300 is clamped to 100.
  EXPECT_EQ(battery->GetLevel(), 85);
  EXPECT_EQ(battery->GetStatus(), 1);
  battery->SetBatteryInfo(300, 0);
  EXPECT_EQ(battery->GetLevel(), 100);
}

TEST_F(ControlsTest, ControlsOutliveTheirWindowSafely) {
  auto* combo = Make<MComboBox>(73);
  dlg.DestroyWindow();
  // The control outlives DestroyWindow and keeps its items, but user actions on the closed dialog
  // fail.
  combo->AddItem(u"late", 1);  // a worker may still set it; nothing breaks
  EXPECT_EQ(combo->GetCount(), 1);
  EXPECT_FALSE(user.Select(dlg, 73, 0));
}
