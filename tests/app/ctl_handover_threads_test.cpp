// rodentctl beside a running window: every command handed over gives what it
// gives alone (output, status, settings, reports to the mouse), read-only
// commands leave the settings as they were, and the hand-over stays bounded
// when many commands come at once for a slow mouse.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "app/ctl/ctl_diagnose.h"
#include "app/ctl/ctl_handover.h"
#include "app/ctl/ctl_update.h"
#include "app/ctl_fixture.h"
#include "device/device_manager.h"
#include "device/device_worker.h"
#include "device/mouse_lock_guard.h"
#include "emulator/emulator.h"
#include "files/app_config.h"
#include "platform/app_settings.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "store/settings_db.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"
#include "update/http_server.h"
#include "update/test_key.h"
#include "update/zip_maker.h"

using namespace rodent;

namespace {

using test::TempFolder;
using test::WaitFor;

// Every settings file of a data folder, row by row (and the mark of the
// mouse's first read), as text.
std::string DumpStore(const std::string& data_folder) {
  std::string dump;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(data_folder + "db", ec)) {
    if (e.path().extension() == ".db") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      dump += file.filename().string() + ": unreadable\n";
      continue;
    }
    auto query = [&](const std::string& sql) {
      std::vector<std::vector<std::string>> rows;
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
      while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          const auto* text = sqlite3_column_text(st, c);
          row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
      }
      sqlite3_finalize(st);
      return rows;
    };
    dump += "== " + file.filename().string() + " user_version " + query("PRAGMA user_version").at(0).at(0) + "\n";
    for (const auto& table : query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      dump += "-- " + table[0] + "\n";
      for (const auto& row : query("SELECT * FROM \"" + table[0] + "\" ORDER BY rowid")) {
        for (const std::string& v : row) dump += v + "|";
        dump += "\n";
      }
    }
    sqlite3_close(db);
  }
  return dump;
}

// The write reports (commands below 0x10) every mouse got, in order.
std::vector<std::vector<uint8_t>> WriteReports(const Emulator& emu) {
  std::vector<std::vector<uint8_t>> writes;
  for (int m = 0; m < emu.MouseCount(); ++m) {
    for (Link link : {Link::kCable, Link::kReceiver}) {
      for (const WrittenReport& r : emu.Writes(m, link)) {
        if (r.data.size() > 1 && r.data[1] < 0x10) writes.push_back(r.data);
      }
    }
  }
  return writes;
}

// What every mouse's boot loader took: started, finished, the image.
std::string BootLoaders(const Emulator& emu) {
  std::string all;
  for (int m = 0; m < emu.MouseCount(); ++m) {
    const BootLoaderState s = emu.BootLoader(m);
    all += std::to_string(m) + (s.started ? " started" : "") + (s.finished ? " finished" : "") + " " +
           std::to_string(s.data_reports) + " " + std::string(s.image.begin(), s.image.end()) + "\n";
  }
  return all;
}

void ClearWrites(Emulator& emu) {
  for (int m = 0; m < emu.MouseCount(); ++m) {
    for (Link link : {Link::kCable, Link::kReceiver}) emu.ClearWrites(m, link);
  }
}

std::string WithoutEmulationNote(std::string out) {
  const size_t note = out.find("note: the emulated mouse");
  if (note != std::string::npos) out.erase(note, out.find('\n', note) + 1 - note);
  return out;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// A window without pages: its worker (with the mice's locks around each task),
// its settings, and its socket that runs handed-over commands, as rodent runs them.
class Window {
 public:
  Window(Emulator& emu, const AppConfig& config, const std::string& data, const std::string& run,
         const std::string& config_folder)
      : dm_(emu.Backend(), emu.clock(), settings_),
        catalog_(config.models, ProgramFolder(), data),
        worker_(dm_, db_, catalog_, events_),
        lend_{dm_, worker_, db_, emu.Backend(), config, CtlMiceMode(true, ""), "70-rodent.rules"},
        instance_(run, "Rodent") {
    lend_.data_folder = data;
    lend_.lock_folder = run;
    lend_.clock = &emu.clock();
    lend_.config_folder = config_folder;
    lend_.emulator = &emu;
    worker_.SetSupportRows(config.support_rows);
    worker_.SetTaskGuard(MouseLockGuard(emu.Backend(), run, "Rodent"));
    worker_.Start();
    worker_.QueueTask(TaskId::kStartupScan);
    started_ = WaitFor([&] { return Idle() && worker_.counters().tasks_done.load() >= 1; }, std::chrono::seconds(20));
    listening_ = instance_.Acquire() == SingleInstance::Result::kFirst;
    instance_.SetCommandHandler([this](const std::vector<std::string>& words, const CommandChannel& channel) {
      return CtlRunHandedOver(lend_, words, channel);
    });
    listening_ = listening_ && instance_.Listen([](const InstanceRequest&) {}, nullptr);
  }

  bool ready() const { return started_ && listening_; }
  bool Idle() { return worker_.tasks().Empty() && worker_.counters().tasks_done >= worker_.counters().tasks_run; }
  CtlWindow& lend() { return lend_; }
  DeviceWorker& worker() { return worker_; }

 private:
  MemorySettings settings_;
  DeviceManager dm_;
  SettingsDb db_;
  FileModelCatalog catalog_;
  NoDeviceEvents events_;
  DeviceWorker worker_;
  CtlWindow lend_;
  SingleInstance instance_;  // last: no command runs once the rest goes
  bool started_ = false;
  bool listening_ = false;
};

// One emulated machine: the mice, a data folder (XDG_DATA_HOME) and a runtime
// folder; the configuration folder (update.conf, trusted keys) may be shared.
class Machine {
 public:
  explicit Machine(const AppConfig& config, const std::string& scenario = Emulator::DefaultScenario(),
                   const std::string& config_folder = "")
      : config_(config), config_folder_(config_folder) {
    std::filesystem::create_directories(run_);
    std::filesystem::permissions(run_, std::filesystem::perms::owner_all);
    loaded_ = emu_.LoadScenario(scenario);
    setenv("XDG_DATA_HOME", temp_.str().c_str(), 1);
    data_ = DataFolder("Rodent");
  }

  bool loaded() const { return loaded_; }
  Emulator& emu() { return emu_; }
  const std::string& data() const { return data_; }
  const std::string& run() const { return run_; }

  Window& StartWindow() {
    setenv("XDG_DATA_HOME", temp_.str().c_str(), 1);
    window_ = std::make_unique<Window>(emu_, config_, data_, run_, config_folder_);
    return *window_;
  }
  void StopWindow() { window_.reset(); }
  Window* window() { return window_.get(); }

  // rodentctl alone: its own scan, worker and settings, under the mice's locks.
  Outcome Alone(const std::vector<std::string>& words) {
    setenv("XDG_DATA_HOME", temp_.str().c_str(), 1);
    CtlArgs args;
    std::vector<const char*> argv{"rodentctl", "--emulate"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    Outcome o;
    if (!ParseCtlArgs(static_cast<int>(argv.size()), argv.data(), args)) return o;
    std::ostringstream out, err;
    MemorySettings settings;
    DeviceManager dm(emu_.Backend(), emu_.clock(), settings);
    CtlContext ctx{dm, config_, emu_.Backend(), true, "70-rodent.rules", out, err, nullptr};
    ctx.json = args.json;
    ctx.config_folder = config_folder_;
    ctx.emulator = &emu_;
    ctx.clock = &emu_.clock();
    DeviceLocks locks(run_, "Rodent");
    ctx.locks = &locks;
    o.status = RunCtlCommand(ctx, args.command, args.args);
    o.out = out.str();
    o.err = err.str();
    return o;
  }

  // rodentctl with the window running: handed over.
  Outcome HandedOver(const std::vector<std::string>& words, bool* taken = nullptr) {
    CtlArgs args;
    std::vector<const char*> argv{"rodentctl", "--emulate"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    Outcome o;
    if (!ParseCtlArgs(static_cast<int>(argv.size()), argv.data(), args)) return o;
    InstanceAnswer answer;
    const bool was_taken = CtlHandOver(run_, "Rodent", args, answer);
    if (taken) *taken = was_taken;
    if (!was_taken) return o;
    o.status = answer.status;
    o.out = answer.out;
    o.err = answer.err;
    return o;
  }

 private:
  const AppConfig& config_;
  const std::string config_folder_;
  const TempFolder temp_{"rodent-handover"};
  const std::string run_ = temp_.str() + "run/";
  std::string data_;
  Emulator emu_;  // real time, as a mouse
  bool loaded_ = false;
  std::unique_ptr<Window> window_;
};

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_data_home_ = old != nullptr;
    if (old) old_data_home_ = old;
    ASSERT_TRUE(config_.ReadDeviceConfig(AppConfig::ConfigPath(ProgramFolder()), u""));
    // Relative file names start from the same folder both ways.
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(files_.path());
    std::ofstream(files_.path() / "jump.xml", std::ios::binary) << test::kOneMacroFile;
    // Firmware 9.99: offered by the service and lying beside rodentctl, signed
    // by a key the user trusts, and once without a signature.
    const std::string zip = (files_.path() / "signed.zip").string();
    ASSERT_TRUE(test::MakeZip(zip, {{"firmware     -999.bin", image_}}));
    package_ = test::ReadWhole(zip);
    std::ofstream(zip + ".sig", std::ios::binary) << trusted_.Sign(package_);
    std::ofstream(files_.path() / "raw.zip", std::ios::binary) << package_;
    std::filesystem::create_directories(config_folder_);
    trusted_.TrustIn(config_folder_);
    ServeFirmware(server_);
  }

  void ServeFirmware(test::TestServer& server) {
    server.Set("/fw/mouse/version", "999");
    server.Set("/fw/mouse/firmware-999.zip", package_);
    server.Set("/fw/mouse/firmware-999.zip.sig", trusted_.Sign(package_));
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    if (had_data_home_) {
      setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

  AppConfig config_;
  const TempFolder files_{"rodent-handover-files"};
  const std::string config_folder_ = files_.str() + "config/";
  test::TestKey trusted_;
  const std::string image_ = std::string(480, '\x5A') + std::string(20, '\x01');
  std::string package_;
  test::TestServer server_;
  std::filesystem::path old_cwd_;
  bool had_data_home_ = false;
  std::string old_data_home_;
};

struct Case {
  const char* name;
  std::vector<std::vector<std::string>> before;  // run first, the same way
  std::vector<std::string> words;
  bool read_only;
  std::optional<int> status = {};  // what it must give (both ways give the same)
};

// Each command, run alone (the window closed) and handed over (the window
// open), from the same start: two machines whose windows read the same mice.
// Output, status, settings and the reports the mice got are the same; a
// read-only command changes no settings either way.
TEST_F(HandOverTest, EveryCommandGivesTheSameHandedOverAsAlone) {
  const std::string fw = server_.Url("/fw");
  const std::vector<Case> cases = {
      {"list", {}, {"list"}, true},
      {"list json", {}, {"list", "--json"}, true},
      {"show", {}, {"show"}, true},
      // The window reads only its model: model 2's first read (which fills its file) comes first.
      {"show the model the window does not show", {{"show", "--type=2"}}, {"show", "--type=2", "--json"}, true},
      {"set", {}, {"set", "rate", "500", "dpi", "400:#FF0000,1600", "liftoff", "2"}, false},
      {"set on the other model", {}, {"set", "--type=2", "rate", "4000"}, false},
      {"set refused", {}, {"set", "rate", "333"}, false},
      {"light", {}, {"light"}, true},
      {"light json", {}, {"light", "--json"}, true},
      {"light set", {}, {"light", "set", "breathing", "speed=1", "colours=#FF0000,#00FF00"}, false},
      {"light reset", {{"light", "set", "steady", "brightness=1"}}, {"light", "reset"}, false},
      {"key list", {}, {"key", "list"}, true},
      {"key list other model", {{"show", "--type=2"}}, {"key", "list", "--type=2"}, true},
      {"key set", {}, {"key", "set", "4", "key:ctrl+shift+f5"}, false},
      {"key set macro", {{"macro", "import", "jump.xml"}}, {"key", "set", "5", "macro:Jump"}, false},
      {"key set refused for button 1", {}, {"key", "set", "1", "disable"}, false},
      {"key reset", {{"key", "set", "3", "disable"}}, {"key", "reset"}, false},
      {"profile list", {}, {"profile", "list"}, true},
      {"profile select", {}, {"profile", "select", "2"}, false},
      {"profile rename", {}, {"profile", "rename", "3", "Shooter"}, false},
      {"profile export", {}, {"profile", "export", "2", "two.xml"}, true},
      {"profile import", {{"set", "rate", "250"}, {"profile", "export", "1", "one.xml"}, {"profile", "select", "2"}},
       {"profile", "import", "one.xml"}, false},
      {"macro list", {{"macro", "import", "jump.xml"}}, {"macro", "list", "--json"}, true},
      {"macro show", {{"macro", "import", "jump.xml"}}, {"macro", "show", "1"}, true},
      {"macro import", {}, {"macro", "import", "jump.xml"}, false},
      {"macro delete", {{"macro", "import", "jump.xml"}}, {"macro", "delete", "1"}, false},
      {"macro delete refused", {{"macro", "import", "jump.xml"}, {"key", "set", "5", "macro:1"}},
       {"macro", "delete", "1"}, false},
      {"firmware check", {}, {"firmware", "check", "--server", fw}, true, kCtlOk},
      {"firmware check of the receiver model", {}, {"firmware", "check", "--type=1", "--server", fw}, true, kCtlOk},
      {"firmware check of the other", {}, {"firmware", "check", "--type", "2", "--server", fw}, true, kCtlOk},
      {"firmware update from the service", {}, {"firmware", "update", "--type=1", "--server", fw}, false, kCtlOk},
      {"firmware update of a signed file", {}, {"firmware", "update", "--file", "signed.zip"}, false, kCtlOk},
      {"firmware update of an unsigned file", {}, {"firmware", "update", "--file", "raw.zip"}, false, kCtlUpdateFailed},
      {"firmware update --unsigned", {}, {"firmware", "update", "--type=1", "--file", "raw.zip", "--unsigned"}, false, kCtlOk},
      {"firmware usage error", {}, {"firmware", "check", "--unsigned"}, false, kCtlUsage},
      {"firmware json refused", {}, {"firmware", "check", "--json"}, false, kCtlUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine alone(config_, Emulator::DefaultScenario(), config_folder_);
    Machine handed(config_, Emulator::DefaultScenario(), config_folder_);
    ASSERT_TRUE(alone.loaded() && handed.loaded());
    ASSERT_TRUE(alone.StartWindow().ready());
    alone.StopWindow();
    ASSERT_TRUE(handed.StartWindow().ready());
    for (const auto& words : c.before) {
      ASSERT_EQ(alone.Alone(words).status, 0);
      bool taken = false;
      ASSERT_EQ(handed.HandedOver(words, &taken).status, 0);
      ASSERT_TRUE(taken);
    }
    ASSERT_TRUE(WaitFor([&] { return handed.window()->Idle(); }));
    ASSERT_EQ(DumpStore(alone.data()), DumpStore(handed.data())) << "the two machines start alike";
    const std::string before = DumpStore(alone.data());
    ClearWrites(alone.emu());
    ClearWrites(handed.emu());

    const Outcome a = alone.Alone(c.words);
    bool taken = false;
    const Outcome h = handed.HandedOver(c.words, &taken);
    ASSERT_TRUE(taken) << "the window took it";
    ASSERT_TRUE(WaitFor([&] { return handed.window()->Idle(); }));

    EXPECT_EQ(a.status, h.status);
    if (c.status) {
      EXPECT_EQ(a.status, *c.status) << a.err;
    }
    // Alone, `set` adds that the emulated mouse ends with the command; the window's lives on.
    EXPECT_EQ(WithoutEmulationNote(a.out), h.out);
    EXPECT_EQ(a.err, h.err);
    EXPECT_EQ(DumpStore(alone.data()), DumpStore(handed.data()));
    EXPECT_EQ(WriteReports(alone.emu()), WriteReports(handed.emu()));
    EXPECT_EQ(BootLoaders(alone.emu()), BootLoaders(handed.emu()));
    if (c.read_only) {
      EXPECT_EQ(DumpStore(alone.data()), before) << "a read-only command changed the settings";
      EXPECT_TRUE(WriteReports(alone.emu()).empty());
      EXPECT_EQ(BootLoaders(alone.emu()).find("started"), std::string::npos);
    }
  }
}

// A `set` for a mouse that does not take it says what became of the change,
// with the same status alone and handed over. The window keeps the change and
// sends it when the mouse answers again; alone nothing keeps it for the mouse
// (and the window's first read would replace it), so the settings file keeps
// what the mouse holds.
TEST_F(HandOverTest, ASetTheMouseDoesNotTakeSaysWhatBecameOfTheChange) {
  struct Fault {
    const char* name;
    bool switched_off;  // else the mouse drops at the write's first command
    int status;
    const char* alone_says;
  };
  const Fault faults[] = {
      {"the mouse is switched off", true, kCtlNoMouse, "a receiver was found, but its mouse does not answer"},
      {"the mouse drops during the write", false, kCtlDeviceError, "the mouse did not answer; nothing was changed"},
  };
  const std::vector<std::string> words{"set", "rate", "500"};
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    Machine alone(config_), handed(config_);
    ASSERT_TRUE(alone.loaded() && handed.loaded());
    for (Machine* m : {&alone, &handed}) m->emu().Plug(1, Link::kCable, false);  // the wireless model only
    ASSERT_TRUE(alone.StartWindow().ready());
    alone.StopWindow();
    ASSERT_TRUE(handed.StartWindow().ready());
    DeviceWorker& window = handed.window()->worker();
    const std::string before = DumpStore(alone.data());
    ASSERT_EQ(before, DumpStore(handed.data()));
    const uint8_t rate = alone.emu().State(0).report_rate;
    ASSERT_NE(rate, 0x02);
    if (f.switched_off) {
      for (Machine* m : {&alone, &handed}) m->emu().SetMouseOn(0, false);
      ASSERT_TRUE(WaitFor([&] { return !window.mouse_link() && handed.window()->Idle(); }));
    } else {
      // Alone, the scan and read come first: as many commands as `show` makes.
      ClearWrites(alone.emu());
      ASSERT_EQ(alone.Alone({"show"}).status, kCtlOk);
      const int read = static_cast<int>(alone.emu().Writes(0, Link::kReceiver).size());
      alone.emu().DropLinkAfterCommands(0, read + 1);
      handed.emu().DropLinkAfterCommands(0, 1);
    }

    const Outcome a = alone.Alone(words);
    bool taken = false;
    const Outcome h = handed.HandedOver(words, &taken);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(WaitFor([&] { return handed.window()->Idle(); }));
    EXPECT_EQ(a.status, f.status) << a.err;
    EXPECT_EQ(h.status, f.status) << h.err;
    EXPECT_NE(a.err.find(f.alone_says), std::string::npos) << a.err;
    EXPECT_EQ(a.err.find("kept"), std::string::npos) << a.err;
    EXPECT_NE(h.err.find("the change is kept and is sent when the mouse answers again"), std::string::npos) << h.err;
    EXPECT_EQ(DumpStore(alone.data()), before) << "alone, the settings file keeps what the mouse holds";
    EXPECT_NE(DumpStore(handed.data()), before) << "the window keeps the change";
    EXPECT_EQ(window.UnsentCount(1), 1);
    EXPECT_EQ(alone.emu().State(0).report_rate, rate);
    EXPECT_EQ(handed.emu().State(0).report_rate, rate);

    // The mouse answers again: the window sends what it kept, and reads nothing over it.
    handed.emu().SetMouseOn(0, true);
    EXPECT_TRUE(WaitFor([&] { return handed.emu().State(0).report_rate == 0x02 && window.UnsentCount(1) == 0; }));
    ASSERT_TRUE(WaitFor([&] { return handed.window()->Idle(); }));
    const Outcome shown = handed.HandedOver({"show", "--json"});
    EXPECT_EQ(shown.status, kCtlOk) << shown.err;
    EXPECT_NE(shown.out.find("\"rate_hz\": 500"), std::string::npos) << shown.out;
  }
}

// Alone, without any window: the first read of a mouse fills the settings
// from it (once); from then on the read-only commands leave every settings
// file as it was, whatever the mouse holds meanwhile.
TEST_F(HandOverTest, ReadOnlyCommandsLeaveTheSettingsAsTheyWere) {
  Machine m(config_);
  ASSERT_TRUE(m.loaded());
  ASSERT_EQ(m.Alone({"show"}).status, 0);
  const std::string first = DumpStore(m.data());
  EXPECT_NE(first.find("user_version 1"), std::string::npos) << "the first read is marked";
  ASSERT_EQ(m.Alone({"set", "rate", "500"}).status, 0);
  const std::string stored = DumpStore(m.data());

  // The mouse forgets (as a fresh emulated mouse does): reading it changes nothing stored.
  Machine fresh(config_);
  std::filesystem::copy(m.data(), fresh.data(), std::filesystem::copy_options::recursive |
                                                    std::filesystem::copy_options::overwrite_existing);
  const std::vector<std::vector<std::string>> read_only = {
      {"list"},          {"show"},       {"show", "--json"},   {"light"},  {"key", "list"},
      {"macro", "list"}, {"profile", "list"}, {"show", "--type=2"},
  };
  std::string now = DumpStore(fresh.data());
  ASSERT_EQ(now, stored);
  for (const auto& words : read_only) {
    EXPECT_EQ(fresh.Alone(words).status, 0) << words[0];
  }
  // The other model's file was new: its first read filled it. Nothing else moved.
  const auto section = [](const std::string& dump, const std::string& file) {
    const size_t start = dump.find("== " + file);
    if (start == std::string::npos) return std::string("(none)");
    const size_t end = dump.find("\n== ", start + 1);
    return dump.substr(start, end == std::string::npos ? end : end + 1 - start);
  };
  const std::string after = DumpStore(fresh.data());
  EXPECT_EQ(section(after, "rodent_pro_wireless"), section(stored, "rodent_pro_wireless"));
  EXPECT_NE(section(after, "rodent_swift_8k").find("user_version 1"), std::string::npos);
  for (const auto& words : read_only) EXPECT_EQ(fresh.Alone(words).status, 0) << words[0];
  EXPECT_EQ(DumpStore(fresh.data()), after);
  std::ostringstream out, err;
  RunCtlDiagnose({}, ProgramFolder(), out, err);
  EXPECT_EQ(DumpStore(fresh.data()), after) << "diagnose";
}

// Many commands at once for a slow mouse: they run one at a time; one that
// waits says so after the notice time and gives up with exit 10 at the limit,
// changing nothing; the others do all they say. A command line of any size
// rodentctl takes is handed over or refused, never run beside the window.
TEST_F(HandOverTest, ManyCommandsForASlowMouseWaitTheirTurnOrGiveUp) {
  Machine m(config_, "mouse RPW1 receiver latency=100\nmouse RS8K cable\n");
  ASSERT_TRUE(m.loaded());
  Window& window = m.StartWindow();
  ASSERT_TRUE(window.ready());
  window.lend().turn_notice = std::chrono::milliseconds(100);
  window.lend().turn_limit = std::chrono::milliseconds(1000);

  // Each selects a profile: a whole profile to the slow mouse, well over the limit for five.
  constexpr int kClients = 6;
  std::vector<Outcome> outcomes(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] { outcomes[size_t(i)] = m.HandedOver({"profile", "select", std::to_string(1 + i % 4)}); });
  }
  // And the other model, which waits for nobody's turn but the mice's locks.
  const Outcome other = m.HandedOver({"show", "--type=2"});
  for (auto& c : clients) c.join();
  EXPECT_EQ(other.status, 0) << other.err;

  int done = 0, gave_up = 0;
  for (const Outcome& o : outcomes) {
    if (o.status == 0) {
      ++done;
      EXPECT_NE(o.out.find(" is active"), std::string::npos) << o.out;
    } else {
      ++gave_up;
      EXPECT_EQ(o.status, kCtlBusy) << o.err;
      EXPECT_EQ(o.err,
                "rodentctl: waiting for the Rodent Pro Wireless: the window or another rodentctl is using the mouse\n"
                "rodentctl: the Rodent Pro Wireless stayed in use by the window or another rodentctl for 1 s; try "
                "again when it is done\n");
    }
  }
  EXPECT_GE(done, 1);
  EXPECT_GE(gave_up, 1) << "six whole profiles to a slow mouse take longer than a second";
  ASSERT_TRUE(WaitFor([&] { return window.Idle(); }));

  // The window still serves, and what it says is what it stored.
  const Outcome list = m.HandedOver({"profile", "list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("* " + std::to_string(window.worker().current_profile()) + " "), std::string::npos)
      << list.out;

  // Large command lines: handed over whole, or refused with a message.
  bool taken = false;
  const std::string long_name(9000, 'n');
  const Outcome renamed = m.HandedOver({"profile", "rename", "3", long_name}, &taken);
  EXPECT_TRUE(taken);
  EXPECT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_NE(m.HandedOver({"profile", "list"}).out.find(long_name), std::string::npos);
  const Outcome refused = m.HandedOver({"profile", "rename", "3", std::string(kMaxCommandBytes, 'n')}, &taken);
  EXPECT_TRUE(taken) << "refused, not run beside the window";
  EXPECT_EQ(refused.status, kCtlUsage);
  EXPECT_NE(refused.err.find("too large"), std::string::npos) << refused.err;
}

}  // namespace

// A firmware update handed over runs for as long as it takes, and its progress
// reaches rodentctl while it runs. Meanwhile a second update is refused at
// once and nothing of it starts; once the first has ended, the next one runs.
TEST_F(HandOverTest, OneFirmwareUpdateAtATimeWithItsProgressAsItComes) {
  Machine m(config_, Emulator::DefaultScenario(), config_folder_);
  ASSERT_TRUE(m.loaded());
  ASSERT_TRUE(m.StartWindow().ready());
  // The package stops halfway: the first update holds its claim until the service goes.
  auto stalling = std::make_unique<test::TestServer>();
  ServeFirmware(*stalling);
  stalling->Set("/fw/mouse/firmware-999.zip", test::Reply{200, package_, "", false, true});

  std::mutex mutex;
  std::vector<std::string> notes;
  InstanceAnswer first;
  std::atomic<bool> first_done{false};
  std::thread running([&] {
    CtlArgs args;
    const std::string url = stalling->Url("/fw");
    const char* argv[] = {"rodentctl", "--emulate", "firmware", "update", "--type=1", "--server", url.c_str()};
    ASSERT_TRUE(ParseCtlArgs(7, argv, args));
    EXPECT_TRUE(CtlHandOver(m.run(), "Rodent", args, first, [&](const std::string& line) {
      std::lock_guard lock(mutex);
      notes.push_back(line);
    }));
    first_done = true;
  });
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(mutex);
    return !notes.empty();
  })) << "no progress came while the download ran";
  EXPECT_FALSE(first_done.load());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(notes.front().rfind("rodentctl: firmware downloading ", 0), 0u) << notes.front();
  }

  // A second update, of either model, from a file or the service: refused, not queued.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"firmware", "update", "--file", "signed.zip"},
        std::vector<std::string>{"firmware", "update", "--type=1", "--server", server_.Url("/fw")}}) {
    const Outcome second = m.HandedOver(words);
    EXPECT_EQ(second.status, kCtlBusy);
    EXPECT_EQ(second.err,
              "rodentctl: a firmware update is running (in the window or from another rodentctl); nothing was "
              "started: try again when it is done\n");
  }
  EXPECT_EQ(BootLoaders(m.emu()).find("started"), std::string::npos);
  EXPECT_TRUE(server_.Requests().empty()) << "the refused update asked the service";

  stalling.reset();  // the download fails: the first update ends, and says why
  running.join();
  EXPECT_EQ(first.status, kCtlUpdateFailed) << first.err;
  EXPECT_EQ(notes.back().rfind("rodentctl: the firmware update failed", 0), 0u) << notes.back();

  const Outcome next = m.HandedOver({"firmware", "update", "--file", "signed.zip"});
  EXPECT_EQ(next.status, kCtlOk) << next.err;
  EXPECT_NE(next.out.find("firmware image written (500 bytes, signed with trusted-keys.pem #1)"), std::string::npos)
      << next.out;
  EXPECT_NE(next.err.find("rodentctl: firmware writing"), std::string::npos) << next.err;
}
