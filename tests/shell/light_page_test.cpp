// The lighting page in the running window against the emulated wireless mouse:
// each control stores the current profile's light row and the report that
// reaches the mouse is checked byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/texts.h"
#include "device/device_worker.h"
#include "pages/home_page.h"
#include "pages/light_page.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"
#include "store/light_defaults.h"
#include "store/settings_db.h"
#include "support/wire_report.h"

namespace rodent::test {
namespace {

constexpr uint8_t kLightingMode = 0x05;
constexpr uint8_t kSelectLighting = 0x0E;

// Red, green, blue of Windows colour values, one after another.
std::vector<uint8_t> Rgb(std::initializer_list<int> colours) {
  std::vector<uint8_t> out;
  for (int c : colours) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
  }
  return out;
}
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<uint8_t> kDefaultSlots =
    Rgb({0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF});

class LightPageTest : public ShellFixture {
 protected:
  // Starts with the default mice and opens the wireless model's lighting tab.
  void Open() {
    StartWith(DefaultMice);
    ASSERT_EQ(window().current_type(), 1);
    auto devices = list().GetDevices();
    int index = -1;
    for (size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].type == 1) index = static_cast<int>(i);
    }
    ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, index));
    // The queue is empty for a moment between the start-up scan and the read
    // it queues: wait for the read itself.
    ASSERT_TRUE(WaitFor([&] { return window().WasRead(1) && window().tasks().Empty(); }));
    ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 4));  // the lighting tab
    Pump();
    ASSERT_TRUE(window().FindControl(LightId::kMode)->IsShown());
    ASSERT_TRUE(db_.OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
    profile_ = window().current_profile();
    emulator_->ClearWrites(0, Link::kReceiver);
  }

  // The reports with `command` the mouse got since the last call, once the
  // queue is empty.
  std::vector<std::vector<uint8_t>> Sent(uint8_t command) {
    EXPECT_TRUE(WaitFor([&] { return window().tasks().Empty(); }));
    Pump();
    std::vector<std::vector<uint8_t>> out;
    for (const WrittenReport& r : emulator_->Writes(0, Link::kReceiver)) {
      if (r.data.size() >= 33 && r.data[1] == command) out.emplace_back(r.data.begin(), r.data.begin() + 33);
    }
    emulator_->ClearWrites(0, Link::kReceiver);
    return out;
  }
  std::optional<std::vector<uint8_t>> LastLightReport() {
    const auto sent = Sent(kLightingMode);
    if (sent.empty()) return std::nullopt;
    return sent.back();
  }
  LightSetting Row(int mode) {
    LightSetting row;
    EXPECT_TRUE(db_.GetLight(profile_, mode, row)) << mode;
    return row;
  }
  bool Shown(ControlId id) { return window().FindControl(id)->IsShown(); }
  std::u16string Fields() { return Title(LightId::kRed) + u"," + Title(IdAt(LightId::kRed, 1)) + u"," + Title(IdAt(LightId::kRed, 2)); }
  MComboBox& Modes() { return *window().FindControlAs<MComboBox>(LightId::kMode); }
  bool ChooseMode(int mode) { return user_->SelectData(window(), LightId::kMode, mode); }

  SettingsDb db_;  // a second connection, as rodentctl would have
  int profile_ = 0;
};

TEST_F(LightPageTest, ListShowsTheModelsModesWithTheMousesModeActive) {
  Open();
  std::vector<std::u16string> texts;
  std::vector<int64_t> data;
  for (const auto& item : Modes().GetItems()) {
    texts.push_back(item.text);
    data.push_back(item.data);
  }
  std::vector<std::u16string> expected;
  for (int t = 280; t <= 285; ++t) expected.push_back(LanText(TextId{t}));
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(data, (std::vector<int64_t>{1, 2, 3, 4, 5, 0}));
  // The mouse started in mode 4; its first read made it the profile's mode.
  EXPECT_EQ(Modes().GetCurData(), 4);
  EXPECT_EQ(db_.GetActiveLightMode(profile_), 4);
  EXPECT_EQ(window().worker().current_light_mode(), 4);
  // Another language renames the modes and the value texts at once.
  window().ChangeLanguage(2052);
  Pump();
  ASSERT_NE(LanText(TextId{280}), expected[0]);
  EXPECT_EQ(Modes().GetItemText(0), LanText(TextId{280}));
  EXPECT_EQ(Modes().GetItemText(5), LanText(TextId{285}));
  EXPECT_EQ(Title(LightId::kBrightnessValue), LanText(TextId{278}) + u": 4");
  EXPECT_EQ(Title(LightId::kSpeedValue), LanText(TextId{279}) + u": 2");
  EXPECT_EQ(Modes().GetCurData(), 4);
}

TEST_F(LightPageTest, ChoosingAModeShowsItsGroupsAndSendsIt) {
  Open();
  struct Case {
    int mode;
    bool brightness, speed, chooser, slots;
    std::vector<uint8_t> report;
  } cases[] = {
      {1, true, true, false, false, WireReport(0x05, 0x03, {1, 0x42})},
      {2, true, true, true, true, WireReport(0x05, 0x18, Cat({2, 0x42, 0x07}, kDefaultSlots))},
      {3, true, false, true, false, WireReport(0x05, 0x05, Cat({3, 0x42}, Rgb({0x0000FF})))},
      {4, true, true, false, false, WireReport(0x05, 0x02, {4, 0x42})},
      {5, true, true, false, false, WireReport(0x05, 0x02, {5, 0x42})},
      {0, false, false, false, false, WireReport(0x05, 0x02, {0, 0x42})},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ChooseMode(c.mode)) << c.mode;
    EXPECT_EQ(LastLightReport(), c.report) << c.mode;
    EXPECT_EQ(emulator_->State(0).light_mode, c.mode);
    EXPECT_EQ(db_.GetActiveLightMode(profile_), c.mode);
    // The model's description asks for the saving indicator.
    EXPECT_TRUE(window().saving_shown());
    for (int id : {Id(LightId::kBrightnessLabel), Id(LightId::kBrightness), Id(LightId::kBrightnessValue)}) EXPECT_EQ(Shown(id), c.brightness) << c.mode << "/" << id;
    for (int id : {Id(LightId::kSpeedLabel), Id(LightId::kSpeed), Id(LightId::kSpeedValue)}) EXPECT_EQ(Shown(id), c.speed) << c.mode << "/" << id;
    for (int id : {Id(LightId::kPresetsLabel), Id(LightId::kPresetFirst), Id(IdAt(LightId::kPresetFirst, 7)), Id(LightId::kPalette), Id(LightId::kPreview), Id(LightId::kRed), Id(IdAt(LightId::kRed, 2))}) EXPECT_EQ(Shown(id), c.chooser) << c.mode << "/" << id;
    for (int id : {Id(LightId::kSlotsLabel), Id(LightId::kSlotFirst), Id(IdAt(LightId::kSlotFirst, 6))}) EXPECT_EQ(Shown(id), c.slots) << c.mode << "/" << id;
  }
  // The groups shown stack without gaps: mode 3's colour chooser sits where
  // mode 2 has its speed slider.
  ASSERT_TRUE(ChooseMode(2));
  const int speed_top = window().FindControl(LightId::kSpeed)->GetRect().top;
  ASSERT_TRUE(ChooseMode(3));
  EXPECT_EQ(window().FindControl(LightId::kPresetFirst)->GetRect().top, speed_top);
}

TEST_F(LightPageTest, SlidersShowTheirValueWhileDraggingAndStoreOnRelease) {
  Open();
  ASSERT_TRUE(ChooseMode(1));
  Sent(kLightingMode);
  struct Case {
    int slider;
    std::vector<int> positions;
    std::u16string text;  // after the drag
    int brightness, speed;  // stored after the release
  } cases[] = {
      {204, {3, 2}, LanText(TextId{278}) + u": 2", 2, 2},
      {204, {0}, LanText(TextId{278}) + u": 0", 0, 2},
      {204, {4}, LanText(TextId{278}) + u": 4", 4, 2},
      {207, {4, 3}, LanText(TextId{279}) + u": 3", 4, 3},
      {207, {0}, LanText(TextId{279}) + u": 0", 4, 0},
  };
  for (const Case& c : cases) {
    auto* slider = window().FindControlAs<LightSlider>(c.slider);
    const LightSetting before = Row(1);
    for (int p : c.positions) ASSERT_TRUE(slider->UserDragTo(p));
    Pump();
    EXPECT_EQ(Title(c.slider + 1), c.text);
    // Nothing is stored or sent while dragging.
    EXPECT_EQ(Row(1), before);
    EXPECT_TRUE(Sent(kLightingMode).empty());
    ASSERT_TRUE(slider->UserRelease());
    Pump();
    EXPECT_EQ(Title(c.slider + 1), c.text);
    EXPECT_EQ(Row(1).brightness, c.brightness);
    EXPECT_EQ(Row(1).speed, c.speed);
    EXPECT_EQ(LastLightReport(), WireReport(0x05, 0x03, {1, static_cast<uint8_t>(c.brightness << 4 | c.speed)}));
  }
}

TEST_F(LightPageTest, PresetGoesToTheCheckedSlot) {
  Open();
  ASSERT_TRUE(ChooseMode(2));
  Sent(kLightingMode);
  ASSERT_TRUE(user_->Click(window(), IdAt(LightId::kSlotFirst, 3)));  // the fourth slot
  ASSERT_TRUE(user_->Click(window(), IdAt(LightId::kPresetFirst, 2)));  // preset 0xFF0C00
  EXPECT_EQ(Fields(), u"0,12,255");
  EXPECT_EQ(window().FindControlAs<CArea>(LightId::kPreview)->GetColor(), 0xFF0C00u);
  const LightSetting row = Row(2);
  EXPECT_EQ(row.color_value[3], 0xFF0C00);
  EXPECT_EQ(row.color_value[0], 0x0000FF);  // slot 218 keeps its colour
  EXPECT_EQ(LastLightReport(),
            WireReport(0x05, 0x18,
                   Cat({2, 0x42, 0x07}, Rgb({0x0000FF, 0x00FF00, 0xFF0000, 0xFF0C00, 0x00FFFF, 0xFF00FF, 0xFFFFFF}))));
  // Reopened, the slots show the stored colours again.
  ASSERT_TRUE(ChooseMode(1));
  ASSERT_TRUE(ChooseMode(2));
  EXPECT_EQ(window().FindControlAs<CColorButton>(IdAt(LightId::kSlotFirst, 3))->GetColor(), 0xFF0C00u);
  EXPECT_TRUE(window().FindControlAs<CColorButton>(LightId::kSlotFirst)->GetCheck());
}

TEST_F(LightPageTest, ColourFieldsAreClampedAndApplied) {
  Open();
  ASSERT_TRUE(ChooseMode(3));
  Sent(kLightingMode);
  EXPECT_EQ(Fields(), u"255,0,0");  // the stored colour 0x0000FF
  struct Case {
    int field;
    std::u16string typed;
    std::u16string fields;
    int colour;
  } cases[] = {
      {232, u"300", u"255,255,0", 0x00FFFF},
      {232, u"-1", u"255,0,0", 0x0000FF},
      {233, u"128", u"255,0,128", 0x8000FF},
      {231, u"7", u"7,0,128", 0x800007},
      {231, u"0", u"0,0,128", 0x800000},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(user_->SetText(window(), c.field, c.typed));
    EXPECT_EQ(Fields(), c.fields) << c.field;
    EXPECT_EQ(Row(3).color_value[0], c.colour) << c.field;
    EXPECT_EQ(LastLightReport(), WireReport(0x05, 0x05, Cat({3, 0x42}, Rgb({c.colour})))) << c.field;
  }
}

TEST_F(LightPageTest, PaletteFollowsWhileDraggingAndAppliesOnRelease) {
  Open();
  ASSERT_TRUE(ChooseMode(3));
  ASSERT_TRUE(user_->Click(window(), IdAt(LightId::kPresetFirst, 7)));  // white preset, checked
  Sent(kLightingMode);
  auto* palette = window().FindControlAs<MPalette>(LightId::kPalette);
  ASSERT_TRUE(palette->UserPick(0x102030));
  Pump();
  EXPECT_EQ(Fields(), u"48,32,16");
  EXPECT_FALSE(window().FindControlAs<CColorButton>(IdAt(LightId::kPresetFirst, 7))->GetCheck());
  EXPECT_TRUE(Sent(kLightingMode).empty());
  EXPECT_EQ(Row(3).color_value[0], 0xFFFFFF);
  ASSERT_TRUE(palette->UserRelease());
  Pump();
  EXPECT_EQ(Row(3).color_value[0], 0x102030);
  EXPECT_EQ(LastLightReport(), WireReport(0x05, 0x05, Cat({3, 0x42}, Rgb({0x102030}))));
}

TEST_F(LightPageTest, ReopeningShowsWhatWasSet) {
  Open();
  ASSERT_TRUE(ChooseMode(3));
  ASSERT_TRUE(user_->DragSlider(window(), LightId::kBrightness, {1}));
  ASSERT_TRUE(user_->Click(window(), IdAt(LightId::kPresetFirst, 4)));  // preset 0x06FF00
  // Then mode 2 with other values, so that every control shows something else.
  ASSERT_TRUE(ChooseMode(2));
  ASSERT_TRUE(user_->DragSlider(window(), LightId::kBrightness, {3}));
  ASSERT_TRUE(user_->Click(window(), IdAt(LightId::kSlotFirst, 1)));  // the second slot
  ASSERT_TRUE(user_->Click(window(), LightId::kPresetFirst));  // preset 0x0000FF
  Sent(kLightingMode);
  // Away to another model and back: the page is refilled from the file, with
  // the mode the mouse reports.
  auto devices = list().GetDevices();
  for (int type : {2, 1}) {
    ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 0));
    for (size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].type == type) {
        ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, static_cast<int>(i)));
      }
    }
    ASSERT_TRUE(WaitFor([&] { return window().current_type() == type && window().tasks().Empty(); }));
  }
  ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 4));
  Pump();
  EXPECT_EQ(Modes().GetCurData(), 2);
  EXPECT_EQ(window().FindControlAs<LightSlider>(LightId::kBrightness)->GetProgress(), 3);
  EXPECT_EQ(window().FindControlAs<CColorButton>(IdAt(LightId::kSlotFirst, 1))->GetColor(), 0x0000FFu);
  EXPECT_TRUE(window().FindControlAs<CColorButton>(LightId::kSlotFirst)->GetCheck());
  EXPECT_EQ(Fields(), u"255,0,0");  // slot 218's colour
  // Mode 3 kept its own values.
  ASSERT_TRUE(ChooseMode(3));
  EXPECT_EQ(window().FindControlAs<LightSlider>(LightId::kBrightness)->GetProgress(), 1);
  EXPECT_EQ(Title(LightId::kBrightnessValue), LanText(TextId{278}) + u": 1");
  EXPECT_EQ(Fields(), u"0,255,6");
  EXPECT_EQ(window().FindControlAs<CArea>(LightId::kPreview)->GetColor(), 0x06FF00u);
  EXPECT_TRUE(window().FindControlAs<CColorButton>(IdAt(LightId::kPresetFirst, 4))->GetCheck());
  EXPECT_FALSE(window().FindControlAs<CColorButton>(LightId::kPresetFirst)->GetCheck());
  EXPECT_FALSE(Shown(LightId::kSpeed));
}

TEST_F(LightPageTest, ResetClearsEveryProfileAfterConfirmation) {
  Open();
  for (int p = 1; p <= 5; ++p) ASSERT_GE(CreateDefaultLightRows(db_, p, {true, true, true, true, true, true}), 0);
  ASSERT_TRUE(ChooseMode(3));
  ASSERT_TRUE(user_->Click(window(), IdAt(LightId::kPresetFirst, 7)));
  Sent(kLightingMode);

  backend_->AnswerMessageBox(Answer::kNo);
  ASSERT_TRUE(user_->Click(window(), LightId::kReset));
  EXPECT_TRUE(Sent(kSelectLighting).empty());
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(db_.CountLights(p), 6) << p;
  EXPECT_EQ(Row(3).color_value[0], 0xFFFFFF);

  backend_->AnswerMessageBox(Answer::kYes);
  ASSERT_TRUE(user_->Click(window(), LightId::kReset));
  const auto sent = Sent(kSelectLighting);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], WireReport(0x0E, 0x01, {0x01}));
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(db_.CountLights(p), p == profile_ ? 6 : 0) << p;
  EXPECT_EQ(Row(3).color_value[0], 0x0000FF);
  // The mode the mouse reports after the reset is shown (mode 1, brightness 0, speed 1).
  EXPECT_EQ(Modes().GetCurData(), 1);
  EXPECT_EQ(Row(1).brightness, 0);
  EXPECT_EQ(Row(1).speed, 1);
  EXPECT_EQ(Title(LightId::kBrightnessValue), LanText(TextId{278}) + u": 0");
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(LightPageTest, AModelWithoutLightingLeavesNothingToActOn) {
  Open();
  auto devices = list().GetDevices();
  auto pick = [&](int type) {
    ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 0));
    for (size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].type == type) {
        ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, static_cast<int>(i)));
      }
    }
    ASSERT_TRUE(WaitFor([&] { return window().current_type() == type && window().tasks().Empty(); }));
    Pump();
  };
  pick(2);
  // Whether or not its tab is offered, the page keeps nothing of the wireless
  // model: no mode, no control that would send lighting to the cable mouse.
  EXPECT_EQ(Modes().GetCount(), 0);
  EXPECT_FALSE(window().FindControl(LightId::kReset)->IsEnabled());
  for (int id : {Id(LightId::kBrightness), Id(LightId::kSpeed), Id(LightId::kPresetFirst), Id(LightId::kSlotFirst), Id(LightId::kPalette), Id(LightId::kRed)}) EXPECT_FALSE(window().FindControl(id)->IsVisible()) << id;
  // Back to the wireless model, the page is whole again.
  pick(1);
  EXPECT_EQ(Modes().GetCount(), 6);
  EXPECT_TRUE(window().FindControl(LightId::kReset)->IsEnabled());
  EXPECT_TRUE(window().FindControl(LightId::kBrightness)->IsVisible());
}

}  // namespace
}  // namespace rodent::test
