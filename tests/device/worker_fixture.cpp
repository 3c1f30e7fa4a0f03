#include "worker_fixture.h"

#include <random>

#include "common/text.h"
#include "common/texts.h"

namespace rodent::testing {

std::vector<ConfigSupportRow> ShippedSupportRows() {
  return {{0x1209, 0x5A01, 1, kModeCable, u"RPW1"},
          {0x1209, 0x5A02, 1, kModeReceiver, u"RPW1"},
          {0x1209, 0x5A03, 2, kModeCable, u"RS8K"}};
}

ScratchDir::ScratchDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("rodent-worker-" + std::to_string(rd()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// --- RecordingMainDef -----------------------------------------------------------

void RecordingMainDef::Add(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(line);
}

std::vector<std::string> RecordingMainDef::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void RecordingMainDef::ClearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

bool RecordingMainDef::Logged(const std::string& line) const { return CountOf(line) > 0; }

int RecordingMainDef::CountOf(const std::string& line) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const std::string& l : log_) n += l == line;
  return n;
}

void RecordingMainDef::ApplyDeviceDefaults(bool full) {
  Add(std::string("ApplyDeviceDefaults ") + (full ? "full" : "dpi"));
  if (on_defaults) on_defaults(full);
}

void RecordingMainDef::ShowFirmwareVersion(const std::u16string& text,
                                           const std::u16string& second) {
  Add("Firmware " + ToUtf8(text) + " | " + ToUtf8(second));
}

void RecordingMainDef::MacroUploadRefused(int key_slot, int macro_id, int event_count) {
  Add("MacroRefused " + std::to_string(key_slot) + " " + std::to_string(macro_id) + " " +
      std::to_string(event_count));
}

void RecordingMainDef::SetBatteryDisplays(int type, int level, int status) {
  Add("Battery " + std::to_string(type) + " " + std::to_string(level) + " " +
      std::to_string(status));
}

void RecordingMainDef::SetListDeviceState(int type, int mode, int state) {
  Add("ListState " + std::to_string(type) + " " + std::to_string(mode) + " " +
      std::to_string(state));
}

void RecordingMainDef::SetDpiSliderRange(int min_pos, int max_pos, const std::u16string& max_text,
                                         const std::u16string& step_text) {
  Add("SliderRange " + std::to_string(min_pos) + " " + std::to_string(max_pos) + " " +
      ToUtf8(max_text) + " " + ToUtf8(step_text));
}

void RecordingMainDef::ConfirmDialog(MDialog* dialog) {
  Add(std::string("Confirm ") + (dialog ? "dialog" : "null"));
}

// --- WorkerWorld ------------------------------------------------------------------

WorkerWorld::WorkerWorld(bool real_time_clock, bool add_default_mice, bool threaded)
    : real_time(real_time_clock) {
  SetTextSource(&texts);
  emu = real_time ? std::make_unique<Emulator>() : std::make_unique<Emulator>(fake_clock);
  if (add_default_mice) {
    wireless = emu->AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
    swift = emu->AddModel(Swift8kModel(), {.cable = true});
  }
  dm = std::make_unique<DeviceManager>(emu->Backend(), clock(), settings);
  db.OpenForDevice(dir.path(), u"worker_test");
  const int profile = db.EnsureProfiles();
  if (threaded) {
    main = std::make_unique<ThreadedMainDef>(*dm, db, clock());
  } else {
    main = std::make_unique<RecordingMainDef>(*dm, db, clock());
  }
  main->set_current_profile(profile > 0 ? profile : 1);
  main->SetSupportRows(ShippedSupportRows());
}

WorkerWorld::~WorkerWorld() {
  main.reset();  // joins a worker thread before the rest goes
  SetTextSource(nullptr);
}

std::u16string WorkerWorld::Texts::Text(int id) { return u"#" + ToU16(id); }

void WorkerWorld::Set(const char16_t* key, int value) {
  db.SetConfigValue(main->current_profile(), key, ToU16(value));
}

int WorkerWorld::Get(const char16_t* key) {
  std::u16string value;
  db.GetConfigValue(main->current_profile(), key, value);
  return static_cast<int>(ParseDecimal(value));
}

}  // namespace rodent::testing
