// The device worker and the main window's controls, end to end against the
// emulated mice: what the worker reads shows on the DPI page, what the user
// changes on the page reaches the mouse, and what the mouse announces by itself
// (a stage chosen with its button, its battery, its link) shows at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "device/device_worker.h"
#include "pages/dpi_notice_dlg.h"
#include "pages/dpi_page.h"
#include "pages/home_page.h"
#include "protocol/sensor_table.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"
#include "store/settings_db.h"

namespace rodent::test {
namespace {

constexpr int kWireless = 0;  // the emulated mouse behind its receiver
constexpr int kSensor = 0x11;

class WorkerDisplaysTest : public ShellFixture {
 protected:
  // Starts with the default mice and opens the DPI page of the wireless model.
  void OpenDpiPage() {
    StartWith(DefaultMice);
    ASSERT_EQ(window().current_type(), 1);
    ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 0));  // the wireless model
    ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 2));  // the DPI tab
    Pump();
    ASSERT_EQ(window().current_tab(), 3);
  }
  template <class T>
  T& Control(int id) {
    T* c = window().FindControlAs<T>(id);
    EXPECT_NE(c, nullptr) << id;
    return *c;
  }
  std::u16string Stored(const char16_t* key) {
    SettingsDb db;
    std::u16string value;
    if (!db.OpenForDevice(root_ + "data/", u"rodent_pro_wireless")) return u"<no file>";
    db.GetConfigValue(window().current_profile(), key, value);
    return value;
  }
  std::vector<int> StageValues() {
    std::vector<int> values;
    for (const DPIControl::Stage& s : Control<DPIControl>(116).GetStages()) values.push_back(s.dpi);
    return values;
  }
};

TEST_F(WorkerDisplaysTest, TheReadShowsOnTheDpiPage) {
  OpenDpiPage();
  // The emulated mouse holds 4 of its 6 stages, stage 1 active, 1000 Hz,
  // lift-off 1, the switch of bit 4 on, wake on move, 4 ms response.
  EXPECT_EQ(StageValues(), (std::vector<int>{400, 800, 1600, 3200}));
  EXPECT_EQ(Control<DPIControl>(116).GetSelectItem(), 1);
  EXPECT_EQ(Control<DPIControl>(116).GetStages()[0].color, 0x0000FFu);  // red FF as a colour value
  EXPECT_EQ(Control<DPISlider>(117).GetProgress(), DpiToSliderPos(kSensor, 800));
  EXPECT_EQ(Control<DPISlider>(117).GetMaxProgress(), 232);
  EXPECT_EQ(Control<DPISlider>(117).GetMaxText(), u"24000");
  EXPECT_EQ(Control<MComboBox>(120).GetCurData(), 4);
  EXPECT_EQ(window().device_stage_count(), 4);
  EXPECT_EQ(window().device_stage_index(), 1);

  // Rate class 5 (2000 Hz is the mouse's highest): the four base rates.
  ASSERT_EQ(Control<ReportRateSelector>(125).GetItemCount(), 4);
  EXPECT_EQ(Control<ReportRateSelector>(125).GetSelectItemValue(), 1);

  const std::vector<MControl*> boxes = window().FindControls(DpiId::kSensorOption);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(dynamic_cast<CCheckButton*>(boxes[0])->GetCheck());   // bit 4
  EXPECT_FALSE(dynamic_cast<CCheckButton*>(boxes[1])->GetCheck());  // bit 8
  EXPECT_FALSE(dynamic_cast<CCheckButton*>(boxes[2])->GetCheck());  // bit 16 (checked when built)
  EXPECT_TRUE(Control<CRadioButton>(129).GetCheck());
  EXPECT_FALSE(Control<CRadioButton>(130).GetCheck());
  EXPECT_TRUE(Control<CCheckButton>(143).GetCheck());
  EXPECT_FALSE(Control<CCheckButton>(144).GetCheck());
  EXPECT_EQ(Control<MControlFont>(139).GetTitle(), u"4");
}

TEST_F(WorkerDisplaysTest, ChangesOnThePageReachTheMouse) {
  OpenDpiPage();
  // 500 Hz from the report-rate list.
  ASSERT_TRUE(user_->Select(window(), DpiId::kRate, 2));
  EXPECT_EQ(Stored(u"report_rate"), u"2");
  EXPECT_EQ(Stored(u"report_rate_wireless"), u"2");
  EXPECT_TRUE(WaitFor([&] { return emulator_->State(kWireless).report_rate == 0x02; }));

  // Another stage: stored, written, and the slider follows it.
  ASSERT_TRUE(user_->Select(window(), DpiId::kStages, 3));
  EXPECT_EQ(Stored(u"dpi_index"), u"3");
  EXPECT_EQ(Control<DPISlider>(117).GetProgress(), DpiToSliderPos(kSensor, 3200));
  EXPECT_TRUE(WaitFor([&] { return emulator_->State(kWireless).dpi_index == 3; }));
  EXPECT_EQ(emulator_->State(kWireless).dpi_count, 4);
  EXPECT_EQ(window().device_stage_index(), 3);
  EXPECT_EQ(window().counters().failed_writes.load(), 0u);
}

TEST_F(WorkerDisplaysTest, StageChosenOnTheMouseShowsAtOnce) {
  OpenDpiPage();
  // The worker may take the notice inside the notification wait it is already
  // in, so only what the page shows is checked, not how many turns it took.
  emulator_->PressDpiButton(kWireless);  // stage 1 -> 2: C2 24
  ASSERT_TRUE(WaitFor([&] { return Control<DPIControl>(116).GetSelectItem() == 2; }));
  EXPECT_EQ(Control<DPISlider>(117).GetProgress(), DpiToSliderPos(kSensor, 1600));
  EXPECT_EQ(Stored(u"dpi_index"), u"2");
  EXPECT_EQ(StageValues().size(), 4u);  // the count did not change: the list stays

  // The model's description asks for the DPI notice in the corner.
  ASSERT_TRUE(WaitFor([&] { return MWindow::FindWindow(u"DPIMsgDlg") != nullptr; }));
  auto* notice = dynamic_cast<MDialog*>(MWindow::FindWindow(u"DPIMsgDlg"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->IsVisible());
  EXPECT_EQ(notice->FindControlAs<MControlFont>(DpiNoticeId::kNumber)->GetTitle(), u"1600");
  const Rect area = backend_->WorkArea();
  EXPECT_EQ(notice->GetWindowRect().right, area.right - 2);
  EXPECT_EQ(notice->GetWindowRect().bottom, area.bottom - 2);
  // It hides itself after two seconds.
  user_->AdvanceMs(2100);
  EXPECT_FALSE(notice->IsVisible());
}

TEST_F(WorkerDisplaysTest, BatteryAndLinkOfTheReceiver) {
  OpenDpiPage();
  emulator_->SetBattery(kWireless, 0x37, 1);  // C0 01 37 01
  ASSERT_TRUE(WaitFor([&] { return window().frame().battery()->GetLevel() == 0x37; }));
  EXPECT_EQ(window().frame().battery()->GetStatus(), 1);
  DeviceCardList::Device d;
  ASSERT_TRUE(list().GetDevice(1, &d));
  EXPECT_EQ(d.battery_level, 0x37);
  EXPECT_EQ(d.battery_status, 1);
  EXPECT_TRUE(window().mouse_link());

  // The mouse is switched off: C0 00, the device pages go, the title says so.
  emulator_->SetMouseOn(kWireless, false);
  ASSERT_TRUE(WaitFor([&] { return !window().attached(); }));
  Pump();
  EXPECT_EQ(window().current_tab(), 1);
  ASSERT_TRUE(list().GetDevice(1, &d));
  EXPECT_EQ(d.state, 0);

  // And on again: linked, re-read, the device pages return.
  emulator_->SetMouseOn(kWireless, true);
  ASSERT_TRUE(WaitFor([&] { return window().attached() && window().mouse_link(); }));
  ASSERT_TRUE(list().GetDevice(1, &d));
  EXPECT_EQ(d.state, 1);
}

TEST_F(WorkerDisplaysTest, SliderSetUpFollowsTheSensorRead) {
  // The cable mouse (sensor 0x95) first; the wireless one's receiver comes later.
  StartWith([](Emulator& e) {
    e.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
    e.Plug(kWireless, Link::kReceiver, false);
    e.AddModel(Swift8kModel(), {.cable = true});
  });
  ASSERT_EQ(window().current_type(), 2);
  DPISlider& slider = Control<DPISlider>(117);
  EXPECT_EQ(slider.GetMinProgress(), 2);
  EXPECT_EQ(slider.GetMaxProgress(), 520);
  EXPECT_EQ(slider.GetMaxText(), u"26000");
  EXPECT_EQ(slider.GetStepText(), u"100");
  // 8000 Hz is this mouse's highest rate: all seven rates are offered.
  ASSERT_EQ(Control<ReportRateSelector>(125).GetItemCount(), 7);
  EXPECT_EQ(Control<ReportRateSelector>(125).GetItems()[6].code, 64);

  emulator_->Plug(kWireless, Link::kReceiver, true);
  window().QueueTask(TaskId::kScanAfterArrival);
  DeviceCardList::Device d;
  ASSERT_TRUE(WaitFor([&] { return list().GetDevice(1, &d) && d.state == 1; }));
  // Picking the wireless model reads it (sensor 0x11): its row leaves the
  // minimum alone, so the one of the last sensor stays.
  ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 0));
  ASSERT_TRUE(WaitFor([&] { return slider.GetMaxProgress() == 232; }));
  EXPECT_EQ(slider.GetMinProgress(), 2);
  EXPECT_EQ(slider.GetMaxText(), u"24000");
  EXPECT_EQ(slider.GetStepText(), u"50");
}

TEST_F(WorkerDisplaysTest, OversizedMacroIsRefusedWithAMessage) {
  StartWith(DefaultMice);
  const MouseState before = emulator_->State(kWireless);
  // 102 events need 16 packets; the packet count has room for 15.
  SettingsDb db;
  ASSERT_TRUE(db.OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
  MacroRecord macro;
  macro.name = u"long";
  const int id = db.InsertMacro(macro);
  ASSERT_GT(id, 0);
  std::vector<MacroEvent> events;
  for (int i = 0; i < 102; ++i) {
    MacroEvent e;
    e.macro_id = id;
    e.type = 2 + i % 2;  // key down, key up
    e.value = 'A';
    e.record_index = i;
    events.push_back(e);
  }
  ASSERT_TRUE(db.InsertMacroEvents(events));
  KeyAssignment row;
  row.profile = window().current_profile();
  row.key_code = 2;
  row.macro_type = 4;
  row.macro_value = id;
  ASSERT_GT(db.SaveKeyAssignment(row), 0);

  backend_->AnswerMessageBox(Answer::kOk);
  DeviceTask upload = MakeTask(TaskId::kWriteKeyFunctions);
  upload.key_slot = 2;
  upload.macro_id = id;
  window().Queue(upload);
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::u16string> log = backend_->ModalLog();
    return std::find(log.begin(), log.end(), u"MessageBox") != log.end();
  }));
  ASSERT_TRUE(WaitFor([&] { return WorkerIdle(); }));
  // Nothing of the macro reached the mouse and its button kept its function.
  const MouseState after = emulator_->State(kWireless);
  EXPECT_EQ(after.macros.count(2), 0u);
  EXPECT_EQ(after.keys[2], before.keys[2]);
  EXPECT_TRUE(backend_->Unanswered().empty());
}

// The mouse is off behind its receiver at start-up and switched on later: it
// is identified, selected and read as at start-up, and a change stored in its
// settings file the way rodentctl stores it reaches the mouse.
TEST_F(WorkerDisplaysTest, MouseSwitchedOnAfterStartUpIsReadAndWritten) {
  StartWith([](Emulator& e) { ASSERT_TRUE(e.LoadScenario("mouse RPW1 receiver off\n")); });
  ASSERT_EQ(window().current_type(), 0);
  emulator_->SetMouseOn(kWireless, true);
  // The read that follows the link runs between tasks: wait until what the
  // mouse holds has been copied into its own settings file.
  const std::u16string mouse_count = ToU16(emulator_->State(kWireless).dpi_count);
  ASSERT_TRUE(WaitFor([&] {
    return window().current_type() == 1 && window().WasRead(1) && Stored(u"dpi_count") == mouse_count &&
           Stored(u"dpi_group0_value") == u"400" && window().tasks().Empty();
  }));
  DeviceCardList::Device d;
  ASSERT_TRUE(list().GetDevice(1, &d));
  EXPECT_EQ(d.state, 1);
  EXPECT_EQ(list().GetSelectDevice(), 1);

  // rodentctl's way: a second connection stores the value, a write task follows.
  SettingsDb db;
  ASSERT_TRUE(db.OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
  ASSERT_TRUE(db.SetConfigValue(window().current_profile(), u"report_rate", u"2"));
  window().QueueTask(TaskId::kWriteReportRate);
  EXPECT_TRUE(WaitFor([&] { return emulator_->State(kWireless).report_rate == 0x02; }));
  EXPECT_EQ(Stored(u"report_rate"), u"2");
  EXPECT_EQ(window().counters().failed_writes.load(), 0u);
}

// A damaged settings file is replaced, and the user is told once which file
// was kept.
TEST_F(WorkerDisplaysTest, BrokenSettingsFileIsToldOnce) {
  const std::filesystem::path file = root_ + "data/db/rodent_pro_wireless_data1.db";
  std::filesystem::create_directories(file.parent_path());
  {
    std::ofstream garbage(file);
    garbage << std::string(4096, 'x');
  }
  StartWith(DefaultMice);
  auto boxes = [&] {
    const std::vector<std::u16string> log = backend_->ModalLog();
    return std::count(log.begin(), log.end(), u"MessageBox");
  };
  ASSERT_TRUE(WaitFor([&] { return boxes() >= 1; }));
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    kept |= entry.path().filename().string().find(".broken-") != std::string::npos;
  }
  EXPECT_TRUE(kept);
  // A rescan opens the same file again: nothing more to tell.
  window().QueueTask(TaskId::kScanAfterArrival);
  ASSERT_TRUE(WaitFor([&] { return window().tasks().Empty() && window().counters().tasks_done.load() >= 3; }));
  Pump();
  EXPECT_EQ(boxes(), 1);
}

}  // namespace
}  // namespace rodent::test
