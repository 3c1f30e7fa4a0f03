// A macro's whole road through the window, as a user takes it: recorded from
// the keyboard on the macro page, edited there, given to a button on the
// buttons page, and sent to the emulated mouse (the macro's packets, then the
// key table naming it); a rename on the macro page shows on the buttons page,
// and a macro a button plays cannot be deleted.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "device/macro_upload.h"
#include "pages/home_page.h"
#include "pages/key_page.h"
#include "pages/macro_page.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"
#include "store/settings_db.h"

namespace rodent::test {
namespace {

constexpr int kWireless = 0;  // the emulated mouse behind its receiver
constexpr int kVkA = 65, kVkB = 66, kVkC = 67, kVkD = 68, kVkLeftShift = 160;
constexpr int kForward = 4;  // key code of the Forward button
const std::u16string kDown = u"\u2193  ", kUp = u"\u2191  ";


class MacroToButtonTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    StartWith(DefaultMice);
    ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 0));  // the wireless model on the home page
    ASSERT_TRUE(WaitFor([&] { return window().tasks().Empty(); }));
    Pump();
    ASSERT_TRUE(db_.OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
  }
  void Tab(int index) {
    ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, index));
    Pump();
  }
  bool Click(ControlId id) { return user_->Click(window(), id); }
  std::vector<MacroEvent> Stored(int id) {
    std::vector<MacroEvent> list;
    db_.ListMacroEvents(id, list);
    return list;
  }
  std::vector<std::u16string> StoredLines(int id) {
    std::vector<std::u16string> out;
    for (const MacroEvent& e : Stored(id)) out.push_back(e.desc);
    return out;
  }
  std::vector<WrittenReport> Writes(uint8_t command) {
    std::vector<WrittenReport> out;
    for (const WrittenReport& w : emulator_->Writes(kWireless, Link::kReceiver)) {
      if (w.data.size() > 32 && w.data[1] == command) out.push_back(w);
    }
    return out;
  }
  int ButtonIndex(int key_code) {
    ButtonList& b = *window().FindControlAs<ButtonList>(KeyId::kButtons);
    for (int i = 0; i < b.GetItemCount(); ++i) {
      if (b.GetItemKeyValue(i) == key_code) return i;
    }
    return -1;
  }
  std::u16string ButtonText(int key_code) {
    return window().FindControlAs<ButtonList>(KeyId::kButtons)->GetItemKeyDesc(key_code);
  }
  MComboBox& KeyPageMacros() { return *window().FindControlAs<MComboBox>(KeyId::kMacros); }

  SettingsDb db_;
};

TEST_F(MacroToButtonTest, RecordedEditedAndAssignedMacroReachesTheMouseByteForByte) {
  Tab(1);  // without macros the buttons page's macro list is off
  EXPECT_EQ(KeyPageMacros().GetCount(), 0);
  EXPECT_FALSE(KeyPageMacros().IsEnabled());
  Tab(3);  // macros
  ASSERT_TRUE(Click(MacroId::kAddMacro));
  MacroPage& page = window().macro_page();
  const int macro = page.SelectedMacro();
  ASSERT_GT(macro, 0);

  // Recorded with a fixed pause of 20 ms (the real pauses would follow the worker's
  // reads, which move the test clock): Shift+A, B, and C held down.
  ASSERT_TRUE(Click(IdAt(MacroId::kDelayModeFirst, 2)));
  ASSERT_TRUE(user_->TypeAndLeave(window(), MacroId::kFixedDelay, u"20"));
  ASSERT_TRUE(Click(MacroId::kRecord));
  ASSERT_TRUE(page.Recording());
  for (auto [vk, down] : std::vector<std::pair<int, bool>>{{kVkLeftShift, true},
                                                            {kVkA, true},
                                                            {kVkA, false},
                                                            {kVkLeftShift, false},
                                                            {kVkB, true},
                                                            {kVkB, false},
                                                            {kVkC, true}}) {
    ASSERT_TRUE(down ? user_->PressKey(vk) : user_->ReleaseKey(vk));
  }
  ASSERT_TRUE(Click(MacroId::kRecord));
  ASSERT_FALSE(page.Recording());
  ASSERT_TRUE(user_->ReleaseKey(kVkC));  // after the stop: not recorded
  EXPECT_EQ(StoredLines(macro),
            (std::vector<std::u16string>{kDown + u"Shift", u"20 ms", kDown + u"A", u"20 ms", kUp + u"A", u"20 ms",
                                         kUp + u"Shift", u"20 ms", kDown + u"B", u"20 ms", kUp + u"B", u"20 ms",
                                         kDown + u"C", u"20 ms"}));
  ASSERT_EQ(CountMacroEvents(Stored(macro)), 7);

  // Edited: the first pause becomes 25 ms, B becomes D (both halves), played three times.
  ASSERT_TRUE(user_->Select(window(), MacroId::kEvents, 1));
  ASSERT_TRUE(user_->TypeAndLeave(window(), MacroId::kEventValue, u"25"));
  ASSERT_TRUE(user_->Select(window(), MacroId::kEvents, 8));
  ASSERT_TRUE(user_->Focus(window(), MacroId::kEventValue));
  ASSERT_TRUE(user_->TapKey(kVkD));
  ASSERT_TRUE(user_->Leave(window(), MacroId::kEventValue));
  ASSERT_TRUE(Click(IdAt(MacroId::kPlayModeFirst, 2)));
  ASSERT_TRUE(user_->TypeAndLeave(window(), MacroId::kPlayCount, u"3"));
  const std::vector<MacroEvent> seven = Stored(macro);
  ASSERT_EQ(CountMacroEvents(seven), 7);
  EXPECT_EQ(seven[1].value, 25);
  EXPECT_EQ(seven[8].desc, kDown + u"D");
  EXPECT_EQ(seven[10].desc, kUp + u"D");
  EXPECT_EQ(seven[10].value, kVkD);
  EXPECT_EQ(seven[12].value, kVkC);
  MacroRecord header;
  ASSERT_TRUE(db_.GetMacro(macro, header));
  EXPECT_EQ(header.play_times, 3);

  // The buttons page lists it; choosing it for Forward sends the macro, then the key table.
  Tab(1);
  ASSERT_EQ(KeyPageMacros().GetCount(), 1);
  EXPECT_TRUE(KeyPageMacros().IsEnabled());
  ASSERT_EQ(KeyPageMacros().GetItemData(0), macro);
  EXPECT_EQ(KeyPageMacros().GetItemText(0), u"Custom 1");
  emulator_->ClearWrites(kWireless, Link::kReceiver);
  ASSERT_TRUE(user_->Select(window(), KeyId::kButtons, ButtonIndex(kForward)));
  ASSERT_EQ(window().key_page().current_key_code(), kForward);
  ASSERT_TRUE(user_->SelectData(window(), KeyId::kMacros, macro));
  ASSERT_TRUE(WaitFor([&] { return window().tasks().Empty() && !Writes(0x09).empty(); }));
  Pump();
  EXPECT_EQ(ButtonText(kForward), u"Custom 1");

  const std::vector<CommandReport> packets = BuildMacroPackets(BuildMacroData(kForward, seven));
  ASSERT_EQ(packets.size(), 2u);  // seven events take two packets
  std::vector<std::vector<uint8_t>> want;
  for (const CommandReport& p : packets) {
    std::vector<uint8_t> bytes(p.bytes().begin(), p.bytes().begin() + 33);
    bytes[32] = p.ComputeChecksum();
    want.push_back(bytes);
  }
  // The key table: the default functions, with Forward (slot 4) playing the macro three times.
  std::vector<uint8_t> table = {0x0F, 0x10, 0x01, 0x00, 0x10, 0x02, 0x00, 0x10, 0x04, 0x00, 0x10,
                                0x08, 0x00, 0x90, 0x24, 0x03, 0x40, 0x01, 0x00, 0,    0,    0,
                                0,    0,    0,    0,    0,    0};
  std::vector<std::vector<uint8_t>> got;
  std::vector<uint8_t> got_table;
  for (const WrittenReport& w : emulator_->Writes(kWireless, Link::kReceiver)) {
    if (w.data.size() < 33) continue;
    if (w.data[1] == 0x08) {
      EXPECT_TRUE(got_table.empty()) << "a macro packet after the key table";
      got.emplace_back(w.data.begin(), w.data.begin() + 33);
    } else if (w.data[1] == 0x09) {
      got_table.assign(w.data.begin() + 4, w.data.begin() + 32);
    }
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(got_table, table);
  EXPECT_EQ(emulator_->State(kWireless).macros.at(kForward).size(), 4u * 7u);

  // Later edits of a macro a button plays reach the mouse as well: a pause, then the play count.
  Tab(3);
  emulator_->ClearWrites(kWireless, Link::kReceiver);
  ASSERT_TRUE(user_->Select(window(), MacroId::kEvents, 1));
  ASSERT_TRUE(user_->TypeAndLeave(window(), MacroId::kEventValue, u"500"));
  ASSERT_TRUE(user_->TypeAndLeave(window(), MacroId::kPlayCount, u"2"));
  ASSERT_TRUE(WaitFor([&] { return window().tasks().Empty() && Writes(0x09).size() == 2; }));
  const std::vector<MacroEvent> edited = Stored(macro);
  ASSERT_EQ(edited[1].value, 500);
  std::vector<uint8_t> last_macro;
  for (const WrittenReport& w : Writes(0x08)) last_macro.assign(w.data.begin(), w.data.begin() + 33);
  const std::vector<CommandReport> again = BuildMacroPackets(BuildMacroData(kForward, edited));
  std::vector<uint8_t> want_last(again.back().bytes().begin(), again.back().bytes().begin() + 33);
  want_last[32] = again.back().ComputeChecksum();
  EXPECT_EQ(last_macro, want_last);
  EXPECT_EQ(Writes(0x08).size(), 2 * again.size());
  table[14] = 0x24;
  table[15] = 0x02;
  const std::vector<WrittenReport> tables = Writes(0x09);
  EXPECT_EQ(std::vector<uint8_t>(tables.back().data.begin() + 4, tables.back().data.begin() + 32), table);
  // Showing another macro or changing the delay mode sends nothing.
  emulator_->ClearWrites(kWireless, Link::kReceiver);
  ASSERT_TRUE(Click(Id(MacroId::kDelayModeFirst)));
  ASSERT_TRUE(Click(MacroId::kAddMacro));
  Pump();
  ASSERT_TRUE(WaitFor([&] { return window().tasks().Empty(); }));
  EXPECT_TRUE(Writes(0x08).empty());
  EXPECT_TRUE(Writes(0x09).empty());
}

TEST_F(MacroToButtonTest, RenameShowsOnTheButtonsPageAndAMacroInUseIsKept) {
  Tab(3);
  ASSERT_TRUE(Click(MacroId::kAddMacro));
  ASSERT_TRUE(Click(MacroId::kAddMacro));
  const int macro = window().macro_page().SelectedMacro();
  ASSERT_TRUE(Click(MacroId::kRecord));
  ASSERT_TRUE(user_->TapKey(kVkA));
  ASSERT_TRUE(Click(MacroId::kRecord));

  // Forward plays "Custom 2"; the user then looks at the wheel button.
  Tab(1);
  ASSERT_TRUE(user_->Select(window(), KeyId::kButtons, ButtonIndex(kForward)));
  ASSERT_TRUE(user_->SelectData(window(), KeyId::kMacros, macro));
  ASSERT_TRUE(WaitFor([&] { return window().tasks().Empty(); }));
  EXPECT_EQ(ButtonText(kForward), u"Custom 2");
  ASSERT_TRUE(user_->Select(window(), KeyId::kButtons, 1));
  const int wheel = window().key_page().current_key_code();

  // Renamed on the macro page.
  Tab(3);
  MacroList& list = *window().FindControlAs<MacroList>(MacroId::kMacros);
  ASSERT_TRUE(user_->EditItem(window(), MacroId::kMacros, list.FindData(macro), u"Reload"));
  Tab(1);
  EXPECT_EQ(ButtonText(kForward), u"Reload");
  std::vector<std::u16string> names;
  for (int i = 0; i < KeyPageMacros().GetCount(); ++i) names.push_back(KeyPageMacros().GetItemText(i));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Custom 1", u"Reload"}));
  // The buttons page stays where the user left it.
  EXPECT_EQ(window().key_page().current_key_code(), wheel);
  KeyAssignment row;
  ASSERT_TRUE(db_.GetKeyAssignment(window().current_profile(), kForward, row));
  EXPECT_EQ(row.macro_desc, u"Reload");
  // Going back to Forward marks its macro in the list.
  ASSERT_TRUE(user_->Select(window(), KeyId::kButtons, ButtonIndex(kForward)));
  EXPECT_EQ(KeyPageMacros().GetCurData(), macro);

  // Deleting it is refused with a notice while Forward plays it; the other one goes.
  Tab(3);
  const size_t boxes = backend_->ModalLog().size();
  backend_->AnswerMessageBox(Answer::kOk);
  ASSERT_TRUE(Click(MacroId::kDeleteMacro));
  EXPECT_EQ(backend_->ModalLog().size(), boxes + 1);
  MacroRecord m;
  EXPECT_TRUE(db_.GetMacro(macro, m));
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_FALSE(Stored(macro).empty());
  ASSERT_TRUE(user_->Select(window(), MacroId::kMacros, 0));
  const int other = window().macro_page().SelectedMacro();
  ASSERT_NE(other, macro);
  backend_->AnswerMessageBox(Answer::kYes);
  ASSERT_TRUE(Click(MacroId::kDeleteMacro));
  EXPECT_FALSE(db_.GetMacro(other, m));
  Tab(1);
  ASSERT_EQ(KeyPageMacros().GetCount(), 1);
  EXPECT_EQ(KeyPageMacros().GetItemText(0), u"Reload");
  EXPECT_EQ(ButtonText(kForward), u"Reload");
}

}  // namespace
}  // namespace rodent::test
