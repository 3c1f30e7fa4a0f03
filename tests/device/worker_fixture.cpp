/*
 * Wires a DeviceWorker to emulated mice and to a settings database in a scratch folder, and
 * records everything the worker reports as lines of text. RecordingEvents is both the event sink
 * and the model catalog. Each callback turns its event into one or more log lines under a single
 * mutex, so a test can read the log while the worker's thread writes to it. WorkerWorld builds the
 * pieces in member order (texts, emulator, device manager, database, worker). It removes the
 * worker first, so the worker's thread stops before the objects it uses are destroyed.
 */
#include "worker_fixture.h"

#include <random>

#include "common/text.h"
#include "common/texts.h"

namespace rodent::test {

std::vector<ConfigSupportRow> ShippedSupportRows() {
  return {{0x1209, 0x5A01, 1, kModeCable, u"RPW1"},
          {0x1209, 0x5A02, 1, kModeReceiver, u"RPW1"},
          {0x1209, 0x5A03, 2, kModeCable, u"RS8K"}};
}

// --- RecordingEvents -----------------------------------------------------------

void RecordingEvents::Add(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(line);
}

std::vector<std::string> RecordingEvents::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void RecordingEvents::ClearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

// Goes through CountOf, which takes the lock itself; taking it here too would deadlock, since
// std::mutex is not recursive.
bool RecordingEvents::Logged(const std::string& line) const { return CountOf(line) > 0; }

int RecordingEvents::CountOf(const std::string& line) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  // The bool comparison adds 1 for each exact match, so a line logged three times counts 3.
  for (const std::string& l : log_) n += l == line;
  return n;
}

// Returns a copy, so the caller can iterate without holding the lock while the worker keeps
// appending.
std::vector<WriteProblem> RecordingEvents::write_problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return write_problems_;
}

std::vector<StoreProblem> RecordingEvents::store_problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return store_problems_;
}

namespace {
std::string N(int v) { return std::to_string(v); }
}  // namespace

void RecordingEvents::OnScan(const ScanEvent& e) {
  // One line per row, giving type, mode and link state, e.g. "ListState 1 1 1".
  for (const DeviceListRow& row : e.rows) Add("ListState " + N(row.type) + " " + N(row.mode) + " " + N(row.link_state));
  // An attachment of 0 picks the cable title and any other value except -1 picks the receiver
  // title. Without an entry, or with -1, the window falls back to the no-device title and hides
  // the list.
  if (e.any_entry && e.attachment != -1) {
    Add("Title " + N(static_cast<int>(e.attachment == 0 ? kTextCable : kTextReceiver)));
    Add("ShowDevicePages");
  } else {
    Add("Title " + N(static_cast<int>(kTextNoDevice)));
    Add("DeviceList hidden");
  }
  Add("CloseSubWindows");
}

void RecordingEvents::OnConnection(const ConnectionEvent& e) {
  // An event for a device that is not selected only updates its card: 0 for a drop, 1 for a link
  // or an answer.
  if (!e.selected) {
    Add("OtherCard " + N(e.type) + " " + N(e.mode) + (e.change == ConnectionChange::kDropped ? " 0" : " 1"));
    return;
  }
  Add("CloseSubWindows");
  switch (e.change) {
    case ConnectionChange::kLinked:
      Add("ShowDevicePages");
      Add("Title " + N(static_cast<int>(e.title_text)));
      Add("ListState " + N(e.type) + " " + N(e.mode) + " 1");
      Add("Tab 1");
      break;
    case ConnectionChange::kDropped:
      Add("Title " + N(static_cast<int>(kTextNoDevice)));
      Add("Tab 0");
      Add("HideDevicePages");
      Add("ListState " + N(e.type) + " " + N(e.mode) + " 0");
      Add("StopMacroRecording");
      // With the receiver mouse alone the count is 0 and the hint shows; with the cable model
      // still online the list stays shown.
      Add(e.online_count < 1 ? "ShowNoDeviceHint" : "DeviceList shown");
      break;
    case ConnectionChange::kAnswering:
      Add("ShowDevicePages");
      Add("Title " + N(static_cast<int>(e.title_text)));
      Add("ListState " + N(e.type) + " " + N(e.mode) + " 1");
      break;
  }
}

void RecordingEvents::OnModelLoaded(const ModelEvent& e) { Add("Model " + N(e.type) + " profile " + N(e.profile)); }

void RecordingEvents::OnSettingsRead(const PagesEvent& e) {
  if (e.selector) Add("RefreshProfileSelector");
  if (e.pages) {
    Add("RefreshKeyPage");
    Add("RefreshMacroList");
    Add("RefreshDpiPage");
  }
  if (e.lighting) Add("RefreshLightPage");
  if (e.settings_page) Add("RefreshSettingsPage");
}

void RecordingEvents::OnSensor(const SensorEvent& e) {
  Add("SliderRange " + N(e.slider_min) + " " + N(e.slider_max) + " " + ToUtf8(e.max_text) + " " + ToUtf8(e.step_text));
}

void RecordingEvents::OnBattery(const BatteryEvent& e) {
  Add("Battery " + N(e.type) + " " + N(e.level) + " " + N(e.status));
}

void RecordingEvents::OnStage(const StageEvent& e) {
  if (e.count_changed) {
    Add("SelectCount " + N(e.count));
    Add("RefreshDpiStages");
  }
  if (e.index_changed) {
    Add("SelectStage " + N(e.index));
    Add("SliderPos " + N(e.slider_pos));
    Add("DpiNotice " + N(e.dpi));
  }
}

void RecordingEvents::OnVersions(const VersionsEvent& e) {
  Add("Firmware " + ToUtf8(e.shown) + " | " + ToUtf8(e.second));
}

void RecordingEvents::OnWriteProblem(const WriteProblem& e) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    write_problems_.push_back(e);
  }
  switch (e.kind) {
    case WriteProblemKind::kMacroTooLong:
      Add("MacroRefused " + N(e.key_slot) + " " + N(e.macro_id) + " " + N(e.event_count));
      break;
    case WriteProblemKind::kDeviceFailed: {
      std::string parts;
      // Joins the parts with ", ", e.g. {"dpi", "rate"} gives "WriteFailed dpi, rate".
      for (const std::string& p : e.failed_parts) parts += (parts.empty() ? "" : ", ") + p;
      Add("WriteFailed " + parts);
      break;
    }
    case WriteProblemKind::kStoreFailed: Add("StoreFailed " + e.file); break;
    case WriteProblemKind::kWrongModel: Add("WrongModel " + TaskName(e.task)); break;
  }
}

void RecordingEvents::OnStoreProblem(const StoreProblem& e) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    store_problems_.push_back(e);
  }
  Add(std::string(e.kind == StoreProblemKind::kRecovered ? "Recovered " : "Unavailable ") + e.file);
}

void RecordingEvents::OnUpgradeFinished() {
  // exchange(false) logs the dialog at most once per time a test arms it, even if the upgrade
  // finishes again.
  if (dialog_waiting.exchange(false)) Add("Confirm dialog");
}

ModelLoad RecordingEvents::Load(int type, SettingsDb&) {
  Add("LoadDeviceDescription " + N(type));
  ModelLoad load;
  // The loaded description's lighting flag follows the recorder's `lighting` field, and the
  // database is always reported as ok.
  load.description.has_lighting = lighting;
  load.database.ok = true;
  return load;
}

void RecordingEvents::ApplyDefaults(int, SettingsDb&, int, bool full) {
  Add(std::string("ApplyDeviceDefaults ") + (full ? "full" : "dpi"));
  // Lets a test write the values that the defaults would leave in the database.
  if (on_defaults) on_defaults(full);
}

void RecordingEvents::CreateDefaultLights(SettingsDb&, int profile) { Add("CreateDefaultLights " + N(profile)); }

// --- WorkerWorld ------------------------------------------------------------------

WorkerWorld::WorkerWorld(bool real_time_clock, bool add_default_mice, bool threaded)
    : real_time(real_time_clock) {
  SetTextSource(&texts);
  // fake_clock is declared before emu, so it already exists when the emulator is given a reference
  // to it.
  emu = real_time ? std::make_unique<Emulator>() : std::make_unique<Emulator>(fake_clock);
  if (add_default_mice) {
    wireless = emu->AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
    swift = emu->AddModel(Swift8kModel(), {.cable = true});
  }
  // The manager runs on the emulator's backend, so the emulator has to be built first.
  dm = std::make_unique<DeviceManager>(emu->Backend(), clock(), settings);
  db.OpenForDevice(dir.path(), u"worker_test");
  const int profile = db.EnsureProfiles();
  (void)threaded;  // the worker's own thread starts only when a test starts it
  main = std::make_unique<TestWorker>(*dm, db, clock());
  // Falls back to profile 1 when EnsureProfiles returns 0 or less.
  main->set_current_profile(profile > 0 ? profile : 1);
  main->SetSupportRows(ShippedSupportRows());
  // Only the second and fourth jobs are set, and each just logs a line on the recorder so a test
  // can see that it ran.
  main->SetUpdateJobs({{}, [m = main.get()] { m->Add("FirmwareUpdateCheck"); }, {},
                       [m = main.get()] { m->Add("FirmwareUpgrade"); }});
}

WorkerWorld::~WorkerWorld() {
  // Stops the worker before the text source is unhooked and before the database, manager and
  // emulator are destroyed.
  main.reset();  // joins a worker thread before the rest goes
  SetTextSource(nullptr);
}

// Id 52 yields u"#52", so tests see which text was picked without needing its wording.
std::u16string WorkerWorld::Texts::Text(int id) { return u"#" + ToU16(id); }

void WorkerWorld::Set(const char16_t* key, int value) {
  // Writes to the worker's current profile, so changing the profile changes where the value lands.
  db.SetConfigValue(main->current_profile(), key, ToU16(value));
}

int WorkerWorld::Get(const char16_t* key) {
  std::u16string value;
  db.GetConfigValue(main->current_profile(), key, value);
  return static_cast<int>(ParseDecimal(value));
}

}  // namespace rodent::test
