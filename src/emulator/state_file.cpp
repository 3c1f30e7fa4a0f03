/*
 * Keeps the settings of emulated mice in a text file shared between processes. WalkSettings fixes
 * one order of the kept fields. SettingsBytes and TakeSettings walk that order to turn a
 * MouseState into little-endian bytes and back, and the format and parse functions wrap those
 * bytes as hex lines beside each mouse's device code and macros. EmulatorStateFile holds the path,
 * a separate lock file and a copy of the text last read or written, so ReadIfChanged can tell
 * another process's replacement from its own write. Callers open it once and take the lock around
 * each read, write or removal.
 */
#include "emulator/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

#include "common/atomic_file.h"
#include "common/file_read.h"
#include "platform/paths.h"

namespace rodent {
namespace {

constexpr const char* kHeader = "rodent emulator state 1";
constexpr size_t kSettingsBytes = 464;
// A key slot's macro: at most 101 events of 4 bytes reach a mouse.
constexpr size_t kMaxMacroBytes = 4 * 101;
constexpr int kMaxMice = 32;

// Accepts the codes 8, 4, 2 and 1 that the DPI page lists as 125 to 1000 Hz, plus 0x10, 0x20 and
// 0x40; 0x10 and 0x40 are the highest_rate codes of the two built-in models.
bool KnownRateCode(uint8_t code) {
  switch (code) {
    case 0x08: case 0x04: case 0x02: case 0x01: case 0x10: case 0x20: case 0x40: return true;
    default: return false;
  }
}

// The kept settings as bytes, in one fixed order; Put and Take walk it the same way.
template <class Visit>
void WalkSettings(MouseState& s, Visit&& visit) {
  visit(s.report_rate);
  visit(s.dpi_count);
  visit(s.dpi_index);
  for (uint16_t& v : s.dpi_x) visit(v);
  for (uint16_t& v : s.dpi_y) visit(v);
  for (auto& colour : s.stage_colours) for (uint8_t& c : colour) visit(c);
  visit(s.light_mode);
  for (LightingParams& l : s.lighting) {
    visit(l.brightness);
    visit(l.speed);
    visit(l.colour_count);
    for (auto& colour : l.colours) for (uint8_t& c : colour) visit(c);
  }
  visit(s.liftoff);
  visit(s.sensor_switch8);
  visit(s.sensor_switch4);
  visit(s.sleep_time);
  visit(s.wake_on_move);
  visit(s.lights_off_on_move);
  visit(s.button_response);
  for (auto& key : s.keys) for (uint8_t& c : key) visit(c);
}

// Copies the state because the walk needs non-const references. Two-byte fields go out low byte
// first, so 0x0190 becomes 90 01.
std::vector<uint8_t> SettingsBytes(const MouseState& state) {
  MouseState s = state;
  std::vector<uint8_t> out;
  WalkSettings(s, [&out](auto& v) {
    out.push_back(static_cast<uint8_t>(v));
    if constexpr (sizeof v == 2) out.push_back(static_cast<uint8_t>(v >> 8));
  });
  return out;
}

// Reads exactly as many bytes as SettingsBytes writes and never checks the length, so callers must
// pass a vector of that size.
void TakeSettings(const std::vector<uint8_t>& bytes, MouseState& s) {
  size_t at = 0;
  WalkSettings(s, [&](auto& v) {
    if constexpr (sizeof v == 2) {
      v = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
      at += 2;
    } else {
      v = bytes[at++];
    }
  });
}

// Why the settings cannot be a mouse's; empty when they can.
std::string SettingsProblem(const MouseState& s) {
  // Reports only the first problem found; for example dpi_count 3 with dpi_index 3 fails, because
  // the index counts from 0.
  if (!KnownRateCode(s.report_rate)) return "report rate code " + std::to_string(s.report_rate) + " is unknown";
  if (s.dpi_count < 1 || s.dpi_count > 6 || s.dpi_index >= s.dpi_count) return "the DPI stages are out of range";
  if (s.light_mode >= s.lighting.size()) return "lighting mode " + std::to_string(s.light_mode) + " is unknown";
  for (const LightingParams& l : s.lighting) {
    if (l.brightness > 15 || l.speed > 15 || l.colour_count > 7) return "a lighting value is out of range";
  }
  return {};
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

// Accepts only lowercase digits, as Hex writes them. An odd length or any other character fails,
// and `bytes` may then hold part of a result.
bool FromHex(std::string_view text, std::vector<uint8_t>* bytes) {
  if (text.size() % 2 != 0) return false;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

bool SmallNumber(const std::string& word, int max, int* out) {
  if (word.empty() || word.size() > 3) return false;
  int v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

}  // namespace

// Goes through the byte form so that exactly the walked fields and the macros are copied, while
// every other field of `to` keeps its value.
void CopyKeptSettings(const MouseState& from, MouseState& to) {
  TakeSettings(SettingsBytes(from), to);
  to.macros = from.macros;
}

// Numbers mice from 0 in vector order, the order ParseEmulatorState demands. Macros follow their
// mouse's settings line in the container's iteration order.
std::string FormatEmulatorState(const std::vector<KeptMouse>& mice) {
  std::string out = std::string(kHeader) + "\n";
  for (size_t m = 0; m < mice.size(); ++m) {
    out += "mouse " + std::to_string(m) + " " + mice[m].device_code + "\n";
    out += "settings " + Hex(SettingsBytes(mice[m].state)) + "\n";
    for (const auto& [slot, events] : mice[m].state.macros) {
      out += "macro " + std::to_string(slot) + " " + Hex(events) + "\n";
    }
  }
  return out;
}

bool ParseEmulatorState(std::string_view text, std::vector<KeptMouse>* mice, std::string* error) {
  std::vector<KeptMouse> out;
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  // Starts true so that a first "mouse" line is allowed. Each mouse line sets it false and its
  // settings line sets it true again, so macros can only follow settings, and a mouse without
  // settings is refused at the next mouse or at the end.
  bool settings_seen = true;
  while (std::getline(lines, line)) {
    ++number;
    // The first line must equal the header exactly, so trailing blanks or a carriage return reject
    // the file.
    if (number == 1) {
      if (line != kHeader) return fail("not an emulator state file");
      continue;
    }
    std::istringstream words(line);
    std::string keyword, first, second, extra;
    words >> keyword >> first >> second;
    if (words >> extra) return fail("too many words");
    if (keyword == "mouse") {
      int index = 0;
      if (!settings_seen) return fail("mouse " + std::to_string(out.size() - 1) + " has no settings");
      // "mouse 1" as the first mouse fails, because out.size() is 0 at that point.
      if (!SmallNumber(first, kMaxMice - 1, &index) || index != static_cast<int>(out.size())) {
        return fail("mouse numbers must count from 0");
      }
      if (second.empty() || second.size() > 8) return fail("a device code has 1 to 8 characters");
      out.push_back({second, MouseState{}});
      settings_seen = false;
    } else if (keyword == "settings") {
      std::vector<uint8_t> bytes;
      if (out.empty() || settings_seen) return fail("settings outside a mouse");
      // This length check must come before TakeSettings, which indexes the bytes without bounds
      // checks.
      if (!second.empty() || !FromHex(first, &bytes) || bytes.size() != kSettingsBytes) {
        return fail("settings are " + std::to_string(2 * kSettingsBytes) + " hex digits");
      }
      TakeSettings(bytes, out.back().state);
      if (const std::string problem = SettingsProblem(out.back().state); !problem.empty()) return fail(problem);
      settings_seen = true;
    } else if (keyword == "macro") {
      int slot = 0;
      std::vector<uint8_t> bytes;
      if (out.empty() || !settings_seen) return fail("a macro outside a mouse's settings");
      if (!SmallNumber(first, 255, &slot)) return fail("a key slot is 0..255");
      if (!FromHex(second, &bytes) || bytes.size() % 4 != 0 || bytes.size() > kMaxMacroBytes) {
        return fail("a macro is whole 4-byte events, at most 101");
      }
      // emplace keeps the first block and returns false for a repeated slot.
      if (!out.back().state.macros.emplace(slot, std::move(bytes)).second) return fail("key slot given twice");
    } else if (!keyword.empty()) {
      return fail("unknown keyword");
    }
  }
  // Empty text has no lines, so the header check above never ran.
  if (number == 0) return fail("not an emulator state file");
  if (!settings_seen) return fail("the last mouse has no settings");
  *mice = std::move(out);
  return true;
}

// --- The file ----------------------------------------------------------------------

EmulatorStateFile::EmulatorStateFile(std::string path) : path_(std::move(path)) {}

EmulatorStateFile::~EmulatorStateFile() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // drops the lock too
}

// Only a folder this call creates gets mode 0700; an existing folder keeps its mode. The lock is a
// separate file, so renaming a new state file over the old one never touches the file the flock is
// held on.
std::string EmulatorStateFile::Open() {
  const size_t slash = path_.rfind('/');
  if (slash != std::string::npos) {
    const std::string folder = path_.substr(0, slash + 1);
    if (!IsFolder(folder)) {
      if (!EnsureFolder(folder)) return "cannot make the folder " + folder;
      (void)::chmod(folder.c_str(), 0700);
    }
  }
  const std::string lock = lock_path();
  // O_NOFOLLOW makes the open fail when the lock path is a symbolic link, and O_CLOEXEC keeps
  // child processes from inheriting the lock descriptor.
  lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) return "cannot open " + lock + ": " + std::strerror(errno);
  return {};
}

// Polls with non-blocking tries every 2 ms until the deadline. An interrupted try is retried, and
// any other error fails at once. With wait_ms 0 it tries once.
bool EmulatorStateFile::Lock(int wait_ms) {
  if (lock_fd_ < 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void EmulatorStateFile::Unlock() {
  if (locked_) ::flock(lock_fd_, LOCK_UN);
  locked_ = false;
}

// Compares the whole file with the cached text rather than a timestamp. A missing file gives
// kMissing the first time and kUnchanged while it stays missing. A failed read leaves the cache as
// it was, so the next good read is compared with the last good one.
EmulatorStateFile::Read EmulatorStateFile::ReadIfChanged(std::string* text, std::string* why) {
  std::string bytes;
  const FileReadResult r = ReadRegularFile(path_, kMaxEmulatorStateBytes, &bytes, why);
  if (r == FileReadResult::kMissing) {
    const bool was_missing = known_ && known_missing_;
    known_ = true;
    known_missing_ = true;
    known_text_.clear();
    return was_missing ? Read::kUnchanged : Read::kMissing;
  }
  if (r != FileReadResult::kOk) return Read::kUnreadable;
  if (known_ && !known_missing_ && bytes == known_text_) return Read::kUnchanged;
  known_ = true;
  known_missing_ = false;
  known_text_ = bytes;
  *text = std::move(bytes);
  return Read::kChanged;
}

std::string EmulatorStateFile::Write(const std::string& text) {
  // Written at every change a mouse takes: renamed whole over the old file,
  // which is all the other programs need, without waiting for the disk.
  const std::string failure = ReplaceFileContents(path_, text, ReplaceOptions{.new_mode = 0600, .sync = false});
  // Only a successful write updates the cache, so this process's own write later reads back as
  // kUnchanged.
  if (failure.empty()) {
    known_ = true;
    known_missing_ = false;
    known_text_ = text;
  }
  return failure;
}

std::string EmulatorStateFile::KeepDamaged() {
  const std::string kept = path_ + ".bad";
  // When the rename fails nothing changes and the result is empty. After it succeeds the path
  // holds no file, and the cache records that.
  if (::rename(path_.c_str(), kept.c_str()) != 0) return {};
  known_ = true;
  known_missing_ = true;
  known_text_.clear();
  return kept;
}

std::string EmulatorStateFile::Remove() {
  // A file that is already gone counts as removed.
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return std::strerror(errno);
  known_ = true;
  known_missing_ = true;
  known_text_.clear();
  return {};
}

}  // namespace rodent
