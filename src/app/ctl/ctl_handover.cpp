#include "app/ctl/ctl_handover.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "app/ctl/ctl_session.h"
#include "common/text.h"
#include "platform/app_settings.h"
#include "platform/device_lock.h"

namespace rodent {
namespace {

// The first word of a hand-over: a window that knows another layout refuses it.
constexpr const char* kTag = "rodentctl-2";

// The handed-over commands waiting for each mouse, in the order they came:
// the first one runs, the others wait for it.
class Turns {
 public:
  static Turns& Shared() {
    static Turns turns;
    return turns;
  }

  // Waits until every command that came before for `key` is done. False when
  // `limit` passed first or `stopping` said so; `waiting` is called once after
  // `notice_after`.
  bool Take(int key, uint64_t& ticket, std::chrono::milliseconds notice_after, std::chrono::milliseconds limit,
            const std::function<void()>& waiting, const std::function<bool()>& stopping) {
    std::unique_lock lock(mutex_);
    ticket = ++next_;
    std::deque<uint64_t>& line = lines_[key];
    line.push_back(ticket);
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (;;) {
      if (line.front() == ticket) return true;
      if (stopping && stopping()) break;
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited >= limit) break;
      if (!told && waited >= notice_after) {
        told = true;
        lock.unlock();
        if (waiting) waiting();
        lock.lock();
        continue;
      }
      cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
    Leave(line, ticket);
    return false;
  }

  void Give(int key, uint64_t ticket) {
    std::lock_guard lock(mutex_);
    Leave(lines_[key], ticket);
  }

 private:
  void Leave(std::deque<uint64_t>& line, uint64_t ticket) {
    line.erase(std::remove(line.begin(), line.end(), ticket), line.end());
    cv_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t next_ = 0;
  std::map<int, std::deque<uint64_t>> lines_;
};

// The model a command names with --type=N (the last one); 0 when none (or
// none that is a number: the command itself says so).
int RequestedType(const std::vector<std::string>& args) {
  int type = 0;
  for (const std::string& a : args) {
    if (a.rfind("--type=", 0) != 0) continue;
    const std::optional<long long> n = CtlPositive(a.substr(7));
    type = n ? static_cast<int>(*n) : 0;
  }
  return type;
}

// Whether a mouse of another model than `type` answers (rodentctl alone would work on it).
bool OtherModelAnswers(const DeviceManager& dm, int type) {
  const std::vector<DeviceEntryInfo> entries = dm.Entries();
  return std::any_of(entries.begin(), entries.end(), [type](const DeviceEntryInfo& e) {
    return e.device_type > 0 && e.device_type != type && e.link_state == kLinkOnline;
  });
}

bool AsksForHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

std::string ModelWords(const AppConfig& config, int type) {
  if (const DeviceModelEntry* m = config.FindModel(type)) return "the " + ToUtf8(m->name);
  return "the mouse";
}

// `firmware update` (the action is the first word that is not --type).
bool IsUpgrade(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a.rfind("--type=", 0) == 0) continue;
    return a == "update";
  }
  return false;
}

// The claim of a window without an upgrade flow of its own (tests).
std::atomic<bool> upgrade_claimed{false};

bool ClaimUpgrade(CtlWindow& window) {
  if (window.claim_upgrade) return window.claim_upgrade();
  bool expected = false;
  return upgrade_claimed.compare_exchange_strong(expected, true);
}

void EndUpgrade(CtlWindow& window, bool written) {
  if (window.upgrade_ended) {
    window.upgrade_ended(written);
  } else {
    upgrade_claimed = false;
  }
}

// Runs `run` as one task of the window's worker and waits until it has run,
// however long it takes. False when the window closed before the task began
// (then it never runs).
bool RunOnWorker(DeviceWorker& worker, const std::function<bool()>& stopping, std::function<void()> run) {
  struct Job {
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool finished = false;
    bool dropped = false;
  };
  auto job = std::make_shared<Job>();
  DeviceTask task = MakeTask(TaskId::kNone);
  task.work = [job, run = std::move(run)] {
    {
      std::lock_guard lock(job->mutex);
      if (job->dropped) return false;
      job->started = true;
    }
    run();
    {
      std::lock_guard lock(job->mutex);
      job->finished = true;
    }
    job->cv.notify_all();
    return true;
  };
  worker.Queue(std::move(task));
  std::unique_lock lock(job->mutex);
  while (!job->finished) {
    // A window that closes drops its queued tasks; a task that began is waited for.
    if (!job->started && (worker.Stopping() || (stopping && stopping()))) {
      job->dropped = true;
      return false;
    }
    job->cv.wait_for(lock, std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace

std::string CtlMiceMode(bool emulate, const std::string& scenario) {
  if (!emulate) return "real";
  if (scenario.empty()) return "emulate:";
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(scenario, ec);
  return "emulate:" + (ec ? scenario : full.lexically_normal().string());
}

bool CtlRunsInWindow(const std::string& command) { return command == "firmware" || FindCtlCommand(command); }

bool CtlChangesSettings(const std::string& command, const std::vector<std::string>& args) {
  static const std::map<std::string, std::set<std::string>> kChanging = {
      {"light", {"set", "reset"}},
      {"key", {"set", "reset"}},
      {"profile", {"select", "rename", "import", "app"}},
      {"macro", {"import", "delete"}},
  };
  if (command == "set") return true;
  const auto it = kChanging.find(command);
  if (it == kChanging.end()) return false;
  for (const std::string& a : args) {
    if (a.rfind("-", 0) == 0) continue;
    return it->second.count(a) != 0;  // the action is the first word
  }
  return false;
}

bool CtlHandOver(const std::string& folder, const std::string& product, const CtlArgs& args, InstanceAnswer& answer,
                 const std::function<void(const std::string&)>& notice) {
  if (folder.empty() || !CtlRunsInWindow(args.command)) return false;
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  std::string flags = args.json ? "json" : "";
  if (args.trace) flags += flags.empty() ? "trace" : ",trace";
  std::vector<std::string> words{kTag, CtlMiceMode(args.emulate, args.scenario), ec ? std::string() : cwd, flags,
                                 args.command};
  words.insert(words.end(), args.args.begin(), args.args.end());
  std::string notes;
  const auto keep = [&notes](const std::string& line) { notes += line + "\n"; };
  const CommandResult result =
      SingleInstance::SendCommand(folder, product, words, &answer, notice ? notice : std::function(keep));
  switch (result) {
    case CommandResult::kAnswered:
      answer.err = notes + answer.err;
      return true;
    case CommandResult::kNoInstance:
    case CommandResult::kRefused:
      return false;
    case CommandResult::kBusy:
      answer = {kCtlBusy, "", notes + "rodentctl: the window is serving as many commands as it takes at once; try "
                                      "again when they are done\n"};
      return true;
    case CommandResult::kTooLarge:
      answer = {kCtlUsage, "",
                "rodentctl: the command line is too large to hand to the window that runs the mice (at most " +
                    std::to_string(kMaxCommandWords) + " words and " + std::to_string(kMaxCommandBytes >> 20) +
                    " MiB); nothing was changed\n"};
      return true;
    case CommandResult::kLost:
      answer = {kCtlDeviceError, "",
                notes + "rodentctl: the window took the command but ended or went silent before it answered; the "
                        "window shows what it changed\n"};
      return true;
  }
  return false;
}

std::optional<InstanceAnswer> CtlRunHandedOver(CtlWindow& window, const std::vector<std::string>& words) {
  return CtlRunHandedOver(window, words, CommandChannel{});
}

std::optional<InstanceAnswer> CtlRunHandedOver(CtlWindow& window, const std::vector<std::string>& words,
                                               const CommandChannel& channel) {
  if (words.size() < 5 || words[0] != kTag || words[1] != window.mode) return std::nullopt;
  const std::string& command = words[4];
  if (!CtlRunsInWindow(command)) return std::nullopt;
  const std::string& flags = words[3];
  const std::vector<std::string> args(words.begin() + 5, words.end());
  InstanceAnswer answer;
  std::string notes;  // without a channel: they start the error text
  std::function<void(const std::string&)> notice = channel.notice;
  if (!notice) notice = [&notes](const std::string& line) { notes += line + "\n"; };
  if (flags.find("trace") != std::string::npos) {
    // The reports would be the window's: its own --trace shows them, rodentctl's commands' too.
    answer.status = kCtlUsage;
    answer.err = "rodentctl: --trace works while the window is closed; the window runs the mice now (start it "
                 "with --trace to see every report, those of rodentctl's commands too)\n";
    return answer;
  }

  // One upgrade at a time: a second one is not started, nor does it wait.
  const bool upgrade = command == "firmware" && IsUpgrade(args);
  if (upgrade && !ClaimUpgrade(window)) {
    answer.status = kCtlBusy;
    answer.err = "rodentctl: a firmware update is running (in the window or from another rodentctl); nothing was "
                 "started: try again when it is done\n";
    return answer;
  }

  // One command per mouse at a time, in the order they came.
  const int type = RequestedType(args);
  const int shown = window.worker.current_type();
  const int key = type > 0 ? type : shown;
  uint64_t ticket = 0;
  const bool help = AsksForHelp(args);
  if (!help && !Turns::Shared().Take(
                   key, ticket, window.turn_notice, window.turn_limit,
                   [&] { notice(CtlWaitingNotice(ModelWords(window.config, key))); }, channel.stopping)) {
    if (upgrade) EndUpgrade(window, false);
    answer.status = kCtlBusy;
    answer.err = notes + CtlBusyError(ModelWords(window.config, key), window.turn_limit) + "\n";
    return answer;
  }
  struct Release {
    int key;
    uint64_t ticket;
    ~Release() {
      if (ticket) Turns::Shared().Give(key, ticket);
    }
  } release{key, ticket};

  std::ostringstream out, err;
  const bool emulated = window.mode != "real";
  const bool firmware = command == "firmware";
  const bool on_window = !firmware && (type == 0 || type == shown) && shown > 0 && window.worker.mouse_link() &&
                         window.worker.WasRead(shown) && window.dm.AttachmentOfSelected() >= 0;
  // The window's model was read but its mouse is away, and rodentctl alone
  // would find no other mouse to work on (or it was named with --type): a
  // change waits in the window for the mouse, as a change on its pages does.
  const bool keep = !on_window && command == "set" && !help && shown > 0 && window.worker.WasRead(shown) &&
                    (type == shown || (type == 0 && !OtherModelAnswers(window.dm, shown)));
  if (on_window || keep) {
    // The window's worker and settings: its pages and the mouse agree.
    CtlHost host{window.worker, window.db, channel.stopping};
    host.keep_while_away = keep;
    CtlContext ctx{window.dm, window.config, window.backend, emulated, window.rule_path, out, err, nullptr};
    ctx.json = flags.find("json") != std::string::npos;
    ctx.host = &host;
    ctx.window_mice = true;
    ctx.cwd = words[2];
    ctx.notice = notice;
    answer.status = RunCtlCommand(ctx, command, args);
  } else {
    // A model the window does not work on, or firmware: the session rodentctl
    // alone would open, on the window's mice.
    MemorySettings settings;  // the window's remembered model stays as it is
    settings.WriteInt(kDeviceTypeSetting, shown);  // and is the one chosen where it answers, as alone
    DeviceManager dm(window.backend, window.clock ? *window.clock : SystemClock(), settings);
    CtlContext ctx{dm, window.config, window.backend, emulated, window.rule_path, out, err, nullptr};
    ctx.json = flags.find("json") != std::string::npos;
    ctx.cwd = words[2];
    ctx.notice = notice;
    ctx.data_folder = window.data_folder;
    ctx.window_mice = true;
    std::unique_ptr<DeviceLocks> locks;
    if (firmware) {
      // Run by the window's worker, which holds every mouse's lock for the
      // task and so leaves the mice alone until the upgrade ends.
      ctx.config_folder = window.config_folder;
      ctx.emulator = window.emulator;
      ctx.clock = window.clock;
      answer.status = kCtlDeviceError;
      if (!RunOnWorker(window.worker, channel.stopping, [&] { answer.status = RunCtlCommand(ctx, command, args); })) {
        err << "rodentctl: the window closed before the firmware command began; nothing was done\n";
      }
      if (upgrade) EndUpgrade(window, answer.status == kCtlOk);
    } else {
      // Under the mice's locks.
      if (!window.lock_folder.empty()) {
        locks = std::make_unique<DeviceLocks>(window.lock_folder, window.product);
        ctx.locks = locks.get();
      }
      answer.status = RunCtlCommand(ctx, command, args);
    }
  }
  // The window's pages show what the command stored (and its profile, when it
  // chose another).
  if (!help && CtlChangesSettings(command, args) && (type == 0 || type == shown)) {
    DeviceTask refresh = MakeTask(TaskId::kNone);
    DeviceWorker& worker = window.worker;
    SettingsDb& db = window.db;
    refresh.done = [&worker, &db](bool) {
      if (const int profile = db.GetActiveProfile(); profile > 0) worker.set_current_profile(profile);
      worker.ShowStoredSettings();
    };
    worker.Queue(std::move(refresh));
  }
  answer.out = out.str();
  answer.err = notes + err.str();
  return answer;
}

}  // namespace rodent
