/*
 * Drives the lighting page. Build creates four groups of controls: brightness, speed, colour slots
 * and the single-colour chooser. Each group is laid out from a top of 0, and PlaceGroups stacks
 * the groups that a mode's config_func names below the mode row. Refresh makes sure the current
 * profile has light rows, fills the mode list and picks the active mode; RefreshModePanel then
 * loads that row into the controls and marks it active. Each user change in OnControl edits a copy
 * of the current row, read fresh from the settings database. StoreAndSend writes that copy back,
 * then queues the light-mode write task and the save-wait display.
 */
#include "pages/light_page.h"

#include <algorithm>

#include "common/text.h"
#include "common/texts.h"
#include "device/device_worker.h"
#include "pages/mouse_palette_dlg.h"
#include "store/light_defaults.h"
#include "store/settings_db.h"
#include "ui/message_box.h"

namespace rodent {
namespace {

// Eight fixed colour choices: index i belongs to control kPresetFirst + i, and ShowChooserColour
// compares against these exact values to check a preset.
constexpr ColorRef kPresets[LightPage::kPresetCount] = {0x0000FF, 0xFF00F0, 0xFF0C00, 0xFCFF00,
                                                        0x06FF00, 0x00DEFF, 0x0048FF, 0xFFFFFF};
// Top of the first shown group, below the title and the mode row, which ends at 96.
constexpr int kGroupsTop = 124;
// Vertical space between the lowest control of one shown group and the top of the next.
constexpr int kGroupGap = 16;

// Moves a rectangle down by dy without changing its size; PlaceGroups uses it to turn a
// group-local rectangle into a page position.
Rect Shifted(Rect r, int dy) { return Rect{r.left, r.top + dy, r.right, r.bottom + dy}; }


}  // namespace

// The stored level, 0 to 4, as rodentctl light and the profile files give it
// (no percent: the mouse has five steps, not a hundred).
std::u16string LightPage::BrightnessText(int level) {
  // Out-of-range levels are pinned, so -1 shows as 0 and 7 shows as kLightLevelMax; the words come
  // from LanText on each call, so ApplyTexts can rebuild the text for a new language.
  return LanText(text::kBrightnessValue) + u": " + ToU16(std::clamp(level, 0, kLightLevelMax));
}

// Unlike BrightnessText, the speed is shown as given, without clamping.
std::u16string LightPage::SpeedText(int speed) { return LanText(text::kSpeedValue) + u": " + ToU16(speed); }

void LightPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  AddArea<MText>(LightId::kTitle, Rect{20, 16, 600, 48}, text::kLighting).SetFontSize(20);
  AddArea<MText>(LightId::kModeLabel, Rect{20, 64, 140, 96}, text::kLightMode);
  modes_ = &Add<MComboBox>(LightId::kMode, Rect{150, 64, 450, 96});
  Add<MButton>(LightId::kReset, Rect{470, 64, 610, 96}, text::kLightReset).SetImage(u"img_button.png", 4);

  // Each group is built at its own top of 0 and placed by PlaceGroups.
  auto keep = [](std::vector<MControl*>& group, MControl& c) { group.push_back(&c); };
  // Each keep call adds a control to the group that PlaceGroups shows, hides and moves as one
  // unit; the label and value texts travel with their slider.
  keep(brightness_group_, AddArea<MText>(LightId::kBrightnessLabel, Rect{20, 0, 140, 32}, text::kBrightness));
  // The slider routes every message kind, so OnControl sees both the drag messages and the release
  // click.
  brightness_ = &Add<LightSlider>(LightId::kBrightness, Rect{150, 0, 610, 32}, TextId::kNone, nullptr, Route::kEveryKind);
  // Both sliders run from 0 to kLightLevelMax, the same range BrightnessText clamps to.
  brightness_->SetMaxValue(kLightLevelMax);
  brightness_->SetProgress(kDefaultBrightness);
  keep(brightness_group_, *brightness_);
  brightness_value_ = &AddArea<MText>(LightId::kBrightnessValue, Rect{630, 0, 860, 32});
  keep(brightness_group_, *brightness_value_);

  keep(speed_group_, AddArea<MText>(LightId::kSpeedLabel, Rect{20, 0, 140, 32}, text::kSpeed));
  speed_ = &Add<LightSlider>(LightId::kSpeed, Rect{150, 0, 610, 32}, TextId::kNone, nullptr, Route::kEveryKind);
  speed_->SetMaxValue(kLightLevelMax);
  speed_->SetProgress(kDefaultSpeed);
  keep(speed_group_, *speed_);
  speed_value_ = &AddArea<MText>(LightId::kSpeedValue, Rect{630, 0, 860, 32});
  keep(speed_group_, *speed_value_);

  keep(slots_group_, AddArea<MText>(LightId::kSlotsLabel, Rect{20, 4, 140, 36}, text::kColourSlots));
  // Slots are 40 wide and 48 apart, so slot 6 spans x 438..478; slots_[i] has id kSlotFirst + i.
  for (int i = 0; i < kSlotCount; ++i) {
    // A click only checks the slot; the next colour goes to the checked one.
    auto& c = Add<CColorButton>(IdAt(LightId::kSlotFirst, i), Rect{150 + i * 48, 0, 190 + i * 48, 40}, TextId::kNone,
                                nullptr, Route::kNoAction);
    // Until a mode's row is loaded, the slots show the stored default colours; RefreshModePanel
    // overwrites them.
    c.SetColor(static_cast<ColorRef>(kDefaultLightColours[static_cast<size_t>(i)]));
    c.SetGroup(u"COLORVALUE");
    slots_[static_cast<size_t>(i)] = &c;
    keep(slots_group_, c);
  }

  keep(chooser_group_, AddArea<MText>(LightId::kPresetsLabel, Rect{20, 4, 140, 36}, text::kPresetColours));
  for (int i = 0; i < kPresetCount; ++i) {
    // Presets use the same 48-pixel spacing as the slots, and presets_[i] has id kPresetFirst + i,
    // which OnControl's range check relies on.
    auto& c = Add<CColorButton>(IdAt(LightId::kPresetFirst, i), Rect{150 + i * 48, 0, 190 + i * 48, 40});
    c.SetColor(kPresets[i]);
    c.SetGroup(u"DEFAULTCOLOR");
    presets_[static_cast<size_t>(i)] = &c;
    keep(chooser_group_, c);
  }
  // The palette reaches 256 below the chooser group's top, the lowest of that group, so it sets
  // the group's height in PlaceGroups.
  palette_ = &Add<MPalette>(LightId::kPalette, Rect{150, 56, 410, 256}, TextId::kNone, nullptr, Route::kEveryKind);
  keep(chooser_group_, *palette_);
  preview_ = &AddArea<CArea>(LightId::kPreview, Rect{430, 56, 530, 136});
  keep(chooser_group_, *preview_);
  const char16_t* rgb[] = {u"R", u"G", u"B"};
  // R, G and B rows are 36 apart; field i is fields_[i] with id kRed + i, the order OnControl and
  // ShowColourFields take them in.
  for (int i = 0; i < 3; ++i) {
    auto& label = AddArea<MText>(IdAt(LightId::kRedLabel, i), Rect{430, 150 + i * 36, 455, 178 + i * 36});
    label.SetTitle(rgb[i]);
    keep(chooser_group_, label);
    auto& field = Add<NumberEdit>(IdAt(LightId::kRed, i), Rect{460, 150 + i * 36, 530, 178 + i * 36}, TextId::kNone,
                                  nullptr, Route::kEveryKind);
    field.SetTitle(u"255");
    // Three digits hold 0..255; ClampColourField still bounds the value on each change.
    field.SetLimitText(3);
    fields_[static_cast<size_t>(i)] = &field;
    keep(chooser_group_, field);
  }
  // Rectangles are recorded while still group-local, before the first PlaceGroups moves them;
  // every placement starts from these, so repeated calls never add their shifts together.
  for (auto* group : {&brightness_group_, &speed_group_, &slots_group_, &chooser_group_}) {
    for (MControl* c : *group) local_rects_[c] = c->GetRect();
  }
  // Until a mode is loaded, only brightness and speed are shown.
  PlaceGroups(light_func::kBrightness | light_func::kSpeed);
  brightness_value_->SetTitle(BrightnessText(kDefaultBrightness));
  speed_value_->SetTitle(SpeedText(kDefaultSpeed));
}

void LightPage::ApplyTexts() {
  Page::ApplyTexts();
  // Value texts are rebuilt from the sliders' current positions, since their words depend on the
  // language.
  if (brightness_) brightness_value_->SetTitle(BrightnessText(brightness_->GetProgress()));
  if (speed_) speed_value_->SetTitle(SpeedText(speed_->GetProgress()));
  // The mode names follow the language.
  if (MComboBox* modes = modes_) {
    for (int i = 0; i < modes->GetCount(); ++i) {
      // Item data is the mode number; a mode without LightModeInfo keeps its current text.
      if (const LightModeInfo* info = FindLightMode(static_cast<int>(modes->GetItemData(i)))) {
        modes->SetItemText(i, LanText(TextId{info->text}));
      }
    }
  }
}

void LightPage::PlaceGroups(int config_func) {
  // Remembered as the config_func shown; 0 hides every group.
  shown_func_ = config_func;
  int top = kGroupsTop;
  const std::pair<int, std::vector<MControl*>*> groups[] = {{light_func::kBrightness, &brightness_group_},
                                                           {light_func::kSpeed, &speed_group_},
                                                           {light_func::kColourSlots, &slots_group_},
                                                           {light_func::kSingleColour, &chooser_group_}};
  // Example with brightness and speed only: brightness goes to 124..156 and top becomes 172; speed
  // goes to 172..204 and top becomes 220; the hidden slot and chooser groups leave top unchanged.
  for (const auto& [bit, group] : groups) {
    const bool shown = (config_func & bit) != 0;
    int bottom = top;
    for (MControl* c : *group) {
      c->SetVisible(shown);
      // Hidden controls keep their last position; only shown ones are looked up, and at() throws
      // for a control Build never recorded.
      if (!shown) continue;
      const Rect local = local_rects_.at(c);
      c->SetRect(Shifted(local, top));
      bottom = std::max(bottom, top + local.bottom);
    }
    if (shown) top = bottom + kGroupGap;
  }
}

// --- Refreshes -------------------------------------------------------------------

void LightPage::CreateDefaultLights(int profile) {
  // A negative result is reported as a store failure against the database file.
  if (CreateDefaultLightRows(host_.Db(), profile, host_.Description().light_modes) < 0) {
    host_.StoreFailed(host_.Db().path());
  }
}

// The mode is held by the device object, not by this page, so CurrentRow reads whatever mode was
// last set there.
int LightPage::CurrentMode() const { return host_.Device().current_light_mode(); }

bool LightPage::CurrentRow(LightSetting& row) {
  return host_.Db().GetLight(host_.Device().current_profile(), CurrentMode(), row);
}

void LightPage::Refresh() {
  MComboBox* modes = modes_;
  if (!modes) return;
  const bool lighting = host_.Description().has_lighting;
  // A model without lighting leaves nothing of the previous model to act on.
  if (MControl* reset = host_.Window().FindControl(LightId::kReset)) reset->SetEnabled(lighting);
  if (!lighting) {
    // Empties the mode list and hides all four groups.
    modes->DeleteAllItems();
    PlaceGroups(0);
    return;
  }
  const int profile = host_.Device().current_profile();
  // Rows are created before listing, so a new profile shows its default modes at once.
  CreateDefaultLights(profile);
  std::vector<LightSetting> rows;
  host_.Db().ListLights(profile, rows);
  modes->DeleteAllItems();
  // Each item shows the text id kept in the row's reserved field and carries the mode number as
  // data, which OnModeChosen and SelectData use.
  for (const LightSetting& row : rows) modes->AddItem(LanText(TextId{row.reserved}), row.mode);
  // A status of 1 marks the profile's active row.
  const auto active = std::find_if(rows.begin(), rows.end(), [](const LightSetting& r) { return r.status == 1; });
  // Without an active row (a description without light_1) the first mode is shown.
  if (active != rows.end()) {
    host_.Device().set_current_light_mode(active->mode);
  } else if (!rows.empty()) {
    host_.Device().set_current_light_mode(rows.front().mode);
  }
  // Selects the item whose data is the current mode.
  modes->SelectData(CurrentMode());
  RefreshModePanel();
}

void LightPage::RefreshModePanel() {
  LightSetting row;
  // With no row for the current profile and mode, the panel stays as it was.
  if (!CurrentRow(row)) return;
  // The shown mode is stored as active on every refresh; a failed write is reported, but the
  // controls are still loaded.
  if (!host_.Db().SetActiveLightMode(row.profile, row.mode)) host_.StoreFailed(host_.Db().path());
  const int func = row.config_func;
  // Only the groups named in config_func are loaded; the other controls keep the previous mode's
  // values and are hidden by PlaceGroups below.
  if (func & light_func::kBrightness) {
    brightness_->SetProgress(row.brightness);
    brightness_value_->SetTitle(BrightnessText(row.brightness));
  }
  if (func & light_func::kSpeed) {
    speed_->SetProgress(row.speed);
    speed_value_->SetTitle(SpeedText(row.speed));
  }
  if (func & light_func::kColourSlots) {
    // The first slot is checked each time, so the next chosen colour goes to slot 1 unless the
    // user checks another.
    slots_[0]->SetCheck(true);
    for (int i = 0; i < kSlotCount; ++i) slots_[static_cast<size_t>(i)]->SetColor(static_cast<ColorRef>(row.color_value[i]));
  }
  // The top byte is masked off, so only the low 24 colour bits reach the chooser and the preset
  // comparison.
  if (func & light_func::kSingleColour) ShowChooserColour(static_cast<ColorRef>(row.color_value[0]) & 0xFFFFFF);
  PlaceGroups(func);
}

void LightPage::ShowChooserColour(ColorRef c) {
  preview_->SetTransparent(c);
  palette_->SetSelectColor(c);
  ShowColourFields(fields_[0], fields_[1], fields_[2], c);
  bool matched = false;
  // Only the first preset equal to c is checked; matched keeps a duplicate preset from being
  // checked as well, and with no match every preset is unchecked.
  for (CColorButton* preset : presets_) {
    const bool same = !matched && preset->GetColor() == c;
    preset->SetCheck(same);
    matched |= same;
  }
}

// --- Handlers ----------------------------------------------------------------------

int LightPage::OnControl(int id, int kind, WParam w, LParam) {
  const LightId which = static_cast<LightId>(id);
  switch (which) {
    case LightId::kMode:
      OnModeChosen();
      return 1;
    case LightId::kReset:
      OnReset();
      return 1;
    case LightId::kBrightness:
    case LightId::kSpeed: {
      const bool brightness = which == LightId::kBrightness;
      // For slider messages, w carries the slider position.
      const int position = static_cast<int>(w);
      if (kind == msg::kSliderDrag) {
        // Only the text follows while dragging; nothing is stored yet.
        MText* value = brightness ? brightness_value_ : speed_value_;
        value->SetTitle(brightness ? BrightnessText(position) : SpeedText(position));
        return 1;
      }
      // Slider messages other than a drag or a click are left to the caller.
      if (kind != msg::kClick) return 0;
      OnLevelReleased(brightness, position);
      return 1;
    }
    case LightId::kPalette: {
      // A pick only previews the colour in the fields, while a click stores and sends it through
      // ApplyColour; presets are unchecked either way, since the colour came from the palette.
      if (kind != msg::kPalettePick && kind != msg::kClick) return 0;
      const ColorRef c = palette_->GetSelectColor() & 0xFFFFFF;
      for (CColorButton* preset : presets_) preset->SetCheck(false);
      ShowColourFields(fields_[0], fields_[1], fields_[2], c);
      if (kind == msg::kClick) ApplyColour(c);
      return 1;
    }
    default:
      break;
  }
  // Preset ids map to presets_[id - kPresetFirst]; for example, id 211 takes preset 2.
  if (id >= static_cast<int>(LightId::kPresetFirst) && id < static_cast<int>(LightId::kPresetFirst) + kPresetCount) {
    const ColorRef c = presets_[static_cast<size_t>(id - static_cast<int>(LightId::kPresetFirst))]->GetColor();
    ShowColourFields(fields_[0], fields_[1], fields_[2], c);
    palette_->SetSelectColor(c);
    ApplyColour(c);
    return 1;
  }
  // For the red, green and blue fields, every text change re-reads all three, clamps them and
  // applies the colour at once, so each keystroke stores a row and queues a write.
  if (id >= static_cast<int>(LightId::kRed) && id < static_cast<int>(LightId::kRed) + 3) {
    if (kind != msg::kTextChanged) return 0;
    int byte[3] = {};
    for (size_t i = 0; i < 3; ++i) byte[i] = ClampColourField(*fields_[i]);
    const ColorRef c = MakeColorRef(byte[0], byte[1], byte[2]);
    palette_->SetSelectColor(c);
    for (CColorButton* preset : presets_) preset->SetCheck(false);
    ApplyColour(c);
    return 1;
  }
  return 0;
}

void LightPage::OnModeChosen() {
  // Negative item data, as with no selection, changes nothing.
  const int64_t mode = modes_->GetCurData();
  if (mode < 0) return;
  // The device's mode is set first, because RefreshModePanel reads and marks active the row of
  // that mode.
  host_.Device().set_current_light_mode(static_cast<int>(mode));
  RefreshModePanel();
  DeviceTask task = MakeTask(TaskId::kWriteLightMode);
  task.light_mode = static_cast<int>(mode);
  host_.Device().Queue(task);
  host_.ShowSaveWait();
}

void LightPage::OnLevelReleased(bool brightness, int position) {
  LightSetting row;
  if (!CurrentRow(row)) return;
  (brightness ? row.brightness : row.speed) = position;
  (brightness ? brightness_value_ : speed_value_)->SetTitle(brightness ? BrightnessText(position) : SpeedText(position));
  StoreAndSend(row);
}

void LightPage::ApplyColour(ColorRef c) {
  // The preview follows c even when there is no row and nothing is stored.
  preview_->SetTransparent(c);
  LightSetting row;
  if (!CurrentRow(row)) return;
  row.color_value[0] = static_cast<int>(c);
  if (row.config_func & light_func::kColourSlots) {
    // The first checked slot takes the colour; then every slot is read back,
    // so color_value1 is slot 218's colour again when another slot is checked.
    for (CColorButton* slot : slots_) {
      if (!slot->GetCheck()) continue;
      slot->SetColor(c);
      break;
    }
    for (size_t i = 0; i < slots_.size(); ++i) row.color_value[i] = static_cast<int>(slots_[i]->GetColor());
  }
  StoreAndSend(row);
}

void LightPage::StoreAndSend(const LightSetting& row) {
  // A failed store returns before queueing, so only stored values are sent to the mouse.
  if (!host_.Db().UpdateLight(row.mode, row)) {
    host_.StoreFailed(host_.Db().path());
    return;
  }
  DeviceTask task = MakeTask(TaskId::kWriteLightMode);
  task.light_mode = row.mode;
  host_.Device().Queue(task);
  host_.ShowSaveWait();
}

void LightPage::OnReset() {
  // Any answer but Yes leaves the lighting untouched.
  if (host_.MessageBox(LanText(text::kLightResetAsk), LanText(text::kLightResetTitle), kMessageBoxYesNo) != Answer::kYes) {
    return;
  }
  if (host_.Description().has_lighting) {
    SettingsDb& db = host_.Db();
    bool stored = true;
    // Profiles 1..kResetProfiles are all cleared, but only the current profile's defaults are made
    // here; the others get theirs from CreateDefaultLights when Refresh runs with them current.
    for (int profile = 1; profile <= kResetProfiles; ++profile) stored &= db.DeleteLights(profile);
    if (!stored) host_.StoreFailed(db.path());
    CreateDefaultLights(host_.Device().current_profile());
  }
  // The reset task is queued even for a model without lighting.
  host_.Device().QueueTask(TaskId::kResetLighting);
  host_.ShowSaveWait();
}

}  // namespace rodent
