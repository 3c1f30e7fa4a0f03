// The DPI and performance page in the running window against the emulated
// mouse: what the user does on each control, what is stored for the profile,
// the report that reaches the mouse (checked byte by byte) and what the page
// shows afterwards, also after the program starts again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "common/text.h"
#include "common/texts.h"
#include "device/device_worker.h"
#include "pages/dpi_page.h"
#include "pages/home_page.h"
#include "pages/mouse_palette_dlg.h"
#include "platform/paths.h"
#include "protocol/sensor_table.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"
#include "store/settings_db.h"
#include "support/wire_report.h"
#include "ui/message_box.h"

namespace rodent::test {
namespace {

namespace fs = std::filesystem;

// Checks the DPI and performance page against an emulated wireless mouse by driving its controls,
// then reading three things: the settings store, the emulated mouse's record of applied reports,
// and the page's controls. Each test first calls Start, which builds the emulator, opens the
// settings store for the model and opens the DPI tab. Applied and Last read per-command counters
// and the last applied report from a fresh snapshot of the mouse state. A test therefore takes
// Applied(cmd) before acting and hands it to WaitWrites. Tests that start more than one session
// reset the session and close db_ before the next Start or Restart. These command bytes are
// matched against byte 1 of each report and are the keys of the emulator's write maps.
constexpr uint8_t kStagesCmd = 0x03;
constexpr uint8_t kColoursCmd = 0x04;
constexpr uint8_t kRateCmd = 0x02;
constexpr uint8_t kSensorCmd = 0x06;
constexpr uint8_t kPowerCmd = 0x07;

// Sets an environment variable for one scope.
class EnvVar {
 public:
  // Keeps the previous value, if the variable was set, so the destructor can put it back; the
  // third argument 1 makes setenv overwrite an existing value.
  EnvVar(const char* name, const std::string& value) : name_(name) {
    // Copied into a std::string because the storage getenv points into may change once setenv
    // runs.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // The optional tells "was unset" apart from "was set to an empty string", so a variable that did
  // not exist is removed again rather than left empty.
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every caller here passes a
  // string literal.
  const char* name_;
  std::optional<std::string> old_;
};

class DpiPageTest : public ShellFixture {
 protected:
  // The wireless model behind its receiver, with sensor `sensor`.
  void Start(int sensor = 0x11) {
    // The model is copied and only its sensor code is replaced; it is attached through the
    // receiver with no cable, so the page sees the wireless model.
    StartWith([sensor](Emulator& e) {
      MouseModel m = ProWirelessModel();
      m.sensor_code = static_cast<uint8_t>(sensor);
      e.AddModel(m, {.cable = false, .receiver = true});
    });
    ASSERT_EQ(window().current_type(), 1);
    // Stored reads through db_, so it must be opened after each session start and before the first
    // Stored call.
    ASSERT_TRUE(db_.OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
    OpenDpiTab();
  }
  void OpenDpiTab() {
    ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 0));  // the model's card on the home page
    ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 2));  // the DPI tab
    Pump();
    ASSERT_EQ(window().current_tab(), 3);
    // Waits for the worker to finish what opening the tab queued, so that counts taken by the test
    // do not include writes from opening the tab.
    ASSERT_TRUE(Idle());
  }
  // Starts the program again with the same mouse (the window reads it anew).
  void Restart() {
    // The session is dropped before the store handle is closed, and emulator_ is kept, so the new
    // session reads back the values the previous one wrote to the mouse.
    session_.reset();
    db_.Close();
    // Reuses the same emulator backend, clock and URLs so that only the program side starts anew.
    session_ = std::make_unique<ShellSession>(Options(), emulator_->Backend(), clock_, urls_);
    ASSERT_EQ(session_->Start(), ShellSession::StartResult::kStarted);
    ASSERT_TRUE(WaitWorkerIdle(1));
    Pump();
    ASSERT_TRUE(db_.OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
    OpenDpiTab();
  }

  // Looked up on every call, so the accessors stay valid after Restart replaces the window's
  // controls.
  DPIControl& stages() { return *window().FindControlAs<DPIControl>(DpiId::kStages); }
  DPISlider& slider() { return *window().FindControlAs<DPISlider>(DpiId::kSlider); }
  // A missing key fails the test without stopping it and returns an empty string, so the
  // comparison that follows also fails and names the value.
  std::u16string Stored(const char16_t* key) {
    std::u16string value;
    EXPECT_TRUE(db_.GetConfigValue(window().current_profile(), key, value)) << ToUtf8(key);
    return value;
  }
  // Returns 0 for a command the mouse has never applied, so a count taken before the first write
  // is still a valid baseline.
  int Applied(uint8_t cmd) {
    const MouseState s = emulator_->State(0);
    const auto it = s.applied_writes.find(cmd);
    return it == s.applied_writes.end() ? 0 : it->second;
  }
  // An empty vector means nothing was applied yet; callers check for at least 33 bytes before they
  // index.
  std::vector<uint8_t> Last(uint8_t cmd) {
    const MouseState s = emulator_->State(0);
    const auto it = s.last_applied.find(cmd);
    return it == s.last_applied.end() ? std::vector<uint8_t>() : it->second;
  }
  // Runs the UI until the mouse took `count` more writes of `cmd` than `before`
  // and the worker is idle.
  bool WaitWrites(uint8_t cmd, int before, int count = 1) {
    // Uses >= so that extra writes also end the wait; tests that need exactly one write check the
    // count again afterwards, as the slider test does.
    return WaitFor([&] { return Applied(cmd) >= before + count && WorkerIdle(); });
  }
  // Until the worker has run everything queued.
  bool Idle() { return WaitFor([&] { return WorkerIdle(); }); }
  // Every control that carries the sensor-option ID is cast; a control of another type would
  // appear as a null entry.
  std::vector<CCheckButton*> SensorBoxes() {
    std::vector<CCheckButton*> boxes;
    for (MControl* c : window().FindControls(DpiId::kSensorOption)) boxes.push_back(dynamic_cast<CCheckButton*>(c));
    return boxes;
  }
  // The head of a report as it reached the mouse: report id, command,
  // sequence, packet count, length, then `payload`; the rest is zero up to the
  // checksum.
  static void ExpectReport(const std::vector<uint8_t>& r, uint8_t cmd, uint8_t length,
                           const std::vector<uint8_t>& payload) {
    // Bytes 0 to 32: the header up to the length at byte 4, 27 payload bytes at 5 to 31, and the
    // checksum at 32. The sequence at byte 2 is not checked. Example: a rate report with payload
    // {2} must have r[5] = 2 and r[6..31] = 0.
    ASSERT_GE(r.size(), 33u);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], cmd);
    EXPECT_EQ(r[3], 0x01);
    EXPECT_EQ(r[4], length);
    for (size_t i = 0; i < 27; ++i) {
      const int want = i < payload.size() ? payload[i] : 0;
      EXPECT_EQ(r[5 + i], want) << "byte " << 5 + i;
    }
    EXPECT_EQ(r[32], WireChecksum(r));
  }
  // The DPI stages report: index * 16 + count, then each raw value twice (little-endian).
  static std::vector<uint8_t> StagesPayload(int index, int count, const std::vector<int>& raw) {
    std::vector<uint8_t> p{static_cast<uint8_t>(index * 16 + count)};
    for (int v : raw) {
      for (int twice = 0; twice < 2; ++twice) {
        p.push_back(static_cast<uint8_t>(v & 0xFF));
        p.push_back(static_cast<uint8_t>(v >> 8));
      }
    }
    return p;
  }
  // Raw sensor units as the mouse holds them; tests turn them back into DPI with DecodeDpi and the
  // sensor code.
  std::vector<int> RawStages() {
    const MouseState s = emulator_->State(0);
    return {s.dpi_x.begin(), s.dpi_x.end()};
  }

  // A separate handle on the same settings files the window writes, used only to read back what
  // the page stored.
  SettingsDb db_;
};

// Typed stage values, by sensor: the rounding and bounds of each sensor, the
// range the mouse has no value for, text that is no number.
TEST_F(DpiPageTest, TypedStageValuesFollowTheSensorAndReachTheMouse) {
  // One typed entry and what should follow from it: the DPI shown and stored, the raw value in the
  // report, and the slider position, which can differ from the raw value, as in the 0x77 rows.
  struct Row {
    const char16_t* typed;
    int shown;  // the stage, the stored value and the control's title
    int raw;    // what the report carries for the stage
    int slider;
  };
  // The rows of a sensor run one after another in the same session, so each edit starts from the
  // state the previous row left. Example for 0x11: "12345" becomes 12000 with raw 220; text that
  // is not a number becomes 50 with raw 1.
  const std::map<int, std::vector<Row>> table = {
      {0x11, {{u"12345", 12000, 220, 220}, {u"12999", 12000, 220, 220}, {u"13500", 13000, 221, 221},
              {u"30000", 24000, 232, 232}, {u"10050", 10000, 200, 200}, {u"abc", 50, 1, 1}}},
      {0x04, {{u"4321", 4000, 40, 40}, {u"4600", 4500, 40, 40}, {u"9000", 8000, 47, 47}, {u"50", 100, 1, 1}}},
      {0x25, {{u"60", 100, 1, 1}, {u"5250", 5000, 50, 50}, {u"7600", 7500, 55, 55}, {u"12000", 10000, 60, 60}}},
      {0x26, {{u"150", 200, 1, 1}}},
      {0x77, {{u"0", 50, 0, 1}, {u"-400", 50, 0, 1}, {u"30000", 26000, 519, 520}}},
  };
  for (const auto& [sensor, rows] : table) {
    SCOPED_TRACE(sensor);
    // A new session per sensor, because the sensor code is set on the emulated model before start.
    Start(sensor);
    // Stage 3 is typed into while stage 1 (the description's default) is active.
    for (const Row& row : rows) {
      SCOPED_TRACE(ToUtf8(row.typed));
      const int before = Applied(kStagesCmd);
      // Index 2 is the third stage.
      ASSERT_TRUE(user_->EditDpiStage(window(), DpiId::kStages, 2, row.typed));
      ASSERT_TRUE(WaitWrites(kStagesCmd, before));
      EXPECT_EQ(stages().GetDPIValue(2), row.shown);
      EXPECT_EQ(stages().GetEditText(), ToU16(row.shown));
      EXPECT_EQ(Stored(u"dpi_group2_value"), ToU16(row.shown));
      EXPECT_EQ(slider().GetProgress(), row.slider);
      // The typed stage became the active one.
      EXPECT_EQ(Stored(u"dpi_index"), u"2");
      const std::vector<uint8_t> r = Last(kStagesCmd);
      ASSERT_GE(r.size(), 33u);
      EXPECT_EQ(r[1], kStagesCmd);
      EXPECT_EQ(r[4], 0x25);
      // High nibble holds the active stage, low nibble the stage count: 2 * 16 + 4 = 0x24.
      EXPECT_EQ(r[5], 2 * 16 + 4);  // the emulated mouse's four stages
      for (int byte = 0; byte < 4; ++byte) {
        // Stage 2 starts at byte 14, after byte 5 and four bytes each for stages 0 and 1; its raw
        // value appears twice, low byte first. Example: raw 220 gives DC 00 DC 00, and raw 519
        // gives 07 02 07 02.
        EXPECT_EQ(r[6 + 2 * 4 + byte], byte % 2 == 0 ? (row.raw & 0xFF) : (row.raw >> 8)) << byte;
      }
      EXPECT_EQ(r[32], WireChecksum(r));
    }
    // Closes this sensor's session so the next Start builds a fresh emulator model.
    session_.reset();
    db_.Close();
  }
}

// The slider stores while it is dragged and writes once, when it is let go.
TEST_F(DpiPageTest, SliderStoresWhileDraggedAndWritesOnRelease) {
  Start(0x11);
  struct Row {
    int pos, dpi;
  } rows[] = {{200, 10000}, {210, 11000}, {221, 13000}, {232, 24000}, {16, 800}};
  // Makes stage 3 the active one, so the slider edits stage 3.
  ASSERT_TRUE(user_->Select(window(), DpiId::kStages, 3));
  ASSERT_TRUE(Idle());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pos);
    const int before = Applied(kStagesCmd);
    ASSERT_TRUE(slider().UserDragTo(row.pos));
    user_->RunUntilIdle();
    EXPECT_EQ(stages().GetDPIValue(3), row.dpi);
    EXPECT_EQ(Stored(u"dpi_group3_value"), ToU16(row.dpi));
    // Extra pumping gives any pending write the chance to run before the count is compared.
    Pump();
    EXPECT_EQ(Applied(kStagesCmd), before) << "nothing is sent while dragging";
    ASSERT_TRUE(slider().UserRelease());
    ASSERT_TRUE(WaitWrites(kStagesCmd, before));
    // Exactly one write per drag, however many positions the drag passed through.
    EXPECT_EQ(Applied(kStagesCmd), before + 1);
    EXPECT_EQ(DecodeDpi(0x11, RawStages()[3]), row.dpi);
    // Active stage 3 of four: 3 * 16 + 4 = 0x34.
    EXPECT_EQ(Last(kStagesCmd)[5], 3 * 16 + 4);
  }
}

TEST_F(DpiPageTest, FewerStagesKeepTheActiveStageInside) {
  Start(0x11);
  // The emulated mouse has four stages: six first.
  ASSERT_TRUE(user_->SelectData(window(), DpiId::kCount, 6));
  ASSERT_TRUE(Idle());
  ASSERT_EQ(stages().GetItemCount(), 6);
  ASSERT_TRUE(user_->Select(window(), DpiId::kStages, 5));
  ASSERT_TRUE(Idle());
  ASSERT_EQ(Stored(u"dpi_index"), u"5");
  const int before = Applied(kStagesCmd);
  // Cutting to three stages while stage 5 is active moves the active stage to the last one left,
  // index 2.
  ASSERT_TRUE(user_->SelectData(window(), DpiId::kCount, 3));
  ASSERT_TRUE(WaitWrites(kStagesCmd, before));
  EXPECT_EQ(Stored(u"dpi_count"), u"3");
  EXPECT_EQ(Stored(u"dpi_index"), u"2");
  EXPECT_EQ(stages().GetItemCount(), 3);
  EXPECT_EQ(stages().GetSelectItem(), 2);
  EXPECT_EQ(stages().GetDPIValue(2), 1600);
  EXPECT_EQ(slider().GetProgress(), 32);
  const MouseState s = emulator_->State(0);
  EXPECT_EQ(s.dpi_count, 3);
  EXPECT_EQ(s.dpi_index, 2);
  // Index 2, count 3.
  EXPECT_EQ(Last(kStagesCmd)[5], 0x23);

  // More stages again: the active one stays.
  const int again = Applied(kStagesCmd);
  // Adding stages back leaves index 2 active, since it is still inside the range; the report
  // carries index 2 and count 5.
  ASSERT_TRUE(user_->SelectData(window(), DpiId::kCount, 5));
  ASSERT_TRUE(WaitWrites(kStagesCmd, again));
  EXPECT_EQ(Stored(u"dpi_index"), u"2");
  EXPECT_EQ(stages().GetItemCount(), 5);
  EXPECT_EQ(Last(kStagesCmd)[5], 0x25);
}

// Rows run in order on one session, so each "unchanged" check compares against the previous row's
// result.
TEST_F(DpiPageTest, ResponseTimeIsClampedAndSentOnce) {
  Start();
  struct Row {
    const char16_t* typed;
    bool enter;  // Enter instead of leaving the field
    const char16_t* shown;
  } rows[] = {{u"25", false, u"20"}, {u"2", false, u"4"},  {u"12", true, u"12"},
              {u"999", true, u"20"}, {u"x", false, u"4"},  {u"7", false, u"7"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(ToUtf8(row.typed));
    const std::u16string old = Stored(u"button_respondtime");
    const int before = Applied(kPowerCmd);
    if (row.enter) {
      ASSERT_TRUE(user_->Focus(window(), DpiId::kResponse));
      ASSERT_TRUE(user_->SetText(window(), DpiId::kResponse, row.typed));
      ASSERT_TRUE(user_->PressEnter(window(), DpiId::kResponse));
    } else {
      ASSERT_TRUE(user_->TypeAndLeave(window(), DpiId::kResponse, row.typed));
    }
    EXPECT_EQ(Title(DpiId::kResponse), row.shown);
    EXPECT_EQ(Stored(u"button_respondtime"), row.shown);
    // A value equal to the stored one sends no report; for example "x" after "999" changes 20 to 4
    // and is sent.
    if (old == row.shown) {
      Pump();
      EXPECT_EQ(Applied(kPowerCmd), before) << "an unchanged value is not sent again";
      continue;
    }
    ASSERT_TRUE(WaitWrites(kPowerCmd, before));
    const std::vector<uint8_t> r = Last(kPowerCmd);
    ASSERT_GE(r.size(), 33u);
    // Length 4; the response time is the fourth payload byte (byte 8), the same place ExpectReport
    // checks in the option test.
    EXPECT_EQ(r[4], 0x04);
    EXPECT_EQ(r[8], ParseDecimal(row.shown));
    EXPECT_EQ(emulator_->State(0).button_response, ParseDecimal(row.shown));
  }
}

// Each option control stores its value, sends its report, and the page shows
// the value again after the program starts anew and reads the mouse.
TEST_F(DpiPageTest, EveryOptionReachesTheMouseAndIsShownAfterARestart) {
  Start();
  auto check = [&](int id) { return window().FindControlAs<CCheckButton>(id); };
  // Lift-off 2 mm.
  int before = Applied(kSensorCmd);
  ASSERT_TRUE(user_->Click(window(), DpiId::kLiftOff2mm));
  ASSERT_TRUE(WaitWrites(kSensorCmd, before));
  EXPECT_EQ(Stored(u"liftoff_height"), u"2");
  EXPECT_EQ(emulator_->State(0).liftoff, 2);

  // Sensor options: the boxes share id 134, so they are clicked directly.
  auto boxes = SensorBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  // The initial states are read rather than assumed, so the expectations hold whatever the
  // description checks first.
  const bool first = boxes[0]->GetCheck(), second = boxes[1]->GetCheck(), third = boxes[2]->GetCheck();
  before = Applied(kSensorCmd);
  ASSERT_TRUE(boxes[1]->UserClick());
  user_->RunUntilIdle();
  ASSERT_TRUE(WaitWrites(kSensorCmd, before));
  // Only the clicked second box has its new state in the flag. Example: first checked, second
  // checked before the click, third clear gives 4 + 0 + 0 = 4.
  const int flag = (first ? 4 : 0) + (second ? 0 : 8) + (third ? 16 : 0);
  EXPECT_EQ(Stored(u"sensor_flag"), ToU16(flag));
  // ExpectReport also requires every payload byte after these three to be zero.
  ExpectReport(Last(kSensorCmd), kSensorCmd, 5, {2, static_cast<uint8_t>(second ? 0 : 1), static_cast<uint8_t>(first ? 1 : 0)});

  // Sleep after 10 minutes, wake on movement off, lights off while moving on.
  before = Applied(kPowerCmd);
  // 60 is the item data of the entry, and the stored value and the report's first power byte use
  // it as it stands.
  ASSERT_TRUE(user_->SelectData(window(), DpiId::kSleep, 60));
  ASSERT_TRUE(WaitWrites(kPowerCmd, before));
  EXPECT_EQ(Stored(u"sleep_light"), u"60");
  // Box 143 is read before the click; the stored value and the report carry the state after the
  // click, the inverse of the one read.
  const bool wake = check(143)->GetCheck();
  before = Applied(kPowerCmd);
  ASSERT_TRUE(user_->Click(window(), DpiId::kWakeByMove));
  ASSERT_TRUE(WaitWrites(kPowerCmd, before));
  EXPECT_EQ(Stored(u"move_wakeup"), wake ? u"0" : u"1");
  const bool lights = check(144)->GetCheck();
  before = Applied(kPowerCmd);
  ASSERT_TRUE(user_->Click(window(), DpiId::kLightOffMoving));
  ASSERT_TRUE(WaitWrites(kPowerCmd, before));
  EXPECT_EQ(Stored(u"move_closelight"), lights ? u"0" : u"1");
  const int response = static_cast<int>(ParseDecimal(Stored(u"button_respondtime")));
  // A single power report carries all four values, so the last one written after the third click
  // holds sleep, wake, lights and response together.
  ExpectReport(Last(kPowerCmd), kPowerCmd, 4,
               {60, static_cast<uint8_t>(wake ? 0 : 1), static_cast<uint8_t>(lights ? 0 : 1),
                static_cast<uint8_t>(response)});

  // 500 Hz.
  before = Applied(kRateCmd);
  // Selection index 2 is stored as code 2 under both the wired and the wireless rate keys.
  ASSERT_TRUE(user_->Select(window(), DpiId::kRate, 2));
  ASSERT_TRUE(WaitWrites(kRateCmd, before));
  EXPECT_EQ(Stored(u"report_rate"), u"2");
  EXPECT_EQ(Stored(u"report_rate_wireless"), u"2");
  ExpectReport(Last(kRateCmd), kRateCmd, 1, {2});

  // A typed stage value goes to the mouse by itself: there is no apply button.
  before = Applied(kStagesCmd);
  ASSERT_TRUE(user_->EditDpiStage(window(), DpiId::kStages, 0, u"750"));
  ASSERT_TRUE(WaitWrites(kStagesCmd, before));
  // Control 118 must not exist on the page.
  EXPECT_EQ(window().FindControl(118), nullptr);
  EXPECT_EQ(DecodeDpi(0x11, RawStages()[0]), 750);

  // After the restart every value below comes from the new session reading the mouse and the
  // store.
  Restart();
  EXPECT_TRUE(window().FindControlAs<CRadioButton>(DpiId::kLiftOff2mm)->GetCheck());
  EXPECT_FALSE(window().FindControlAs<CRadioButton>(DpiId::kLiftOff1mm)->GetCheck());
  boxes = SensorBoxes();
  EXPECT_EQ(boxes[0]->GetCheck(), first);
  // The second box shows its toggled state; the third box is not checked after the restart.
  EXPECT_EQ(boxes[1]->GetCheck(), !second);
  EXPECT_EQ(check(143)->GetCheck(), !wake);
  EXPECT_EQ(check(144)->GetCheck(), !lights);
  auto* sleep = window().FindControlAs<MComboBox>(DpiId::kSleep);
  EXPECT_EQ(sleep->GetItemData(sleep->GetCurSel()), 60);
  EXPECT_EQ(window().FindControlAs<ReportRateSelector>(DpiId::kRate)->GetSelectItemValue(), 2);
  EXPECT_EQ(stages().GetDPIValue(0), 750);
  EXPECT_EQ(Title(DpiId::kResponse), ToU16(response));
}

// The saving indicator stands beside the page, never over it: a change made
// while it shows is taken, and it goes 2 s after the last change.
TEST_F(DpiPageTest, SavingShowsBesideThePageAndTheNextChangeIsTaken) {
  Start();
  int before = Applied(kRateCmd);
  ASSERT_TRUE(user_->Select(window(), DpiId::kRate, 0));  // 125 Hz
  ASSERT_TRUE(WaitWrites(kRateCmd, before));
  ASSERT_TRUE(window().saving_shown());
  const Rect indicator = window().FindControl(FrameId::kSaving)->GetRect();
  const Rect page = window().frame().PageOfTab(MainFrame::kTabDpi)->GetRect();
  // The indicator must lie wholly left of the page or wholly below it.
  EXPECT_TRUE(indicator.right <= page.left || indicator.top >= page.bottom) << "the indicator covers the page";

  // The fake loop's clock moves only here, so the times are exact: first change at 0 s, second at
  // 1.5 s.
  backend_->loop().AdvanceMs(1500);
  ASSERT_TRUE(window().saving_shown());
  before = Applied(kRateCmd);
  ASSERT_TRUE(user_->Select(window(), DpiId::kRate, 2));  // 500 Hz, while it shows
  ASSERT_TRUE(WaitWrites(kRateCmd, before));
  EXPECT_EQ(Stored(u"report_rate"), u"2");
  ExpectReport(Last(kRateCmd), kRateCmd, 1, {2});

  // The second change was at 1.5 s, so the indicator is due to go at 3.5 s; it is still shown at
  // 3.4 s and gone at 3.55 s.
  backend_->loop().AdvanceMs(1900);
  EXPECT_TRUE(window().saving_shown());  // 3.4 s after the first change
  backend_->loop().AdvanceMs(150);
  EXPECT_FALSE(window().saving_shown());  // 2 s after the second
}

TEST_F(DpiPageTest, RestoreStagesAsksFirstThenWritesTheDescriptionsStages) {
  Start();
  ASSERT_TRUE(user_->EditDpiStage(window(), DpiId::kStages, 0, u"750"));
  ASSERT_TRUE(Idle());
  ASSERT_EQ(Stored(u"dpi_group0_value"), u"750");

  // The worker's task count shows that answering No queued no work at all.
  const uint64_t ran = window().counters().tasks_run.load();
  backend_->AnswerMessageBox(Answer::kNo);
  ASSERT_TRUE(user_->Click(window(), DpiId::kStagesReset));
  Pump();
  EXPECT_EQ(window().counters().tasks_run.load(), ran);
  EXPECT_EQ(Stored(u"dpi_group0_value"), u"750");

  const int stages_before = Applied(kStagesCmd), colours_before = Applied(kColoursCmd);
  backend_->AnswerMessageBox(Answer::kYes);
  ASSERT_TRUE(user_->Click(window(), DpiId::kStagesReset));
  // Waits on the colour report, which lands after the stages report; exactly one stages write
  // comes with it.
  ASSERT_TRUE(WaitWrites(kColoursCmd, colours_before));
  EXPECT_EQ(Applied(kStagesCmd), stages_before + 1);
  // Every answer queued for a message box was used, so the restore asked exactly once.
  EXPECT_TRUE(backend_->Unanswered().empty());
  // data/device/rodent_pro_wireless.xml: stage 2 of 6 active, 400 .. 12000 DPI.
  const int dpi[] = {400, 800, 1600, 3200, 6400, 12000};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(stages().GetDPIValue(k), dpi[k]) << k;
    EXPECT_EQ(DecodeDpi(0x11, RawStages()[static_cast<size_t>(k)]), dpi[k]) << k;
  }
  EXPECT_EQ(Stored(u"dpi_index"), u"1");
  // Index 1, count 6.
  EXPECT_EQ(Last(kStagesCmd)[5], 0x16);
  EXPECT_EQ(stages().GetSelectItem(), 1);
  // #FF0000, #0000FF: red, then blue.
  ExpectReport(Last(kColoursCmd), kColoursCmd, 0x12,
               {0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF});
}

TEST_F(DpiPageTest, StageColourComesFromThePaletteAndCancelChangesNothing) {
  Start();
  const std::u16string old_rgb = Stored(u"dpi_group1_rgb");
  const ColorRef old_colour = stages().GetDPIColorValue(1);
  int before = Applied(kColoursCmd);
  // The dialog is answered by its close button, so no colour may be written or stored.
  backend_->AnswerModal(MousePaletteDlg::kTitle, [&](MDialog& d) { user_->Click(d, MousePaletteDlg::kClose); });
  ASSERT_TRUE(user_->ClickDpiColor(window(), DpiId::kStages, 1));
  Pump();
  EXPECT_EQ(Applied(kColoursCmd), before);
  EXPECT_EQ(Stored(u"dpi_group1_rgb"), old_rgb);
  EXPECT_EQ(stages().GetDPIColorValue(1), old_colour);

  ColorRef shown_at_start = 0;
  backend_->AnswerModal(MousePaletteDlg::kTitle, [&](MDialog& d) {
    // Captures the colour the dialog opened with, before its fields are changed.
    shown_at_start = dynamic_cast<MousePaletteDlg&>(d).color();
    user_->SetText(d, MousePaletteDlg::kRed, u"1");
    user_->SetText(d, MousePaletteDlg::kGreen, u"2");
    user_->SetText(d, MousePaletteDlg::kBlue, u"3");
    user_->Click(d, MousePaletteDlg::kOk);
  });
  ASSERT_TRUE(user_->ClickDpiColor(window(), DpiId::kStages, 1));
  ASSERT_TRUE(WaitWrites(kColoursCmd, before));
  EXPECT_EQ(shown_at_start, old_colour) << "the window opens with the stage's colour";
  // Red sits in the low byte: red 1, green 2, blue 3 give 0x030201, stored as the decimal 197121
  // (3 * 65536 + 2 * 256 + 1).
  EXPECT_EQ(stages().GetDPIColorValue(1), 0x030201u);
  EXPECT_EQ(Stored(u"dpi_group1_rgb"), u"197121");
  const std::vector<uint8_t> r = Last(kColoursCmd);
  ASSERT_GE(r.size(), 33u);
  EXPECT_EQ(r[4], 0x12);
  // Stage 1's colour occupies payload bytes 8 to 10, after stage 0's three bytes at 5 to 7.
  EXPECT_EQ(r[8], 1);
  EXPECT_EQ(r[9], 2);
  EXPECT_EQ(r[10], 3);
  EXPECT_EQ(r[32], WireChecksum(r));
  EXPECT_EQ(emulator_->State(0).stage_colours[1], (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(DpiPageTest, RestoreRateWritesTheDescriptionsRate) {
  Start();
  int before = Applied(kRateCmd);
  // Index 0 is stored as code 8, so the reset below has to change it.
  ASSERT_TRUE(user_->Select(window(), DpiId::kRate, 0));
  ASSERT_TRUE(WaitWrites(kRateCmd, before));
  ASSERT_EQ(Stored(u"report_rate"), u"8");
  before = Applied(kRateCmd);
  ASSERT_TRUE(user_->Click(window(), DpiId::kRateReset));
  ASSERT_TRUE(WaitWrites(kRateCmd, before));
  // The description's default: code 1, 1000 Hz.
  EXPECT_EQ(Stored(u"report_rate"), u"1");
  EXPECT_EQ(Stored(u"report_rate_wireless"), u"1");
  EXPECT_EQ(window().FindControlAs<ReportRateSelector>(DpiId::kRate)->GetSelectItemValue(), 1);
  ExpectReport(Last(kRateCmd), kRateCmd, 1, {1});
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(DpiPageTest, HelpButtonsShowTheirTexts) {
  Start();
  struct Row {
    int id;
    std::u16string text;
  } rows[] = {
      {114, LanText(text::kStagesHelp)},
      {123, LanText(text::kRateHelp)},
      {128, LanText(text::kLiftOffHelp)},
      {133, LanText(TextId{503}) + u"\n" + LanText(TextId{505}) + u"\n" + LanText(TextId{506}) + u"\n" +
                LanText(TextId{509}) + u"\n\n" + LanText(TextId{507}) + u"\n" + LanText(TextId{508}) + u"\n\n" +
                LanText(TextId{511}) + u"\n" + LanText(TextId{512})},
  };
  // Each text is checked to be non-empty first, so two empty strings cannot count as a match.
  for (const Row& row : rows) {
    auto* help = window().FindControlAs<CHelpButton>(row.id);
    ASSERT_NE(help, nullptr) << row.id;
    EXPECT_FALSE(row.text.empty()) << row.id;
    EXPECT_EQ(help->HelpText(), row.text) << row.id;
  }
  // Both restore buttons carry an image.
  for (int id : {115, 124}) EXPECT_FALSE(window().FindControlAs<CImageButton>(id)->GetImage().empty()) << id;
}

// The description's switches hide the lift-off, sensor and response options;
// the sections below move up.
TEST_F(DpiPageTest, LayoutFollowsTheDescriptionsSwitches) {
  // A program folder of our own, whose description can be changed.
  const fs::path program = root_ + "program/";
  // A private copy of the program folder, so editing the description leaves the shared one
  // untouched.
  fs::create_directories(program);
  for (const char* part : {"config.xml", "device", "language", "skins"}) {
    fs::copy(fs::path(ProgramFolder()) / part, program / part, fs::copy_options::recursive);
  }
  const fs::path description = program / "device/rodent_pro_wireless.xml";
  std::stringstream text;
  text << std::ifstream(description).rdbuf();
  const std::string all_on = R"(show_lod="1" show_sensor="1" show_respondtime="1")";
  const std::string original = text.str();
  // The replace below needs this exact text; without it find would return npos.
  ASSERT_NE(original.find(all_on), std::string::npos);
  // Read when each session builds its options, so every Start in the loop uses the copied folder.
  adjust_options_ = [&](ShellOptions& o) { o.program_folder = program.string(); };

  struct Row {
    const char* switches;
    bool lod, sensor, response;
  } rows[] = {
      {R"(show_lod="1" show_sensor="1" show_respondtime="1")", true, true, true},
      {R"(show_lod="0" show_sensor="1" show_respondtime="0")", false, true, false},
      {R"(show_lod="0" show_sensor="0" show_respondtime="1")", false, false, true},
  };
  int sensor_left_with_lod = 0, power_top_with_all = 0;
  // The all-on row must come first: it records the positions the later rows are compared with.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.switches);
    std::string changed = original;
    changed.replace(changed.find(all_on), all_on.size(), row.switches);
    // Written before Start so that the new session reads the changed description.
    std::ofstream(description, std::ios::trunc) << changed;
    Start();
    auto shown = [&](int id) { return window().FindControl(id)->IsVisible(); };
    for (int id : {126, 128, 129, 130}) EXPECT_EQ(shown(id), row.lod) << id;
    for (int id : {127, 133, 134}) EXPECT_EQ(shown(id), row.sensor) << id;
    for (int id : {138, 139}) EXPECT_EQ(shown(id), row.response) << id;
    for (int id : {121, 114, 115, 116, 117, 120, 122, 123, 124, 125, 131, 143, 144, 145, 149}) {
      EXPECT_TRUE(shown(id)) << id;
    }
    const int sensor_left = window().FindControl(DpiId::kSensorHeading)->GetRect().left;
    const int power_top = window().FindControl(DpiId::kPowerHeading)->GetRect().top;
    if (row.lod) {
      sensor_left_with_lod = sensor_left;
      power_top_with_all = power_top;
    } else if (row.sensor) {
      EXPECT_LT(sensor_left, sensor_left_with_lod) << "the sensor section moves left";
      EXPECT_EQ(power_top, power_top_with_all);
    } else {
      EXPECT_LT(power_top, power_top_with_all) << "the row of lift-off and sensor is gone";
    }
    // The sleep list moves left when the response field is hidden.
    const int sleep_left = window().FindControl(DpiId::kSleep)->GetRect().left;
    // The sleep list counts as moved left when it starts less than 100 pixels right of the
    // response field's left edge, and that must hold exactly when the response field is hidden.
    EXPECT_EQ(sleep_left < window().FindControl(DpiId::kResponse)->GetRect().left + 100, !row.response);
    // Closes this layout's session so the next row starts on its own description.
    session_.reset();
    db_.Close();
  }
}

// The pointer settings button starts the desktop's mouse panel, detached; with
// none to start, a message says where to find the settings.
TEST_F(DpiPageTest, PointerSettingsOpenTheDesktopsMousePanel) {
  Start();
  const fs::path bin = root_ + "bin/";
  fs::create_directories(bin);
  const fs::path log = root_ + "started.txt";
  // Writes an executable file into bin; PATH is set to bin alone, so only these files can be
  // found.
  auto program = [&](const char* name, const std::string& body) {
    const fs::path p = bin / name;
    std::ofstream(p) << body;
    chmod(p.c_str(), 0755);
  };
  auto recorder = [&](const char* name) {
    // Each recorder adds one line to the log: its own name, then its arguments.
    program(name, "#!/bin/sh\necho \"" + std::string(name) + " $*\" >> '" + log.string() + "'\n");
  };
  struct Row {
    const char* desktop;
    std::vector<const char*> present;
    std::string started;  // empty: a message box
  } rows[] = {
      {"GNOME", {"gnome-control-center", "systemsettings"}, "gnome-control-center mouse"},
      {"KDE", {"gnome-control-center", "systemsettings"}, "systemsettings kcm_mouse"},
      {"ubuntu:GNOME", {"systemsettings", "gnome-control-center"}, "gnome-control-center mouse"},
      {"KDE", {"kcmshell5"}, "kcmshell5 mouse"},
      {"", {"systemsettings"}, "systemsettings kcm_mouse"},
      {"GNOME", {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.desktop);
    // Each row starts with an empty bin and no log, so a line can only come from this row's click.
    fs::remove_all(bin);
    fs::create_directories(bin);
    fs::remove(log);
    for (const char* name : row.present) recorder(name);
    // Both variables are restored at the end of each iteration, when the EnvVar objects go out of
    // scope.
    EnvVar path("PATH", bin.string());
    EnvVar desktop("XDG_CURRENT_DESKTOP", row.desktop);
    std::u16string body;
    if (row.started.empty()) {
      // Registered before the click, since the message box is modal and must be answered for the
      // click to return.
      backend_->AnswerModal(u"MessageBox", [&](MDialog& box) {
        body = box.FindControlAs<MControlFont>(MessageBoxId::kBody)->GetTitle();
        box.EndModal(1);
      });
    }
    ASSERT_TRUE(user_->Click(window(), DpiId::kPointerSettings));
    if (row.started.empty()) {
      EXPECT_EQ(body, LanText(text::kPointerSettingsNone));
      continue;
    }
    std::string line;
    // The panel runs detached, so the test waits until the log has a first line.
    ASSERT_TRUE(WaitFor([&] {
      std::ifstream in(log);
      return static_cast<bool>(std::getline(in, line));
    }));
    EXPECT_EQ(line, row.started);
  }
  // A program that cannot be started is named in the message.
  fs::remove_all(bin);
  fs::create_directories(bin);
  // The file is executable, but its interpreter line names no existing program, so starting it
  // fails.
  program("gnome-control-center", "#!/nonexistent/interpreter\n");
  EnvVar path("PATH", bin.string());
  EnvVar desktop("XDG_CURRENT_DESKTOP", "GNOME");
  std::u16string body;
  backend_->AnswerModal(u"MessageBox", [&](MDialog& box) {
    body = box.FindControlAs<MControlFont>(MessageBoxId::kBody)->GetTitle();
    box.EndModal(1);
  });
  ASSERT_TRUE(user_->Click(window(), DpiId::kPointerSettings));
  // rfind at position 0 returning 0 means the message begins with the failure text; the next line
  // checks that the program's name appears in it.
  EXPECT_EQ(body.rfind(LanText(text::kPointerSettingsFailed), 0), 0u) << ToUtf8(body);
  EXPECT_NE(body.find(u"gnome-control-center"), std::u16string::npos);
  EXPECT_TRUE(backend_->Unanswered().empty());
}

}  // namespace
}  // namespace rodent::test
