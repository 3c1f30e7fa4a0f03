// The profile list window in the running program against the emulated mice:
// choosing, renaming, exporting and importing profiles through the window, and
// what reaches the mouse afterwards (the whole profile, and never a value out
// of range from an imported file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/text.h"
#include "common/texts.h"
#include "device/device_worker.h"
#include "files/profile_exchange.h"
#include "pages/home_page.h"
#include "protocol/command_report.h"
#include "shell/profile_dlg.h"
#include "shell_fixture.h"
#include "store/schema.h"
#include "store/settings_db.h"
#include "ui/message_box.h"

namespace rodent::test {
namespace {

// Each index is used by the emulator, by the home page's device list and as mouse_; OpenModel
// expects the window's current_type to be the index plus one.
constexpr int kWireless = 0;  // the emulated mouse behind its receiver (model 1, with lighting)
constexpr int kCable = 1;     // the 8K mouse on its cable (model 2, no lighting)
// Control id of the profile button on the main window: clicking it opens the list through
// WithList, its title shows the current profile's name, and the final test sends it a click
// message directly.
constexpr int kProfileButton = 45;

// The configuration keys an exchange file carries.
const std::vector<std::u16string>& ExchangedKeys() {
  // The static is built once by the immediately invoked lambda: twelve fixed keys, then two per
  // DPI stage for stages 0 to 5 from DpiStageKey, 24 keys in all.
  static const std::vector<std::u16string> keys = [] {
    std::vector<std::u16string> k = {u"dpi_flag",       u"dpi_index",     u"dpi_count",   u"button_respondtime",
                                     u"report_rate",    u"sensor_flag",   u"liftoff_height", u"scroll_flag",
                                     u"e-sports_flag",  u"sleep_light",   u"move_wakeup", u"move_closelight"};
    for (int n = 0; n < 6; ++n) {
      k.push_back(DpiStageKey(n, u"_value"));
      k.push_back(DpiStageKey(n, u"_rgb"));
    }
    return k;
  }();
  return keys;
}

// Binary mode keeps the file's \r\n line ends, which the find checks in the tests look for.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode writes the bytes exactly as given, so edited exchange files keep their \r\n line
// ends; an existing file is overwritten.
void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// Replaces the first occurrence only. A missing `from` fails the test but returns the text
// unchanged, so the test can go on and report further checks.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class ProfileWindowTest : public ShellFixture {
 protected:
  // The second connection is closed before the shell fixture tears down.
  void TearDown() override {
    db_.Close();
    ShellFixture::TearDown();
  }

  // Starts with the default mice and opens the pages of mouse `index`.
  void OpenModel(int index, int system_language = 1033) {
    StartWith(DefaultMice, system_language);
    // The task count is taken before the click, so the wait below ends only once a task started by
    // selecting this model has run.
    const uint64_t ran = window().counters().tasks_run.load();
    ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, index));
    ASSERT_TRUE(WaitFor([&] { return window().counters().tasks_run.load() > ran; }));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(window().current_type(), index + 1);
    ASSERT_TRUE(window().attached());
    // A second connection to the model's settings file, as another program would have.
    ASSERT_TRUE(db_.OpenForDevice(root_ + "data/", index == kWireless ? u"rodent_pro_wireless" : u"rodent_swift_8k"));
    // Applied reads the emulator state of this mouse.
    mouse_ = index;
  }

  bool WaitIdle() { return WaitFor([&] { return WorkerIdle(); }); }

  // Opens the profile list with its button and runs `act` in it while it is up.
  void WithList(const std::function<void(ProfileDlg&)>& act) {
    // Set only inside the handler; it proves the list was actually shown as a modal window.
    bool ran = false;
    // The handler runs while the list's modal run is active, so `act` sees the open dialog.
    backend_->AnswerModal(u"ProfileDlg", [&](MDialog& d) {
      ran = true;
      user_->Activate(d);  // as the desktop does with a window that shows
      act(dynamic_cast<ProfileDlg&>(d));
    });
    // The click runs the list modally. Pump then handles what its closing posted, such as a
    // profile switch.
    ASSERT_TRUE(user_->Click(window(), kProfileButton));
    Pump();
    ASSERT_TRUE(ran);
    // Once closed, the window no longer holds the list.
    ASSERT_EQ(window().profile_dialog(), nullptr);
  }
  static EditableList& List(ProfileDlg& d) { return *d.FindControlAs<EditableList>(ProfileDlg::kList); }
  static std::vector<std::u16string> Lines(ProfileDlg& d) {
    std::vector<std::u16string> lines;
    for (const CListBase::Item& i : List(d).GetItems()) lines.push_back(i.text);
    return lines;
  }
  // A click on line `index`, and the double-click time running out.
  void ClickLine(ProfileDlg& d, int index) {
    // Selecting a line alone must not close the list, because it could be the first half of a
    // double click.
    ASSERT_TRUE(user_->Select(d, ProfileDlg::kList, index));
    EXPECT_FALSE(d.IsModalEnded()) << "the first click of a double click must not close the list";
    // Only when the double-click time has passed does the single click count as a choice and end
    // the list.
    user_->AdvanceMs(1000);
    EXPECT_TRUE(d.IsModalEnded());
  }

  // Chooses profile `profile` in the list and waits until the mouse has it.
  void Choose(int profile) {
    // The report-rate write count is the marker that a profile send has started; Choose waits for
    // it to grow and then for the worker to go idle.
    const int applied = Applied(command::kReportRate);
    WithList([&](ProfileDlg& d) { ClickLine(d, List(d).FindData(profile)); });
    ASSERT_EQ(window().current_profile(), profile);
    ASSERT_TRUE(WaitFor([&] { return Applied(command::kReportRate) > applied; }));
    ASSERT_TRUE(WaitIdle());
  }

  // Write requests of command `code` the mouse took so far.
  int Applied(uint8_t code) {
    // The map is copied from the emulator state. A command the mouse never took counts as 0.
    const std::map<uint8_t, int> writes = emulator_->State(mouse_).applied_writes;
    auto it = writes.find(code);
    return it == writes.end() ? 0 : it->second;
  }

  std::u16string Config(int profile, const std::u16string& key) {
    // Stays empty when the profile has no value for the key.
    std::u16string value;
    db_.GetConfigValue(profile, key, value);
    return value;
  }
  // A map keyed by config key, so comparing two profiles compares each exchanged key separately.
  std::map<std::u16string, std::u16string> Exchanged(int profile) {
    std::map<std::u16string, std::u16string> values;
    for (const std::u16string& key : ExchangedKeys()) values[key] = Config(profile, key);
    return values;
  }
  std::vector<std::string> Keys(int profile) {
    std::vector<KeyAssignment> rows;
    db_.ListKeyAssignments(profile, rows);
    std::vector<std::string> out;
    for (const KeyAssignment& k : rows) {
      // One line per assignment, "code:type,value,value2,value3,desc", so Keys of two profiles
      // compare row by row.
      out.push_back(std::to_string(k.key_code) + ":" + std::to_string(k.macro_type) + "," +
                    std::to_string(k.macro_value) + "," + std::to_string(k.macro_value2) + "," +
                    std::to_string(k.macro_value3) + "," + ToUtf8(k.macro_desc));
    }
    return out;
  }
  std::vector<std::string> Lights(int profile) {
    std::vector<LightSetting> rows;
    db_.ListLights(profile, rows);
    std::vector<std::string> out;
    for (const LightSetting& l : rows) {
      // "mode:brightness,speed,direction,colorful,colorindex,status" followed by each colour
      // value.
      std::string s = std::to_string(l.mode) + ":" + std::to_string(l.brightness) + "," + std::to_string(l.speed) +
                      "," + std::to_string(l.direction) + "," + std::to_string(l.colorful) + "," +
                      std::to_string(l.colorindex) + "," + std::to_string(l.status);
      for (int c : l.color_value) s += "," + std::to_string(c);
      out.push_back(s);
    }
    return out;
  }
  std::u16string Name(int profile) {
    std::u16string name;
    db_.GetProfileName(profile, name);
    return name;
  }
  // Lighting rows for modes 1 and 2, when the profile has none yet.
  void EnsureLights(int profile, int seed) {
    // Rows are added only when the profile has none, so repeated calls leave existing lighting
    // untouched.
    if (db_.CountLights(profile) > 0) return;
    for (int mode : {1, 2}) {
      LightSetting l;
      l.profile = profile;
      l.mode = mode;
      // Example with seed 7. Mode 1 gets brightness (7+1)%5=3, speed (14+1)%5=0 and direction 1.
      // Mode 2 gets brightness 9%5=4, speed 16%5=1 and direction 0.
      l.brightness = (seed + mode) % 5;
      l.speed = (seed * 2 + mode) % 5;
      l.direction = mode % 2;
      // With seed 7, mode 1's colours are 7100 to 7106. The mask keeps each value within 24 bits.
      for (int c = 0; c < 7; ++c) l.color_value[c] = (seed * 1000 + mode * 100 + c) & 0xFFFFFF;
      ASSERT_GT(db_.InsertLight(l), 0);
    }
    // Mode 1 is made the active lighting mode for the new rows.
    ASSERT_TRUE(db_.SetActiveLightMode(profile, 1));
  }

  std::filesystem::path File(const std::string& name) const { return std::filesystem::path(root_) / name; }

  // Exports `profile` with the list's export button; the list opens on the
  // current profile and `highlight` (when not 0) is highlighted first by
  // opening its in-place editor and leaving the name as it is.
  void ExportWithList(int profile_to_highlight, const std::filesystem::path& file) {
    // The save dialog's answer is queued before the list opens, because the export button shows
    // that dialog from inside the list's modal run.
    backend_->AnswerSaveFile(FromUtf8(file.string()));
    WithList([&](ProfileDlg& d) {
      // Opening the in-place editor and leaving the same name highlights the line without renaming
      // it, so name_edited stays false.
      if (profile_to_highlight > 0) {
        const int index = List(d).FindData(profile_to_highlight);
        ASSERT_TRUE(user_->EditItem(d, ProfileDlg::kList, index, List(d).GetItemText(index)));
        EXPECT_FALSE(d.name_edited());
      }
      // The export click must also close the list.
      ASSERT_TRUE(user_->Click(d, ProfileDlg::kExport));
      EXPECT_TRUE(d.IsModalEnded());
    });
  }

  // Imports `file` with the list's import button. `box` gets the body of the
  // message box the import shows ("" when none).
  void ImportWithList(const std::filesystem::path& file, std::u16string* box = nullptr) {
    // The open-file answer is queued first. The import reads this path when the button is pressed.
    backend_->AnswerOpenFile(FromUtf8(file.string()));
    std::u16string body;
    // Any message box the import shows is confirmed with OK after its body text is captured. When
    // no box appears, body stays empty.
    backend_->AnswerModal(u"MessageBox", [&](MDialog& m) {
      if (auto* t = m.FindControlAs<MControlFont>(MessageBoxId::kBody)) body = t->GetTitle();
      m.DoOK();
    });
    WithList([&](ProfileDlg& d) {
      ASSERT_TRUE(user_->Click(d, ProfileDlg::kImport));
      EXPECT_TRUE(d.IsModalEnded());
    });
    // `box` is filled only after the list has closed, because the message box runs inside the
    // list's modal run.
    if (box) *box = body;
  }

  SettingsDb db_;
  // Defaults to the wireless mouse until OpenModel sets it.
  int mouse_ = kWireless;
};

TEST_F(ProfileWindowTest, TheListOpensAboveTheButtonAndAClickSendsTheWholeProfile) {
  OpenModel(kWireless);
  ASSERT_EQ(window().current_profile(), 1);
  // Before any rename, the button shows the stored name of profile 1.
  EXPECT_EQ(Title(kProfileButton), u"Profile 1");
  // Profile 2 differs from what the mouse holds now in the parts of every command.
  ASSERT_EQ(emulator_->State(kWireless).report_rate, 0x01);
  ASSERT_TRUE(db_.SetConfigValue(2, u"report_rate", u"2"));
  ASSERT_TRUE(db_.SetConfigValue(2, u"dpi_count", u"3"));
  ASSERT_TRUE(db_.SetConfigValue(2, u"dpi_index", u"2"));
  // 11189196 is 0xAABBCC. The mouse receives it low byte first, CC BB AA, in stage colour 2.
  ASSERT_TRUE(db_.SetConfigValue(2, u"dpi_group2_rgb", u"11189196"));  // CC BB AA
  ASSERT_TRUE(db_.SetConfigValue(2, u"liftoff_height", u"2"));
  KeyAssignment key;
  key.profile = 2;
  key.key_code = 3;
  // Type 2 with value 0x04 arrives in the mouse's key slot 3 as 0x70, 0x00, 0x04, as checked
  // below.
  key.macro_type = 2;
  key.macro_value = 0x04;  // A
  ASSERT_GT(db_.SaveKeyAssignment(key), 0);
  std::map<uint8_t, int> before;
  // Each of these commands must be written again after the switch, which shows that the whole
  // profile is sent and not just what changed.
  const uint8_t parts[] = {command::kKeyFunctions, command::kDpiStages, command::kDpiColours, command::kReportRate,
                           command::kSensorParameters, command::kPowerParameters};
  for (uint8_t code : parts) before[code] = Applied(code);

  // The button's rectangle is in client coordinates, so it is converted to screen coordinates
  // before the list's window rectangle is compared with it.
  const Rect button = window().FindControl(kProfileButton)->GetRect();
  WithList([&](ProfileDlg& d) {
    const Rect r = d.GetWindowRect();
    // Below the button, as wide as it.
    const Rect expected = window().ClientToScreen(Rect{button.left, button.bottom + 5, button.right, button.bottom + 210});
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.right, expected.right);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.bottom, expected.bottom);
    EXPECT_EQ(Lines(d), (std::vector<std::u16string>{u"Profile 1", u"Profile 2", u"Profile 3", u"Profile 4"}));
    // The list opens with the current profile marked.
    EXPECT_EQ(List(d).GetCurData(), 1);
    ClickLine(d, 1);
  });

  EXPECT_EQ(window().current_profile(), 2);
  EXPECT_EQ(db_.GetActiveProfile(), 2);
  EXPECT_EQ(Title(kProfileButton), u"Profile 2");
  // The power parameters are waited for first; after idle, every command in `parts` is checked.
  ASSERT_TRUE(WaitFor([&] { return Applied(command::kPowerParameters) > before[command::kPowerParameters]; }));
  ASSERT_TRUE(WaitIdle());
  for (uint8_t code : parts) EXPECT_GT(Applied(code), before[code]) << "command " << int(code);
  const MouseState s = emulator_->State(kWireless);
  EXPECT_EQ(s.report_rate, 0x02);
  EXPECT_EQ(s.dpi_count, 3);
  EXPECT_EQ(s.dpi_index, 2);
  EXPECT_EQ(s.stage_colours[2], (std::array<uint8_t, 3>{0xCC, 0xBB, 0xAA}));
  EXPECT_EQ(s.keys[3], (std::array<uint8_t, 3>{0x70, 0x00, 0x04}));
  // No write failed during the whole switch.
  EXPECT_EQ(window().counters().failed_writes.load(), 0u);
  // Every answer queued for a dialog was used.
  EXPECT_TRUE(backend_->Unanswered().empty());
}

// PlaceNear takes only the button and work-area rectangles, so placement is tested without a
// window.
TEST(ProfileListPlace, BelowTheButtonUnlessTheWorkAreaEndsThere) {
  struct Case {
    Rect work;
    Rect button;
    Rect expected;
  };
  // Room below: 106+5=111, plus 205 gives 316. None below: 936+5+205=1146 exceeds 1040, so the
  // list goes above, from 900-5=895 up to 690. Neither way: above would start at 100-5-205=-110,
  // so it stays below and passes 300.
  const Case cases[] = {
      {{0, 0, 1920, 1040}, {860, 70, 1060, 106}, {860, 111, 1060, 316}},   // room below
      {{0, 0, 1920, 1040}, {860, 900, 1060, 936}, {860, 690, 1060, 895}},  // none below: above
      {{0, 0, 1920, 300}, {860, 100, 1060, 136}, {860, 141, 1060, 346}},   // room neither way: below
  };
  for (const Case& c : cases) {
    const Rect r = ProfileDlg::PlaceNear(c.button, c.work);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST_F(ProfileWindowTest, RenamingThenClickingElsewhereSelectsAndSendsTheRenamedProfile) {
  OpenModel(kWireless);
  // Profile 3 gets its own rate, so its arrival on the mouse shows that the renamed profile was
  // sent.
  ASSERT_TRUE(db_.SetConfigValue(3, u"report_rate", u"4"));
  WithList([&](ProfileDlg& d) {
    // The double click: its first click must neither select nor close.
    ASSERT_TRUE(user_->Select(d, ProfileDlg::kList, 2));
    // The in-place edit arrives within the double-click time, so the earlier select counts as the
    // first click of a double click and not as a choice.
    ASSERT_TRUE(user_->EditItem(d, ProfileDlg::kList, 2, u"Sniper"));
    user_->AdvanceMs(1000);
    // Because of the rename, the double-click time running out does not close the list.
    EXPECT_FALSE(d.IsModalEnded());
    EXPECT_EQ(Lines(d)[2], u"Sniper");
    // The new name is stored at once, while the list is still open, and the current profile has
    // not changed yet.
    EXPECT_EQ(Name(3), u"Sniper");
    EXPECT_EQ(window().current_profile(), 1);
    // Losing focus ends the list and chooses the renamed line, as the checks after it show.
    user_->Deactivate(d);
    EXPECT_TRUE(d.IsModalEnded());
  });
  EXPECT_EQ(window().current_profile(), 3);
  EXPECT_EQ(db_.GetActiveProfile(), 3);
  EXPECT_EQ(Title(kProfileButton), u"Sniper");
  EXPECT_TRUE(WaitFor([&] { return emulator_->State(kWireless).report_rate == 0x04; }));
  ASSERT_TRUE(WaitIdle());

  // Names that are refused, and a name left as it was: nothing renamed, and
  // leaving the list then selects nothing and sends nothing.
  const uint64_t ran = window().counters().tasks_run.load();
  WithList([&](ProfileDlg& d) {
    // An empty name, spaces only and a tab are refused. "Profile 1" is the line's own name, left
    // as it was.
    for (const std::u16string& bad : {std::u16string(), std::u16string(u"   "), std::u16string(u"a\tb"),
                                      std::u16string(u"Profile 1")}) {
      ASSERT_TRUE(user_->EditItem(d, ProfileDlg::kList, 0, bad));
      EXPECT_EQ(Lines(d)[0], u"Profile 1");
    }
    // None of these edits counts as a rename, so deactivating the list must not select row 0.
    EXPECT_FALSE(d.name_edited());
    user_->Deactivate(d);
    EXPECT_TRUE(d.IsModalEnded());
  });
  EXPECT_EQ(Name(1), u"Profile 1");
  EXPECT_EQ(window().current_profile(), 3);
  Pump();
  // No task ran, so nothing was sent to the mouse.
  EXPECT_EQ(window().counters().tasks_run.load(), ran);

  // Renaming and then importing: the renamed profile is selected first and the
  // file goes into it.
  const std::filesystem::path file = File("Aim.xml");
  ASSERT_TRUE(ExportProfile(db_, 2, true, file));
  backend_->AnswerOpenFile(FromUtf8(file.string()));
  // Row 3 is renamed and then imported into, which makes that profile current.
  WithList([&](ProfileDlg& d) {
    ASSERT_TRUE(user_->EditItem(d, ProfileDlg::kList, 3, u"Four"));
    ASSERT_TRUE(user_->Click(d, ProfileDlg::kImport));
  });
  EXPECT_EQ(window().current_profile(), 4);
  // The imported profile takes its name from the file name without extension, replacing "Four".
  EXPECT_EQ(Name(4), u"Aim");
  EXPECT_EQ(Title(kProfileButton), u"Aim");
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(ProfileWindowTest, TheShownNameFollowsTheLanguage) {
  OpenModel(kWireless);
  struct Case {
    const char16_t* stored;
    const char16_t* button_en;  // every prefix is translated on the button
    const char16_t* button_zh;
    // "Configuration" and Russian-prefixed names are left as stored in the list.
    const char16_t* list_en;    // the list translates "Profile" and "配置" only
  };
  const Case cases[] = {
      {u"Profile 3", u"Profile 3", u"配置 3", u"Profile 3"},
      {u"配置 2", u"Profile 2", u"配置 2", u"Profile 2"},
      {u"Configuration 1", u"Profile 1", u"配置 1", u"Configuration 1"},
      {u"Конфигурация 4", u"Profile 4", u"配置 4", u"Конфигурация 4"},
      {u"Profile7", u"Profile 7", u"配置 7", u"Profile 7"},
      {u"profile 5", u"profile 5", u"profile 5", u"profile 5"},
      {u"Games", u"Games", u"Games", u"Games"},
  };
  // Each case stores a name in profile 1. Then, with 1033 (the English column) and 2052 (the
  // Chinese column), the button and the list are compared.
  for (const Case& c : cases) {
    ASSERT_TRUE(db_.RenameProfile(1, c.stored));
    window().ChangeLanguage(1033);
    // The language change alone is not relied on here; the button text is refreshed explicitly
    // before it is read.
    window().ShowProfileName();
    EXPECT_EQ(Title(kProfileButton), c.button_en) << ToUtf8(c.stored);
    WithList([&](ProfileDlg& d) {
      EXPECT_EQ(Lines(d)[0], c.list_en) << ToUtf8(c.stored);
      // Closes the list without choosing a profile.
      d.Dismiss();
    });
    window().ChangeLanguage(2052);
    // After switching to 2052, the button already shows the new language without a further
    // refresh.
    EXPECT_EQ(Title(kProfileButton), c.button_zh) << ToUtf8(c.stored);
  }
  // The stored name itself never changes with the language.
  EXPECT_EQ(Name(1), u"Games");
}

TEST_F(ProfileWindowTest, ExportAndImportReproduceEveryValueAndTheFileNamesTheProfile) {
  OpenModel(kWireless);
  // Profile 2: values other than its defaults in every section.
  const std::pair<const char16_t*, const char16_t*> values[] = {
      {u"dpi_flag", u"4"},            {u"dpi_index", u"3"},          {u"dpi_count", u"4"},
      {u"dpi_group0_value", u"800"},  {u"dpi_group1_value", u"1600"}, {u"dpi_group2_value", u"400"},
      {u"dpi_group3_value", u"3200"}, {u"dpi_group0_rgb", u"1"},     {u"dpi_group1_rgb", u"2"},
      {u"dpi_group2_rgb", u"3"},      {u"dpi_group3_rgb", u"4"},     {u"dpi_group5_rgb", u"16777215"},
      {u"button_respondtime", u"12"}, {u"report_rate", u"2"},        {u"sensor_flag", u"12"},
      {u"liftoff_height", u"2"},      {u"scroll_flag", u"1"},        {u"e-sports_flag", u"1"},
      {u"sleep_light", u"120"},       {u"move_wakeup", u"0"},        {u"move_closelight", u"1"},
  };
  // Every value here is set on profile 2 only, so Exchanged(2) and Exchanged(3) differ, as
  // asserted below.
  for (const auto& [key, value] : values) ASSERT_TRUE(db_.SetConfigValue(2, key, value));
  KeyAssignment key;
  key.profile = 2;
  key.key_code = 3;
  key.macro_type = 2;
  key.macro_value = 0x04;
  key.macro_value2 = 0x03;
  key.macro_desc = u"Ctrl + Shift + A";
  ASSERT_GT(db_.SaveKeyAssignment(key), 0);
  // Different seeds give profiles 2 and 3 different lighting rows. Making mode 2 active on profile
  // 2 also makes its lightmode attribute differ.
  EnsureLights(2, 7);
  EnsureLights(3, 1);
  ASSERT_TRUE(db_.SetActiveLightMode(2, 2));
  ASSERT_NE(Exchanged(2), Exchanged(3));

  // Exported while profile 1 is current: every section is profile 2's.
  const std::filesystem::path file = File("My Setup.xml");
  // Highlighting profile 2 makes it the one exported, while profile 1 stays current.
  ExportWithList(2, file);
  EXPECT_EQ(window().current_profile(), 1);
  std::string text = ReadFile(file);
  // The file is XML with \r\n line ends. The values appear as attributes of their own elements.
  EXPECT_NE(text.find("<report_rate value=\"2\"/>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("<Mouse_DPI dpi_flag=\"4\" dpi_index=\"3\" dpi_count=\"4\">\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("<Lightitems lightmode=\"2\">\r\n"), std::string::npos) << text;

  // Profile 3 becomes current first, because the import goes into the current profile.
  Choose(3);
  const int before = Applied(command::kReportRate);
  std::u16string box;
  ImportWithList(file, &box);
  EXPECT_EQ(box, u"");  // nothing skipped, nothing to say
  // The name comes from the file name, "My Setup.xml" without its extension.
  EXPECT_EQ(Name(3), u"My Setup");
  EXPECT_EQ(Title(kProfileButton), u"My Setup");
  EXPECT_EQ(Exchanged(3), Exchanged(2));
  EXPECT_EQ(Keys(3), Keys(2));
  EXPECT_EQ(Lights(3), Lights(2));
  // And the mouse has it.
  ASSERT_TRUE(WaitFor([&] { return Applied(command::kReportRate) > before; }));
  ASSERT_TRUE(WaitIdle());
  const MouseState s = emulator_->State(kWireless);
  EXPECT_EQ(s.report_rate, 0x02);
  EXPECT_EQ(s.dpi_count, 4);
  EXPECT_EQ(s.dpi_index, 3);
  EXPECT_EQ(s.light_mode, 2);
  // The key's value2 of 0x03 is the middle byte on the wire.
  EXPECT_EQ(s.keys[3], (std::array<uint8_t, 3>{0x70, 0x03, 0x04}));
  EXPECT_TRUE(backend_->Unanswered().empty());
}

TEST_F(ProfileWindowTest, AModelWithoutLightingWritesNoneAndIgnoresAnImportedOne) {
  OpenModel(kCable);
  ASSERT_FALSE(window().worker().supports_lighting());
  ASSERT_EQ(window().current_profile(), 1);
  // Profile 1 has no button assignments.
  ASSERT_TRUE(Keys(1).empty());
  ASSERT_TRUE(db_.SetConfigValue(1, u"report_rate", u"4"));
  const std::filesystem::path file = File("plain.xml");
  ExportWithList(0, file);
  const std::string text = ReadFile(file);
  // The profile's opening tag is followed directly by the empty keyitems and then Mouse_DPI, with
  // no lighting section in between.
  EXPECT_NE(text.find("\">\r\n<keyitems/>\r\n<Mouse_DPI "), std::string::npos) << text;
  EXPECT_EQ(text.find("Lightitems"), std::string::npos) << text;

  // A file with lighting (from a model that has it) imports without it.
  const std::string lit = Replace(text, "<Mouse_DPI ",
                                  "<Lightitems lightmode=\"1\">\r\n<item light_mode=\"1\" brightness=\"99\" speed=\"1\" "
                                  "direction=\"0\" colorful=\"0\" colorindex=\"0\" color_value1=\"1\" color_value2=\"2\" "
                                  "color_value3=\"3\" color_value4=\"4\" color_value5=\"5\" color_value6=\"6\" "
                                  "color_value7=\"7\"/>\r\n</Lightitems>\r\n<Mouse_DPI ");
  // The rate is changed from 4 to 2 so that the import's send to the mouse can be seen.
  WriteFile(File("lit.xml"), Replace(lit, "<report_rate value=\"4\"/>", "<report_rate value=\"2\"/>"));
  const int lighting_before = Applied(command::kLightingMode);
  const int rate_before = Applied(command::kReportRate);
  std::u16string box;
  ImportWithList(File("lit.xml"), &box);
  EXPECT_EQ(box, u"");
  EXPECT_EQ(Name(1), u"lit");
  // No lighting rows were stored for the cable model.
  EXPECT_EQ(db_.CountLights(1), 0);
  ASSERT_TRUE(WaitFor([&] { return Applied(command::kReportRate) > rate_before; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(emulator_->State(kCable).report_rate, 0x02);
  // No lighting command reached the mouse.
  EXPECT_EQ(Applied(command::kLightingMode), lighting_before);
}

TEST_F(ProfileWindowTest, HostileValuesAreSkippedCountedAndNeverSent) {
  OpenModel(kWireless);
  // Lighting rows are created before the export so the file has a lighting item to spoil.
  EnsureLights(1, 3);
  const std::filesystem::path good = File("good.xml");
  ASSERT_TRUE(ExportProfile(db_, 1, true, good));
  std::string text = ReadFile(good);
  const auto values_before = Exchanged(1);
  const auto lights_before = Lights(1);
  const MouseState mouse_before = emulator_->State(kWireless);

  // One bad value in every section; each one is a value the mouse must never get.
  text = Replace(text, "<keyitems/>",
                 "<keyitems>\r\n"
                 "<item key_code=\"3\" macro_type=\"99\" macro_value=\"4\" macro_value2=\"0\" macro_value3=\"0\" "
                 "macro_desc=\"x\"/>\r\n"
                 "<item key_code=\"zz\" macro_type=\"2\" macro_value=\"4\" macro_value2=\"0\" macro_value3=\"0\" "
                 "macro_desc=\"y\"/>\r\n"
                 "</keyitems>");
  // The bad brightness is written in front of the old one, which is moved into an attribute named
  // old, so the file stays well-formed XML.
  text = Replace(text, "<item light_mode=\"1\" brightness=\"", "<item light_mode=\"1\" brightness=\"99\" old=\"");
  // The nine bad values are an unknown macro type, a non-numeric key code, brightness 99, stage
  // count 99, a negative DPI, a non-numeric colour, rate 99, a response time in exponent notation
  // and lift-off height 7. The box reports " 9".
  text = Replace(text, "dpi_count=\"" + ToUtf8(values_before.at(u"dpi_count")) + "\"", "dpi_count=\"99\"");
  text = Replace(text, "<DPI1 value=\"" + ToUtf8(values_before.at(u"dpi_group0_value")) + "\"",
                 "<DPI1 value=\"-400\"");
  text = Replace(text, "<DPI2 value=\"" + ToUtf8(values_before.at(u"dpi_group1_value")) + "\" color=\"" +
                           ToUtf8(values_before.at(u"dpi_group1_rgb")) + "\"",
                 "<DPI2 value=\"" + ToUtf8(values_before.at(u"dpi_group1_value")) + "\" color=\"red\"");
  text = Replace(text, "<report_rate value=\"" + ToUtf8(values_before.at(u"report_rate")) + "\"",
                 "<report_rate value=\"99\"");
  text = Replace(text, "<button_respondtime value=\"" + ToUtf8(values_before.at(u"button_respondtime")) + "\"",
                 "<button_respondtime value=\"1e3\"");
  text = Replace(text, "<liftoff_height value=\"" + ToUtf8(values_before.at(u"liftoff_height")) + "\"",
                 "<liftoff_height value=\"7\"");
  const std::filesystem::path file = File("hostile.xml");
  WriteFile(file, text);

  emulator_->ClearWrites(kWireless, Link::kReceiver);
  const int before = Applied(command::kPowerParameters);
  std::u16string box;
  ImportWithList(file, &box);
  // The box body is the skipped-values text followed by the count.
  EXPECT_EQ(box, LanText(text::kProfileValuesSkipped) + u" 9");
  EXPECT_EQ(Name(1), u"hostile");
  // Every skipped value left the stored value as it was, and no key rows were added.
  EXPECT_EQ(Exchanged(1), values_before);
  EXPECT_TRUE(Keys(1).empty());
  EXPECT_EQ(Lights(1), lights_before);

  // The whole profile was sent, with the profile's own values.
  ASSERT_TRUE(WaitFor([&] { return Applied(command::kPowerParameters) > before; }));
  ASSERT_TRUE(WaitIdle());
  const MouseState s = emulator_->State(kWireless);
  // Each checked part of the mouse state still holds what it had before the import, even though
  // the whole profile was sent again.
  EXPECT_EQ(s.report_rate, mouse_before.report_rate);
  EXPECT_EQ(s.dpi_count, mouse_before.dpi_count);
  EXPECT_EQ(s.dpi_x, mouse_before.dpi_x);
  EXPECT_EQ(s.liftoff, mouse_before.liftoff);
  EXPECT_EQ(s.button_response, mouse_before.button_response);
  EXPECT_EQ(s.keys, mouse_before.keys);
  bool rate_sent = false;
  // Every write since the import is scanned: a rate write must carry the old rate in byte 5, and a
  // stage write must carry a stage count of at most 6 in the low nibble of byte 5.
  for (const WrittenReport& r : emulator_->Writes(kWireless, Link::kReceiver)) {
    if (r.data[1] == command::kReportRate) {
      rate_sent = true;
      EXPECT_EQ(r.data[5], mouse_before.report_rate);
    }
    if (r.data[1] == command::kDpiStages) {
      EXPECT_LE(r.data[5] & 0x0F, 6) << "stage count on the wire";
    }
  }
  EXPECT_TRUE(rate_sent);
}

TEST_F(ProfileWindowTest, FilesThatAreRefusedChangeNothingAndSendNothing) {
  OpenModel(kWireless);
  const std::filesystem::path good = File("good.xml");
  ASSERT_TRUE(ExportProfile(db_, 2, true, good));
  const std::string text = ReadFile(good);
  std::string many = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"x\">\r\n<keyitems>\r\n";
  // 100000 empty items make the many-items case.
  for (int i = 0; i < 100000; ++i) many += "<item/>";
  many += "\r\n</keyitems>\r\n</profileinfo>\r\n</profile>\r\n";
  // Half a file, too many items, a valid file padded by 2 MiB of spaces, and a file with a macro
  // root instead of a profile.
  const std::pair<const char*, std::string> files[] = {
      {"truncated.xml", text.substr(0, text.size() / 2)},
      {"many.xml", many},
      {"huge.xml", text + std::string(2 * 1024 * 1024, ' ')},
      {"other.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro name=\"m\"/>\r\n"},
  };
  const auto values_before = Exchanged(1);
  const std::u16string name_before = Name(1);
  for (const auto& [name, bytes] : files) {
    WriteFile(File(name), bytes);
    const uint64_t ran = window().counters().tasks_run.load();
    std::u16string box;
    ImportWithList(File(name), &box);
    // The body must begin with the refusal text; more text may follow it.
    EXPECT_EQ(box.substr(0, LanText(text::kProfileImportRefused).size()), LanText(text::kProfileImportRefused))
        << name;
    EXPECT_EQ(Name(1), name_before) << name;
    EXPECT_EQ(Exchanged(1), values_before) << name;
    Pump();
    // No task ran, so nothing reached the mouse.
    EXPECT_EQ(window().counters().tasks_run.load(), ran) << name << ": nothing is sent";
  }
  // A cancelled file dialog does nothing at all.
  const uint64_t ran = window().counters().tasks_run.load();
  // An empty path stands for a cancelled open-file dialog.
  backend_->AnswerOpenFile(u"");
  WithList([&](ProfileDlg& d) { ASSERT_TRUE(user_->Click(d, ProfileDlg::kImport)); });
  Pump();
  EXPECT_EQ(window().counters().tasks_run.load(), ran);
  EXPECT_EQ(Name(1), name_before);

  // An export that cannot be written says so.
  std::u16string box;
  backend_->AnswerModal(u"MessageBox", [&](MDialog& m) {
    if (auto* t = m.FindControlAs<MControlFont>(MessageBoxId::kBody)) box = t->GetTitle();
    m.DoOK();
  });
  // The folder does not exist, so the file cannot be written, and the export does not create the
  // folder.
  ExportWithList(0, File("no such folder/out.xml"));
  EXPECT_EQ(box.substr(0, LanText(text::kProfileExportFailed).size()), LanText(text::kProfileExportFailed));
  EXPECT_FALSE(std::filesystem::exists(File("no such folder")));
}

TEST_F(ProfileWindowTest, TheButtonDoesNothingWithoutAMouseAndASecondClickClosesTheList) {
  OpenModel(kWireless);
  bool second_opened = false;
  WithList([&](ProfileDlg& d) {
    // The button is reachable while the list is up (it does not take the whole screen).
    backend_->AnswerModal(u"ProfileDlg", [&](MDialog&) { second_opened = true; });
    // Clicking the button while the list is up closes the list instead of opening another.
    ASSERT_TRUE(user_->Click(window(), kProfileButton));
    EXPECT_TRUE(d.IsModalEnded());
  });
  EXPECT_FALSE(second_opened);
  EXPECT_EQ(window().current_profile(), 1);

  // Turning the mouse off detaches the window. Pump then lets the window handle the detach.
  emulator_->SetMouseOn(kWireless, false);
  ASSERT_TRUE(WaitFor([&] { return !window().attached(); }));
  Pump();
  // The profile button is hidden with the device frame; asked directly it does nothing.
  const size_t modal_runs = backend_->ModalLog().size();
  // A click message sent directly is still answered with 1, but no modal window runs.
  EXPECT_EQ(window().OnMessage(kProfileButton, msg::kClick, 0, 0), 1);
  Pump();
  EXPECT_EQ(backend_->ModalLog().size(), modal_runs);
}

}  // namespace
}  // namespace rodent::test
