#pragma once
// What the rodentctl commands that work on the selected mouse's settings share:
// the window's device worker without a window. A session scans, runs the
// start-up scan and read (task 1), which opens the model's settings file and
// copies the mouse's settings into it exactly as the window does on its first
// read; the command then stores values and queues typed tasks as the pages do.
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "device/device_events.h"
#include "device/device_task.h"
#include "device/device_worker.h"
#include "files/device_description.h"
#include "store/settings_db.h"

namespace rodent {

// A decimal number within the range of int; nothing else (no blanks, no '+',
// no digits beyond the range) is a number.
std::optional<long long> CtlNumber(const std::string& text);

// The words of a command with actions ("profile select 2"), checked before the
// mouse is touched: `--type=N` is skipped (the session reads it), any other
// option is refused, the first word names the action, and `counts` gives each
// action's number of words, its own included. Empty on success with `words`
// filled; else the usage problem to report.
std::string CtlActionWords(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string_view, size_t>>& counts,
                           std::vector<std::string>& words);

// An exchange file that could not be read or written: one line; the settings
// file is told apart (exit 6) from the named file (exit 4).
int CtlFileFailure(std::ostream& err, const std::string& file, const std::string& why);

// Stored text as a terminal may show it: UTF-8, with control characters
// (C0, DEL, C1) written as \xNN and bidirectional formatting characters as
// \uNNNN, so that a name can neither move the cursor nor reorder the line.
std::string CtlText(std::u16string_view text);

// What the worker tells rodentctl: problems become one line each on standard
// error (each file's problem once), and the end of every task is seen by
// RunAndWait.
class CtlEvents final : public NoDeviceEvents {
 public:
  explicit CtlEvents(std::ostream& err) : err_(err) {}

  void OnStoreProblem(const StoreProblem& e) override;
  void OnWriteProblem(const WriteProblem& e) override;
  void OnTaskDone(const DeviceTask&, bool ok) override;

  uint64_t done() const;
  bool store_failed() const;
  // Waits until more than `before` tasks have ended; the last one's result.
  std::optional<bool> WaitDone(uint64_t before, int timeout_ms);

 private:
  std::ostream& err_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::set<std::string> told_;
  uint64_t done_ = 0;
  bool last_ok_ = true;
  bool store_failed_ = false;
};

// The worker a command works with, whole in either case: the window's worker
// without a window (the description and the settings file of the selected
// model, no pages), or, when the window runs the command, the window's own
// worker with its catalog. A command sees the same members either way.
struct CtlWorker {
  CtlWorker(DeviceManager& dm, SettingsDb& db, const AppConfig& config, const std::string& program_folder,
            const std::string& data_folder, std::ostream& err)
      : own_catalog(std::make_unique<FileModelCatalog>(config.models, program_folder, data_folder)),
        events(err),
        own(std::make_unique<DeviceWorker>(dm, db, *own_catalog, events)),
        worker(*own),
        catalog(worker.models()) {
    // Every command is a run of its own: it copies the mouse's settings only
    // into a file that no read has filled yet.
    own->SetCopyOncePerFile(true);
  }
  CtlWorker(DeviceWorker& host, std::ostream& err, std::function<bool()> stopping)
      : events(err), worker(host), catalog(host.models()), stopping_(std::move(stopping)) {}

  // Queues `task` and waits until the worker has run it. False when it did
  // not end in time or something in it failed.
  bool RunAndWait(DeviceTask task);
  bool RunAndWait(TaskId id) { return RunAndWait(MakeTask(id)); }

  // The description of the model the worker works on (its buttons, their defaults).
  DeviceDescription description() const { return worker.description(); }

  std::unique_ptr<FileModelCatalog> own_catalog;  // rodentctl's own
  CtlEvents events;                               // what rodentctl's worker reports
  std::unique_ptr<DeviceWorker> own;              // stopped and joined before the catalog goes
  DeviceWorker& worker;
  ModelCatalog& catalog;

 private:
  std::function<bool()> stopping_;  // the window's worker: the window is closing
};

// One command's session: configuration, scan, worker, and the first read.
struct CtlSession {
  CtlContext& ctx;
  AppConfig startup;
  SettingsDb own_db;
  SettingsDb& db;  // own_db, or the window's
  std::unique_ptr<CtlWorker> worker;
  bool away = false;  // the window keeps what is stored for its mouse, which is away (CtlHost::keep_while_away)

  explicit CtlSession(CtlContext& c) : ctx(c), db(c.host ? c.host->db : own_db) {}
  ~CtlSession();
  CtlSession(const CtlSession&) = delete;
  CtlSession& operator=(const CtlSession&) = delete;

  // Takes "--type=N" out of `args`, scans, starts the worker and waits for the
  // start-up read. kCtlOk, or the exit code after one line on ctx.err.
  int Open(std::vector<std::string>& args);

  // A value of the current profile (0 when missing or not a number).
  int Get(const char16_t* key);
  // Stores `value` and reads it back: false when the settings file did not
  // keep it (read-only, locked by another program, rows missing).
  bool Put(const std::u16string& key, int value);
};

}  // namespace rodent
