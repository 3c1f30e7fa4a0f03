#pragma once
// One owner of each mouse: while the window runs (same user, same mice),
// rodentctl hands every command of the table to the window over the window's
// owner-only socket, the window runs it, and rodentctl prints what it printed
// and exits with its status. So the window shows what rodentctl changed, and
// the two never work on one mouse at once.
//
// In the window a command runs with the same session as in rodentctl
// (CtlSession): on the window's own worker and settings when the window works
// on the command's model and has read it; otherwise (another attached model,
// a model the window has not read) with a worker of its own on the window's
// mice, under the mice's locks, exactly as rodentctl alone would.
//
// Bounded and fair: handed-over commands for one mouse run one at a time, in
// the order they came; one that waits for its turn says so after a second and
// gives up after the busy lock's 30 s (exit 10). A command line too large to
// hand over is refused with a message, never run beside the window.
//
// firmware runs as one task of the window's worker, which so leaves every
// mouse alone until the upgrade ends, however long it takes (only the wait for
// a turn is limited); its progress reaches rodentctl line by line as it comes.
// One upgrade at a time: while one runs (the window's own, or another
// command's), `firmware update` is refused at once and nothing is started.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "common/clock.h"
#include "platform/single_instance.h"

namespace rodent {

// "real", or "emulate:" and the scenario file's absolute path (empty for the
// built-in scenario): a command is handed over only between equal modes.
std::string CtlMiceMode(bool emulate, const std::string& scenario);

// Hands the command of `args` to the window whose socket is in `folder`.
// True when rodentctl is done with it: the window ran it, or refused it with
// a reason; `answer` holds the status and texts. False when no window takes
// it (none runs, or it runs other mice): rodentctl then runs it itself. The
// window's notes ("waiting for ...") go to `notice` as they come; without
// one they start `answer.err`.
bool CtlHandOver(const std::string& folder, const std::string& product, const CtlArgs& args, InstanceAnswer& answer,
                 const std::function<void(const std::string&)>& notice = {});

// Whether the window runs `command` handed over: the commands of the table and firmware.
bool CtlRunsInWindow(const std::string& command);

// Whether the command line changes the settings or the mouse (set, light
// set, key reset, profile import ...); false for the read-only ones (list,
// show, light, key list, macro list, profile export ...).
bool CtlChangesSettings(const std::string& command, const std::vector<std::string>& args);

// What the window lends a handed-over command.
struct CtlWindow {
  DeviceManager& dm;
  DeviceWorker& worker;
  SettingsDb& db;
  HidBackend& backend;
  const AppConfig& config;
  std::string mode;       // CtlMiceMode of the window's mice
  std::string rule_path;  // for the permission hint
  // For a command that runs with a worker of its own: the window's data
  // folder (empty: this user's), the runtime folder of the mice's locks
  // (empty: none taken), the product name and the mice's clock (null: the
  // system's).
  std::string data_folder;
  std::string lock_folder;
  std::string product = "Rodent";
  Clock* clock = nullptr;
  // A command's wait for its turn at the mouse: the note after `turn_notice`,
  // exit 10 after `turn_limit` (the busy lock's times).
  std::chrono::milliseconds turn_notice{1000};
  std::chrono::milliseconds turn_limit{30000};
  // For firmware: the configuration folder (update.conf, trusted-keys.pem;
  // empty: this user's) and the emulated mice behind `backend` (null: real ones).
  std::string config_folder;
  Emulator* emulator = nullptr;
  // The window's one upgrade at a time: `claim_upgrade` takes it (false while
  // the window's own upgrade or another command's runs), `upgrade_ended` gives
  // it back and says whether the mouse got its new firmware. Unset (no window
  // flow): the hand-over keeps the claim itself.
  std::function<bool()> claim_upgrade;
  std::function<void(bool written)> upgrade_ended;
};

// The window's side: runs the words CtlHandOver sent. Nothing (the caller
// answers "NO") when the modes differ or the command is not one to hand over.
std::optional<InstanceAnswer> CtlRunHandedOver(CtlWindow& window, const std::vector<std::string>& words,
                                               const CommandChannel& channel);
// The same without a channel (notes go to the answer's error text).
std::optional<InstanceAnswer> CtlRunHandedOver(CtlWindow& window, const std::vector<std::string>& words);

}  // namespace rodent
