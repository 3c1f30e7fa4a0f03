// rodentctl's session on the device worker.
#include "app/ctl/ctl_session.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "common/file_read.h"
#include "common/text.h"
#include "platform/paths.h"

namespace rodent {

namespace {
constexpr int kTaskWaitMs = 60000;
}  // namespace

// Parses into an int so that from_chars itself refuses digits beyond int's range. The empty check
// and the end check reject "" and trailing text such as "12x" or "3 ". A leading '-' is accepted,
// so callers check the sign themselves, as Open does for --type.
std::optional<long long> CtlNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string CtlActionWords(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string_view, size_t>>& counts,
                           std::vector<std::string>& words) {
  words.clear();
  for (const std::string& a : args) {
    // `--type=` words are left for CtlSession::Open to read and remove, so they neither count as
    // words nor as unknown options.
    if (a.rfind("--type=", 0) == 0) continue;
    if (a.rfind("--", 0) == 0) return "unknown option " + PrintableText(a);
    words.push_back(a);
  }
  // Example: with counts {"select", 2}, "select 2" gives two words and passes, while "select"
  // alone gets "select takes 1 argument(s)".
  if (words.empty()) return "an action is needed";
  for (const auto& [action, count] : counts) {
    if (action != words[0]) continue;
    if (words.size() != count) return words[0] + " takes " + std::to_string(count - 1) + " argument(s)";
    return {};
  }
  // Reached when no entry of `counts` names the first word; PrintableText keeps a stray word from
  // reaching the terminal as typed.
  return "unknown action " + PrintableText(words[0]);
}

int CtlFileFailure(std::ostream& err, const std::string& file, const std::string& why) {
  err << "rodentctl: " << CtlText(FromUtf8(file)) << ": " << CtlText(FromUtf8(why)) << "\n";
  // Callers mark a settings-file problem by starting `why` with "the settings database"; any other
  // reason counts as trouble with the named exchange file.
  return why.rfind("the settings database", 0) == 0 ? kCtlStoreError : kCtlSetupError;
}

std::string CtlText(std::u16string_view text) {
  // Characters that need no escape gather in `safe` and are flushed before each escape, so the
  // output keeps the text's order.
  std::u16string safe;
  std::string out;
  for (char16_t c : text) {
    if (IsControlCharacter(c) || IsBidiControl(c)) {
      out += ToUtf8(safe);
      safe.clear();
      char buf[8];
      std::snprintf(buf, sizeof buf, c < 0x100 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      safe.push_back(c);
    }
  }
  return out + ToUtf8(safe);
}

// --- Events -------------------------------------------------------------------------

void CtlEvents::OnStoreProblem(const StoreProblem& e) {
  std::lock_guard lock(mutex_);
  // `told_` holds the files already reported, shared with OnWriteProblem, so a file gets one line
  // whichever handler reports it first.
  if (!told_.insert(e.file).second) return;
  if (e.kind == StoreProblemKind::kRecovered) {
    err_ << "rodentctl: the settings file " << e.file << " was damaged; it was kept as " << e.kept_file
         << " and a new one was made\n";
  } else {
    // Only an unusable file marks the session failed; a recovered one is told but the command goes
    // on with the new file.
    store_failed_ = true;
    err_ << "rodentctl: the settings file " << e.file << " cannot be used (locked by another program, "
         << "read-only, or damaged)\n";
  }
}

void CtlEvents::OnWriteProblem(const WriteProblem& e) {
  std::lock_guard lock(mutex_);
  if (e.kind == WriteProblemKind::kStoreFailed) {
    // Set before the told_ check, so a repeated problem about an already reported file still marks
    // the failure.
    store_failed_ = true;
    if (told_.insert(e.file).second) err_ << "rodentctl: the settings in " << e.file << " cannot be read\n";
  }
}

void CtlEvents::OnTaskDone(const DeviceTask&, bool ok) {
  {
    std::lock_guard lock(mutex_);
    // done_ only grows: WaitDone compares it with a count taken before queueing, so a task that
    // ends before the wait begins is still seen.
    ++done_;
    last_ok_ = ok;
  }
  cv_.notify_all();
}

uint64_t CtlEvents::done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

bool CtlEvents::store_failed() const {
  std::lock_guard lock(mutex_);
  return store_failed_;
}

std::optional<bool> CtlEvents::WaitDone(uint64_t before, int timeout_ms) {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wake-ups; a timeout gives nullopt, which callers turn
  // into false like a failed task.
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return done_ > before; })) {
    return std::nullopt;
  }
  return last_ok_;
}

bool CtlWorker::RunAndWait(DeviceTask task) {
  // `own` is null only for the hosted constructor, where the window's worker reports to the window
  // rather than to `events`.
  if (!own) {
    // The window's worker tells the window, not `events`: the task itself says when it ends.
    struct Result {
      std::mutex mutex;
      std::condition_variable cv;
      std::optional<bool> ok;
    };
    // Shared so that `done`, which the worker may call after this method has given up and
    // returned, still finds a live mutex and result.
    auto result = std::make_shared<Result>();
    task.done = [result](bool ok) {
      {
        std::lock_guard lock(result->mutex);
        result->ok = ok;
      }
      result->cv.notify_all();
    };
    worker.Queue(std::move(task));  // true when it joined a queued task of its kind: `done` still comes
    // A window that closes drops its queued tasks: their `done` never comes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTaskWaitMs);
    std::unique_lock lock(result->mutex);
    // Polls every 50 ms because neither the worker stopping nor the window closing signals this
    // condition variable; each round checks them along with the deadline.
    while (!result->ok && std::chrono::steady_clock::now() < end && !worker.Stopping() &&
           !(stopping_ && stopping_())) {
      result->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    // False on timeout, on a stop, or when the task itself failed.
    return result->ok.value_or(false);
  }
  // The count is read before queueing, so a task that finishes at once still raises done_ past
  // `before`.
  const uint64_t before = events.done();
  worker.Queue(std::move(task));
  const std::optional<bool> ok = events.WaitDone(before, kTaskWaitMs);
  return ok.value_or(false);
}

// --- Session ------------------------------------------------------------------------

CtlSession::~CtlSession() {
  worker.reset();  // joins the worker before the database goes
  // Only rodentctl's own database is closed; the window's stays open for the window.
  if (!ctx.host) own_db.Close();
}

int CtlSession::Open(std::vector<std::string>& args) {
  int type = 0;
  // Removes every `--type=` word from `args`, so commands see only their own words; when several
  // are given, the last one wins.
  for (auto it = args.begin(); it != args.end();) {
    if (it->rfind("--type=", 0) == 0) {
      const auto n = CtlNumber(it->substr(7));
      // Zero and negative numbers are refused here; CtlNumber already refuses values beyond int,
      // hence the range in the message.
      if (!n || *n <= 0) {
        ctx.err << "rodentctl: " << PrintableText(*it) << ": the type must be a number from 1 to 2147483647\n";
        return kCtlUsage;
      }
      type = static_cast<int>(*n);
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  if (ctx.host) {
    // The window's worker has scanned and read; the command works on its model
    // (the hand-over chose this way for it; the window may have changed since).
    worker = std::make_unique<CtlWorker>(ctx.host->worker, ctx.err, ctx.host->stopping);
    DeviceWorker& w = worker->worker;
    // The hosted session never switches models, so a requested type must be the one the window
    // already works on.
    if (type > 0 && w.current_type() != type) {
      ctx.err << "rodentctl: the window switched to model " << w.current_type() << " meanwhile; run the command "
              << "again\n";
      return kCtlNoMouse;
    }
    const bool answers = ctx.dm.AttachmentOfSelected() >= 0 && w.mouse_link();
    // The mouse does not answer, but the window read this model earlier and keeps what is stored
    // for it: the command goes on with `away` set, and CtlSet later answers kCtlNoMouse when the
    // mouse takes nothing.
    if (ctx.host->keep_while_away && !answers && w.WasRead(w.current_type())) {
      away = true;
      return kCtlOk;
    }
    if (ctx.dm.AttachmentOfSelected() < 0) {
      ctx.err << "rodentctl: no supported mouse found (the window sees none)\n";
      return kCtlNoMouse;
    }
    if (!w.mouse_link() || !w.WasRead(w.current_type())) {
      ctx.err << "rodentctl: the mouse did not answer the window (is it switched on and linked?)\n";
      return kCtlDeviceError;
    }
    return kCtlOk;
  }
  // Without a window, rodentctl scans by itself first; its status is returned as it stands.
  const int scanned = CtlScan(ctx);
  if (scanned != kCtlOk) return scanned;

  const std::string program = ProgramFolder();
  startup.ReadStartupConfig(AppConfig::ConfigPath(program));
  std::string data = ctx.data_folder.empty() ? DataFolder(ToUtf8(startup.product_name)) : ctx.data_folder;
  SettingsDb::EnsureDataFolder(data);  // 0700: the settings hold recorded keystrokes
  worker = std::make_unique<CtlWorker>(ctx.dm, db, ctx.config, program, data, ctx.err);
  worker->worker.SetSupportRows(ctx.config.support_rows);
  if (type > 0) ctx.dm.StoreDeviceType(type);  // rodentctl's own memory, not the window's
  worker->worker.Start();
  const bool scanned_in_time = worker->RunAndWait(TaskId::kStartupScan);
  // A settings file that cannot be used is the problem to tell, whatever the mouse did.
  if (worker->events.store_failed()) return kCtlStoreError;
  if (!scanned_in_time) {
    ctx.err << "rodentctl: the mouse did not answer in time\n";
    return kCtlDeviceError;
  }
  DeviceWorker& w = worker->worker;
  // After the start-up scan the worker is on the type found attached, so a mismatch means no mouse
  // of the requested type.
  if (type > 0 && w.current_type() != type) {
    ctx.err << "rodentctl: no mouse of type " << type << " is attached\n";
    return kCtlNoMouse;
  }
  if (ctx.dm.AttachmentOfSelected() < 0) {
    ctx.err << "rodentctl: no supported mouse found\n";
    return kCtlNoMouse;
  }
  if (!w.mouse_link() || !w.WasRead(w.current_type())) {
    ctx.err << "rodentctl: the mouse did not answer (is it switched on and linked?)\n";
    return kCtlDeviceError;
  }
  CtlNoteSilentMice(ctx, w.current_type());
  return kCtlOk;
}

int CtlSession::Get(const char16_t* key) {
  std::u16string value;
  db.GetConfigValue(worker->worker.current_profile(), key, value);
  // Reads from whatever profile the worker has current, so values follow a profile selection made
  // earlier in the same session.
  return static_cast<int>(ParseDecimal(value));
}

bool CtlSession::Put(const std::u16string& key, int value) {
  const int profile = worker->worker.current_profile();
  std::u16string back;
  // All three steps must succeed; the read-back catches a write the file accepted but did not
  // keep.
  return db.SetConfigValue(profile, key, ToU16(value)) && db.GetConfigValue(profile, key, back) &&
         back == ToU16(value);
}

}  // namespace rodent
