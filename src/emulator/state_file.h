#pragma once
// What the emulated mice keep between programs, as a real mouse keeps it in
// its own memory: report rate, DPI stages and colours, lighting, sensor and
// power options, button functions and macros (not the battery, the
// connections or the counters the tests read). One small text file per
// scenario holds the mice of that scenario:
//
//   rodent emulator state 1
//   mouse 0 RPW1
//   settings <928 hex digits: the kept settings, in the layout of KeptBytes>
//   macro 3 <hex digits: the macro block of key slot 3, 4 bytes per event>
//   mouse 1 RS8K
//   settings ...
//
// Every process that serves the mice (the window, each rodentctl --emulate)
// takes the file's lock (an flock on "<file>.lock") around each request a
// mouse answers: it reads the file again when another process replaced it,
// answers, and replaces the file (written whole beside it and renamed over
// it) when the request changed what the mouse keeps. So the window and any
// number of rodentctl runs meet one mouse, report by report, as they would
// meet a real one. A file that is missing means factory settings: deleting it
// (under the lock) resets the mice of every process at its next request.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/emulated_mouse.h"

namespace rodent {

// A state file is small (two mice with full macros take a few kilobytes);
// larger files are refused before they are read.
inline constexpr size_t kMaxEmulatorStateBytes = 256 * 1024;

// One mouse of a state file: its device code and the state whose kept fields
// (CopyKeptSettings) the file gives; the other fields are default.
struct KeptMouse {
  std::string device_code;
  MouseState state;
};

// Copies what the mouse keeps from `from` into `to`; the rest of `to` (battery,
// counters) stays.
void CopyKeptSettings(const MouseState& from, MouseState& to);

std::string FormatEmulatorState(const std::vector<KeptMouse>& mice);
// False with "line N: ..." in `error` when the text is not a state file or
// holds a value no emulated mouse could hold (a stage count of 9, an unknown
// report rate code, a macro that is not whole events).
bool ParseEmulatorState(std::string_view text, std::vector<KeptMouse>* mice, std::string* error);

// The state file on disk and its lock. Not thread-safe: the Emulator calls it
// with its own mutex held.
class EmulatorStateFile {
 public:
  explicit EmulatorStateFile(std::string path);
  ~EmulatorStateFile();
  EmulatorStateFile(const EmulatorStateFile&) = delete;
  EmulatorStateFile& operator=(const EmulatorStateFile&) = delete;

  const std::string& path() const { return path_; }
  std::string lock_path() const { return path_ + ".lock"; }

  // Creates the folder (0700: macros hold recorded keystrokes) and opens the
  // lock file. Empty on success, else why not.
  std::string Open();

  // Takes the lock, waiting at most `wait_ms` for another process. False when
  // it stayed busy (the caller goes on with what it has in memory).
  bool Lock(int wait_ms = 5000);
  void Unlock();

  enum class Read {
    kUnchanged,  // the file holds what was read or written last
    kChanged,    // another process replaced it: `text` holds it
    kMissing,    // there is no file (factory settings)
    kUnreadable, // not a regular file, too large, unreadable: `why` says so
  };
  // With the lock held.
  Read ReadIfChanged(std::string* text, std::string* why);
  // Replaces the file with `text` (with the lock held). Empty on success.
  std::string Write(const std::string& text);
  // Moves a damaged file aside to "<file>.bad" (replacing an older one) so
  // that the next write does not destroy it; the new name, or empty.
  std::string KeepDamaged();
  // Deletes the file (with the lock held). Empty on success or when there was none.
  std::string Remove();

 private:
  std::string path_;
  int lock_fd_ = -1;
  bool locked_ = false;
  bool known_ = false;  // `known_text_` is what the file held when read or written last
  bool known_missing_ = false;
  std::string known_text_;
};

}  // namespace rodent
