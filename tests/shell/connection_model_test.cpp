// A model-based test of the connection state: from a seed it draws random
// sequences of what happens to the two emulated mice and what the user does
// (cables and the receiver plugged and pulled, the wireless mouse switched on
// and off, a drop in the middle of a write, a card picked, a change on the DPI
// page, a rodentctl command handed to the window), lets the window settle
// after each step, and checks the window against the emulator's registers:
//   - each card and the device title show the connection the emulator has;
//   - the DPI page offers the range and rates of the selected model's sensor;
//   - what a settings file holds for a reachable mouse is what the mouse holds;
//   - no change is lost: it is on the mouse, or kept and shown as not sent.
// A failure prints the seed and the shortest sequence that still fails.
//
// RODENT_MODEL_SECONDS=N runs sequences from RODENT_MODEL_SEED (default: the
// time) on for N seconds instead of the fixed seeds (scripts/soak --model).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ctl/ctl_handover.h"
#include "connection_fixture.h"
#include "device/device_manager.h"
#include "files/app_config.h"
#include "platform/paths.h"
#include "protocol/report_rate.h"
#include "protocol/sensor_table.h"
#include "store/schema.h"
#include "support/usb_change_of.h"

namespace rodent::test {
namespace {

namespace fs = std::filesystem;

enum class Ev {
  kCabledCable,      // plug or pull the cable model
  kWirelessReceiver, // plug or pull the wireless model's receiver
  kWirelessPower,    // switch the wireless mouse on or off
  kWirelessCable,    // plug or pull the wireless model's own cable
  kDropDuringWrite,  // the wireless mouse drops while a change is written
  kPick,             // a card picked on the home page
  kPageChange,       // a change on the DPI page
  kRodentctlSet,     // `rodentctl set rate N` handed to the window
};
constexpr int kEventKinds = 8;

struct Step {
  Ev ev = Ev::kPick;
  int a = 0;  // event argument drawn with the step
  int b = 0;
};

const int kStageDpi[] = {400, 800, 1200, 1600, 2400, 3200};
const int kRateCodes[] = {0x08, 0x04, 0x02, 0x01, 0x10, 0x20, 0x40};
const int kRateHz[] = {125, 250, 500, 1000, 2000, 4000, 8000};

std::string Describe(const Step& s) {
  switch (s.ev) {
    case Ev::kCabledCable: return "toggle the cable model's cable";
    case Ev::kWirelessReceiver: return "toggle the wireless model's receiver";
    case Ev::kWirelessPower: return "switch the wireless mouse on/off";
    case Ev::kWirelessCable: return "toggle the wireless model's cable";
    case Ev::kDropDuringWrite: return "the wireless mouse drops during a write of rate code " +
                                      std::to_string(kRateCodes[s.a % 4]);
    case Ev::kPick: return "pick the card of model " + std::to_string(1 + s.a % 2);
    case Ev::kPageChange:
      if (s.a % 2 == 0) return "pick rate code " + std::to_string(kRateCodes[s.b % 7]) + " on the DPI page";
      return "type " + std::to_string(kStageDpi[s.b % 6]) + " DPI into stage " + std::to_string(s.a % 4);
    case Ev::kRodentctlSet: return "rodentctl set rate " + std::to_string(kRateHz[s.a % 7]);
  }
  return "?";
}

std::vector<Step> Draw(uint64_t seed, int length) {
  std::mt19937_64 rng(seed);
  std::vector<Step> steps;
  for (int i = 0; i < length; ++i) {
    Step s;
    s.ev = static_cast<Ev>(rng() % kEventKinds);
    s.a = static_cast<int>(rng() % 1000);
    s.b = static_cast<int>(rng() % 1000);
    steps.push_back(s);
  }
  return steps;
}

class ConnectionModelTest : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ASSERT_TRUE(config_.ReadDeviceConfig(AppConfig::ConfigPath(ProgramFolder()), u""));
    HandCommandsToTheWindow(config_);
  }

  // A new world: empty folders, the wireless model behind its receiver (its
  // cable unplugged), the cable model on its cable.
  bool Fresh() {
    session_.reset();
    backend_.reset();
    emulator_.reset();
    fs::remove_all(root_ + "data");
    fs::remove_all(root_ + "config");
    expected_.clear();
    step_problem_.clear();
    StartWith([](Emulator& e) {
      e.AddModel(ProWirelessModel(), {.cable = true, .receiver = true});
      e.Plug(kWireless, Link::kCable, false);
      e.AddModel(Swift8kModel(), {.cable = true});
    });
    if (!session_ || !session_->window()) return false;
    // Device changes reach the window as the udev monitor hands them over.
    emulator_->SetHotplugCallback([this](const HotplugEvent& h) { window().OnUsbChange(UsbChangeOf(h)); });
    return Quiet();
  }

  // The worker sleeps with nothing queued, held or waiting to be read, and the
  // window has taken everything it said.
  bool Quiet() {
    auto settled = [&] {
      return window().counters().sleeping.load() && WorkerIdle() && !session_->devices().InputPending() &&
             session_->devices().HeldNoticeCount() == 0;
    };
    for (int round = 0; round < 3; ++round) {
      if (!WaitFor(settled)) return false;
      Pump();
    }
    return settled();
  }

  bool Reachable(int type) {
    if (type == kWirelessType) return emulator_->Plugged(kWireless, Link::kCable) || emulator_->Linked(kWireless);
    if (type == kCabledType) return emulator_->Plugged(kCabled, Link::kCable);
    return false;
  }
  bool OnCable(int type) { return emulator_->Plugged(type == kWirelessType ? kWireless : kCabled, Link::kCable); }
  MouseModel ModelOf(int type) { return type == kWirelessType ? ProWirelessModel() : Swift8kModel(); }
  int MouseOf(int type) { return type == kWirelessType ? kWireless : kCabled; }

  // A change the user made: the settings file of `type` keeps `value` for `key`.
  void Expect(int type, const std::u16string& key, int value) { expected_[type][key] = value; }

  // --- Steps ---------------------------------------------------------------------

  void Toggle(int mouse, Link link) { emulator_->Plug(mouse, link, !emulator_->Plugged(mouse, link)); }

  // A change on the DPI page when the device pages are there.
  void PageChange(int a, int b) {
    const int type = window().current_type();
    if (type <= 0 || !window().attached()) return;
    if (!user_->Select(window(), FrameId::kTabs, 2)) return;
    Pump();
    if (window().current_tab() != MainFrame::kTabDpi) return;
    if (a % 2 == 0) {
      const int code = kRateCodes[b % 7];
      if (!RateAllowed(RateClassFromCode(ModelOf(type).highest_rate), code)) return;
      if (user_->SelectData(window(), DpiId::kRate, code)) Expect(type, u"report_rate", code);
    } else {
      const int stage = a % 4;
      const int dpi = kStageDpi[b % 6];
      if (user_->EditDpiStage(window(), DpiId::kStages, stage, ToU16(dpi))) {
        Expect(type, DpiStageKey(stage, u"_value"), dpi);
      }
    }
  }

  // The model a `rodentctl set` without --type works on: the window's model
  // when its mouse answers and the window has read it; otherwise the one
  // rodentctl alone chooses, the first model whose mouse answers (the
  // wireless one is found first). 0 when no mouse answers.
  int CommandModel() {
    const int selected = window().current_type();
    if (selected > 0 && Reachable(selected) && window().WasRead(selected)) return selected;
    for (int type : {kWirelessType, kCabledType}) {
      if (Reachable(type)) return type;
    }
    return 0;
  }

  void RodentctlSet(int a) {
    const int target = CommandModel();
    const int hz = kRateHz[a % 7];
    const std::string text = std::to_string(hz);
    std::vector<const char*> argv{"rodentctl", "--emulate", "set", "rate", text.c_str()};
    CtlArgs args;
    if (!ParseCtlArgs(static_cast<int>(argv.size()), argv.data(), args)) return;
    InstanceAnswer answer;
    std::atomic<int> taken{-1};
    std::thread rodentctl([&] { taken = CtlHandOver(root_ + "run/", "Rodent", args, answer) ? 1 : 0; });
    WaitFor([&] { return taken.load() >= 0; });
    rodentctl.join();
    const int code = kRateCodes[a % 7];
    if (answer.status == kCtlOk && (target == 0 || Stored(target, u"report_rate") != ToU16(code))) {
      step_problem_ += "rodentctl set rate " + text + " succeeded, but model " + std::to_string(target) +
                       " stores rate code " + ToUtf8(Stored(target, u"report_rate")) + " (" + answer.err + "); ";
    }
    // Working on another model than the window's, it names the one it works on.
    const int selected = window().current_type();
    if (answer.status == kCtlOk && selected > 0 && target != selected && !Reachable(selected) &&
        answer.err.find("(type " + std::to_string(target) + ")") == std::string::npos) {
      step_problem_ += "rodentctl set rate " + text + " worked on model " + std::to_string(target) +
                       " without saying so; ";
    }
    // What it stored is the user's change, whatever it said of the mouse.
    const int stored_for = target > 0 ? target : window().current_type();
    if (stored_for > 0 && Stored(stored_for, u"report_rate") == ToU16(code)) Expect(stored_for, u"report_rate", code);
  }

  void Run(const Step& s) {
    switch (s.ev) {
      case Ev::kCabledCable: Toggle(kCabled, Link::kCable); break;
      case Ev::kWirelessReceiver: Toggle(kWireless, Link::kReceiver); break;
      case Ev::kWirelessPower: emulator_->SetMouseOn(kWireless, !emulator_->MouseOn(kWireless)); break;
      case Ev::kWirelessCable: Toggle(kWireless, Link::kCable); break;
      case Ev::kDropDuringWrite: {
        const bool armed = window().current_type() == kWirelessType && !OnCable(kWirelessType) &&
                           emulator_->Linked(kWireless);
        if (armed) emulator_->DropLinkAfterCommands(kWireless, 1);
        PageChange(0, s.a % 4);
        Quiet();
        emulator_->DropLinkAfterCommands(kWireless, 0);
        break;
      }
      case Ev::kPick: {
        const int type = 1 + s.a % 2;
        // The user picks a card that shows its mouse there.
        if (Card(type).state == 1) Pick(type);
        break;
      }
      case Ev::kPageChange: PageChange(s.a, s.b); break;
      case Ev::kRodentctlSet: RodentctlSet(s.a); break;
    }
  }

  // --- Invariants ------------------------------------------------------------------

  std::string Check() {
    std::ostringstream bad;
    const int selected = window().current_type();
    for (int type : {kWirelessType, kCabledType}) {
      const bool there = Reachable(type);
      if (Card(type).state != (there ? 1 : 0)) {
        bad << "the card of model " << type << " shows state " << Card(type).state << ", the mouse is "
            << (there ? "reachable" : "away") << "; ";
      }
    }
    const TextId title = selected > 0 && Reachable(selected) ? (OnCable(selected) ? text::kCable : text::kReceiver)
                                                              : text::kNoDevice;
    if (!TitleIs(title)) bad << "the title reads \"" << ToUtf8(DeviceTitle()) << "\", wanted \"" << ToUtf8(LanText(title)) << "\"; ";

    if (selected > 0) {
      const MouseModel m = ModelOf(selected);
      const SensorInfo& sensor = SensorByCode(m.sensor_code);
      const size_t rates = RateClassFromCode(m.highest_rate) == 7 ? 7 : 4;
      if (Slider().GetMaxProgress() != sensor.slider_max || Slider().GetMaxText() != sensor.max_text ||
          Slider().GetStepText() != sensor.step_text) {
        bad << "the DPI slider of model " << selected << " reaches " << Slider().GetMaxProgress() << " ("
            << ToUtf8(Slider().GetMaxText()) << ", step " << ToUtf8(Slider().GetStepText()) << "); ";
      }
      if (static_cast<size_t>(Rates().GetItemCount()) != rates) {
        bad << "the DPI page offers " << Rates().GetItemCount() << " rates for model " << selected << "; ";
      }
    }

    for (int type : {kWirelessType, kCabledType}) {
      const MouseState s = emulator_->State(MouseOf(type));
      const int sensor = ModelOf(type).sensor_code;
      const int unsent = window().worker().UnsentCount(type);
      // A mouse holds a value: the rate code, or a stage's raw value.
      auto holds = [&](const std::u16string& key, int value) {
        if (key == u"report_rate") return s.report_rate == value;
        for (int k = 0; k < 6; ++k) {
          if (key == DpiStageKey(k, u"_value")) return s.dpi_x[k] == EncodeDpi(sensor, value);
        }
        return false;
      };
      // What a settings file holds for a reachable mouse is what it holds.
      if (Reachable(type) && window().WasRead(type) && unsent == 0) {
        std::vector<std::u16string> keys{u"report_rate"};
        for (int k = 0; k < s.dpi_count && k < 6; ++k) keys.push_back(DpiStageKey(k, u"_value"));
        for (const std::u16string& key : keys) {
          const std::u16string stored = Stored(type, key.c_str());
          if (!holds(key, static_cast<int>(ParseDecimal(stored)))) {
            bad << "model " << type << " stores " << ToUtf8(key) << " = " << ToUtf8(stored)
                << " but its mouse holds another value; ";
          }
        }
      }
      // The selected mouse that answers has nothing left waiting for it.
      if (type == selected && Reachable(type) && unsent > 0) {
        bad << "model " << type << " answers but " << unsent << " of its changes still wait; ";
      }
      // No change is lost: kept in the settings, and on the mouse or waiting
      // for it (said in the title while its model is the selected one).
      for (const auto& [key, value] : expected_[type]) {
        if (Stored(type, key.c_str()) != ToU16(value)) {
          bad << "model " << type << " lost the change " << ToUtf8(key) << " = " << value << " (stored "
              << ToUtf8(Stored(type, key.c_str())) << "); ";
        } else if (!holds(key, value)) {
          if (unsent == 0) {
            bad << "the change " << ToUtf8(key) << " = " << value << " of model " << type
                << " is neither on the mouse nor waiting for it; ";
          } else if (type == selected && !TitleSaysNotSent()) {
            bad << "model " << type << " has changes waiting but the title does not say so; ";
          }
        }
      }
    }
    return bad.str();
  }

  // Runs `steps` in a new world; the failure (empty: none) and the step it
  // showed after (-1: right after the start).
  std::string Play(const std::vector<Step>& steps, int* failed_at) {
    *failed_at = -1;
    if (!Fresh()) return "the program did not settle after its start";
    std::string bad = Check();
    if (!bad.empty()) return bad;
    for (size_t i = 0; i < steps.size(); ++i) {
      Run(steps[i]);
      bad = std::exchange(step_problem_, {});
      if (!Quiet()) bad += "the window did not settle; ";
      bad += Check();
      if (!bad.empty()) {
        *failed_at = static_cast<int>(i);
        return bad;
      }
    }
    return {};
  }

  // The shortest sequence found that still fails: steps after the failing one
  // go, then single steps are taken out while it still fails.
  std::vector<Step> Shrink(std::vector<Step> steps, int failed_at, std::string* why) {
    if (failed_at >= 0) steps.resize(static_cast<size_t>(failed_at) + 1);
    bool smaller = true;
    while (smaller) {
      smaller = false;
      for (size_t i = 0; i < steps.size(); ++i) {
        std::vector<Step> without = steps;
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
        int at = -1;
        const std::string still = Play(without, &at);
        if (still.empty()) continue;
        if (at >= 0) without.resize(static_cast<size_t>(at) + 1);
        steps = without;
        *why = still;
        smaller = true;
        break;
      }
    }
    return steps;
  }

  // One seed: true when it held.
  bool Explore(uint64_t seed, int length) {
    const std::vector<Step> steps = Draw(seed, length);
    int at = -1;
    std::string why = Play(steps, &at);
    if (why.empty()) return true;
    const std::vector<Step> shortest = Shrink(steps, at, &why);
    std::ostringstream out;
    out << "seed " << seed << " fails: " << why << "\nshortest failing sequence (" << shortest.size()
        << " steps, from the start with both mice there):\n";
    for (size_t i = 0; i < shortest.size(); ++i) out << "  " << i + 1 << ". " << Describe(shortest[i]) << "\n";
    ADD_FAILURE() << out.str();
    return false;
  }

  AppConfig config_;
  std::map<int, std::map<std::u16string, int>> expected_;
  std::string step_problem_;  // what a step itself found wrong
};

// A sequence the soak found: with the window's wireless mouse switched off, a
// handed-over `rodentctl set` works on the cable model, as rodentctl alone
// does, and says so; the cable model keeps the change.
TEST_F(ConnectionModelTest, AHandedOverCommandWorksOnTheMouseThatAnswers) {
  const auto step = [](Ev ev, int a = 0) { return Step{ev, a, 0}; };
  const std::vector<Step> steps{
      step(Ev::kWirelessCable),  step(Ev::kWirelessCable),    step(Ev::kWirelessReceiver),
      step(Ev::kWirelessCable),  step(Ev::kWirelessPower),    step(Ev::kWirelessReceiver),
      step(Ev::kRodentctlSet, 2), step(Ev::kWirelessPower),   step(Ev::kWirelessCable),
      step(Ev::kPick, 0),        step(Ev::kWirelessPower),    step(Ev::kRodentctlSet, 3),
  };
  int at = -1;
  const std::string bad = Play(steps, &at);
  EXPECT_EQ(bad, "") << "after step " << at + 1;
  EXPECT_EQ(emulator_->State(kCabled).report_rate, kRateCodes[3]);
  EXPECT_EQ(Stored(kCabledType, u"report_rate"), ToU16(kRateCodes[3]));
}

// A sequence the soak found: with the window's wireless mouse switched off, a
// handed-over `rodentctl set` changes the cable model the window has not read
// yet; picking that model's card then reads it, and its settings file holds
// what the mouse holds, the change included.
TEST_F(ConnectionModelTest, ACommandOnAModelNotYetReadThenItsPick) {
  const std::vector<Step> steps{{Ev::kWirelessPower, 0, 0}, {Ev::kRodentctlSet, 4, 0}, {Ev::kPick, 1, 0}};
  int at = -1;
  const std::string bad = Play(steps, &at);
  EXPECT_EQ(bad, "") << "after step " << at + 1;
  EXPECT_EQ(emulator_->State(kCabled).report_rate, kRateCodes[4]);
  EXPECT_EQ(Stored(kCabledType, u"report_rate"), ToU16(kRateCodes[4]));
}

TEST_F(ConnectionModelTest, TheWindowAgreesWithTheMiceInRandomSequences) {
  const char* seconds = std::getenv("RODENT_MODEL_SECONDS");
  if (seconds && std::atoi(seconds) > 0) {
    // The soak: sequences from one seed on, for as long as asked.
    const char* first = std::getenv("RODENT_MODEL_SEED");
    uint64_t seed = first ? std::strtoull(first, nullptr, 10)
                          : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
    int sequences = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (!Explore(seed, 30)) break;
      ++seed;
      ++sequences;
    }
    std::printf("model: %d sequences held (next seed %llu)\n", sequences, static_cast<unsigned long long>(seed));
    return;
  }
  for (uint64_t seed : {11u, 23u, 37u, 41u, 59u, 67u}) {
    SCOPED_TRACE(seed);
    if (!Explore(seed, 24)) break;
  }
}

}  // namespace
}  // namespace rodent::test
