/*
 * Unpacks a zip archive into a folder with minizip, in two passes over the entries. The first pass
 * writes nothing. It bounds the entry count, checks each stored name and type, and confirms that
 * every needed file is present. The second pass walks the same entries in the same order, checks
 * each target against the canonical root, creates folders and files, and copies data through
 * CopyEntry against one shared byte budget. A failure there removes the files written so far and
 * reports the entry it stopped at.
 */
#include "update/unzip.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace rodent {

namespace fs = std::filesystem;

namespace {

// These are the Unix file-type bits of st_mode, which Unix zip tools keep in the upper 16 bits of
// the external attributes. Host 3 in the high byte of "version made by" marks such an entry.
constexpr unsigned kHostUnix = 3;
constexpr unsigned long kTypeMask = 0170000;
constexpr unsigned long kTypeRegular = 0100000;
constexpr unsigned long kTypeFolder = 0040000;
// The longest stored name accepted; the name buffer in UnpackArchive has one extra byte for the
// terminator.
constexpr size_t kNameMax = 1024;
constexpr size_t kReadChunk = 64 * 1024;

struct Entry {
  std::string name;  // '/' separated, as it will be written
  bool folder = false;
};

// Checks one stored name and gives it back with '/' separators.
UnpackResult CheckName(const std::string& stored, std::string& name) {
  // Backslashes become '/' first, so "a\..\b" meets the same ".." test as "a/../b". Leading '/', a
  // "C:" prefix and control characters are refused outright.
  name = stored;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name[0] == '/') return UnpackResult::kUnsafeName;
  if (name.size() >= 2 && name[1] == ':') return UnpackResult::kUnsafeName;  // drive letter
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return UnpackResult::kUnsafeName;
  }
  // `start <= size` also visits a trailing empty part: "a/b/" yields "a", "b" and "". Empty parts
  // and "." parts pass.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") return UnpackResult::kUnsafeName;
    start = end + 1;
  }
  return UnpackResult::kOk;
}

// Regular files and folders only: links, devices and pipes are refused.
bool IsSpecialFile(const unz_file_info64& info) {
  // An entry not made on Unix, or a Unix entry with type 0, is never treated as special.
  if ((info.version >> 8) != kHostUnix) return false;
  const unsigned long type = (info.external_fa >> 16) & kTypeMask;
  return type != 0 && type != kTypeRegular && type != kTypeFolder;
}

// Resolves `path`, following any symlinks that exist on disk, and requires `folder`'s components
// as its prefix; `folder` must already be canonical. The empty component from a trailing separator
// is skipped. Example: "/r/a/../../x" resolves to "/x" and fails.
bool Inside(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto f = folder.begin();
  auto p = real.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the trailing separator
    if (p == real.end() || *f != *p) return false;
  }
  return true;
}

// Closes the handle on every return path; copying is deleted so it is closed only once.
class Archive {
 public:
  explicit Archive(const std::string& path) : zip_(unzOpen64(path.c_str())) {}
  ~Archive() {
    if (zip_) unzClose(zip_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  unzFile get() const { return zip_; }

 private:
  unzFile zip_;
};

// Reads the current entry into `fd`, counting against `budget`.
UnpackResult CopyEntry(unzFile zip, int fd, size_t& budget) {
  // The budget is checked before each chunk is written, against the bytes actually inflated rather
  // than the declared size. With 100 bytes left, a 65536-byte chunk gives kTooLarge and none of it
  // is written.
  if (unzOpenCurrentFile(zip) != UNZ_OK) return UnpackResult::kCorrupt;
  std::vector<char> buffer(kReadChunk);
  UnpackResult result = UnpackResult::kOk;
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      result = UnpackResult::kCorrupt;
      break;
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > budget) {
      result = UnpackResult::kTooLarge;
      break;
    }
    budget -= static_cast<size_t>(n);
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n) - done);
      // Returns after closing the entry; the caller closes `fd` and removes the file.
      if (w <= 0) {
        unzCloseCurrentFile(zip);
        return UnpackResult::kWriteFailed;
      }
      done += static_cast<size_t>(w);
    }
  }
  // The CRC mismatch only shows on close, so closing runs even after a clean read.
  const int closed = unzCloseCurrentFile(zip);
  if (result == UnpackResult::kOk && closed != UNZ_OK) result = UnpackResult::kCorrupt;  // CRC error
  return result;
}

}  // namespace

Unpacked UnpackArchive(const std::string& archive, const std::string& folder, const std::vector<std::string>& needed,
                       const UnpackLimits& limits) {
  Unpacked out;
  Archive zip(archive);
  if (!zip.get()) {
    out.result = UnpackResult::kCannotOpen;
    return out;
  }

  // Pass 1: every name and type, before anything is written.
  std::vector<Entry> entries;
  int step = unzGoToFirstFile(zip.get());
  while (step == UNZ_OK) {
    if (entries.size() >= limits.max_entries) {
      out.result = UnpackResult::kTooManyEntries;
      return out;
    }
    unz_file_info64 info{};
    char name[kNameMax + 1] = {0};
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename > kNameMax) {
      out.result = UnpackResult::kCorrupt;
      return out;
    }
    Entry e;
    const std::string stored(name, info.size_filename);
    // `out.entry` names the entry being checked, so any pass-1 failure reports it.
    out.entry = stored;
    // An embedded NUL would cut the path short when it is passed to open.
    if (stored.find('\0') != std::string::npos) {
      out.result = UnpackResult::kUnsafeName;
      return out;
    }
    if (UnpackResult r = CheckName(stored, e.name); r != UnpackResult::kOk) {
      out.result = r;
      return out;
    }
    if (IsSpecialFile(info)) {
      out.result = UnpackResult::kLink;
      return out;
    }
    // CheckName refused empty names, so back() always has a character.
    e.folder = e.name.back() == '/';
    entries.push_back(e);
    step = unzGoToNextFile(zip.get());
  }
  if (step != UNZ_END_OF_LIST_OF_FILE) {
    out.result = UnpackResult::kCorrupt;
    return out;
  }
  out.entry.clear();
  // A needed name must match a file entry exactly after the separators are converted; a folder of
  // that name does not count.
  for (const auto& n : needed) {
    const bool present = std::any_of(entries.begin(), entries.end(),
                                     [&](const Entry& e) { return !e.folder && e.name == n; });
    if (!present) {
      out.entry = n;
      out.result = UnpackResult::kMissingEntry;
      return out;
    }
  }

  // Pass 2: unpack, counting the bytes as they come out.
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The root is made and canonicalized first, so Inside compares against real components.
  const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
  if (ec || !fs::is_directory(root)) {
    out.result = UnpackResult::kWriteFailed;
    return out;
  }
  // Rolls back only the files in out.files; folders created along the way stay.
  auto fail = [&](UnpackResult r, const std::string& entry) {
    for (const auto& f : out.files) {
      std::error_code ignored;
      fs::remove(root / f, ignored);
    }
    out.files.clear();
    out.entry = entry;
    out.result = r;
    return out;
  };
  // One budget covers all entries: with a 10 MB limit, entries of 6 MB and 5 MB fail in the
  // second.
  size_t budget = limits.max_total_bytes;
  step = unzGoToFirstFile(zip.get());
  // Relies on minizip visiting the entries in pass-1 order, so `e` describes the current entry.
  for (const Entry& e : entries) {
    if (step != UNZ_OK) return fail(UnpackResult::kCorrupt, e.name);
    const fs::path target = root / e.name;
    // Checked on disk, because a component that already exists may be a symlink, which
    // weakly_canonical follows.
    if (!Inside(root, target)) return fail(UnpackResult::kUnsafeName, e.name);
    if (e.folder) {
      fs::create_directories(target, ec);
      if (ec) return fail(UnpackResult::kWriteFailed, e.name);
    } else {
      fs::create_directories(target.parent_path(), ec);
      if (ec || !Inside(root, target.parent_path())) return fail(UnpackResult::kWriteFailed, e.name);
      // O_NOFOLLOW refuses a symlink at the target itself, and O_TRUNC lets a repeated name
      // overwrite the earlier copy.
      const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) return fail(UnpackResult::kWriteFailed, e.name);
      // Recorded before copying, so fail removes a partly written file too.
      out.files.push_back(e.name);
      const UnpackResult r = CopyEntry(zip.get(), fd, budget);
      // A close error counts only when the copy succeeded; otherwise the copy's own result is
      // reported.
      if (::close(fd) != 0 && r == UnpackResult::kOk) return fail(UnpackResult::kWriteFailed, e.name);
      if (r != UnpackResult::kOk) return fail(r, e.name);
    }
    step = unzGoToNextFile(zip.get());
  }
  out.result = UnpackResult::kOk;
  return out;
}

const char* UnpackResultText(UnpackResult result) {
  switch (result) {
    case UnpackResult::kOk: return "unpacked";
    case UnpackResult::kCannotOpen: return "the package is not a readable zip archive";
    case UnpackResult::kUnsafeName: return "the package holds a file name that leaves its folder";
    case UnpackResult::kLink: return "the package holds a link or special file";
    case UnpackResult::kTooManyEntries: return "the package holds too many files";
    case UnpackResult::kTooLarge: return "the package unpacks to more bytes than allowed";
    case UnpackResult::kCorrupt: return "the package is damaged";
    case UnpackResult::kWriteFailed: return "the unpacked files could not be written";
    case UnpackResult::kMissingEntry: return "the package lacks a file it needs";
  }
  return "unknown";
}

}  // namespace rodent
