#include "platform/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "platform/paths.h"

namespace rodent {
namespace {

// An advisory lock on the config folder, held while a write reads, changes and
// replaces the file.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

bool ReadWhole(const std::string& path, std::string* out, bool* exists) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *exists = errno != ENOENT;
    return errno == ENOENT;
  }
  *exists = true;
  out->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > (1u << 20)) break;  // a settings file is tiny; ignore runaway junk
  }
  close(fd);
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string EncodeSettingsValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string DecodeSettingsValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += text[i];
    }
  }
  return out;
}

FileSettings::FileSettings(std::string folder) : folder_(std::move(folder)) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  path_ = folder_ + "settings.conf";
}

bool FileSettings::Load(Entries* entries, bool* exists) const {
  std::string text;
  entries->clear();
  if (!ReadWhole(path_, &text, exists)) return false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = Trim(line.substr(0, eq));
    if (name.empty()) continue;
    std::string value = DecodeSettingsValue(line.substr(eq + 1));
    bool replaced = false;
    for (auto& e : *entries) {
      if (e.first == name) {  // a later line wins, as an editor would expect
        e.second = value;
        replaced = true;
      }
    }
    if (!replaced) entries->emplace_back(std::move(name), std::move(value));
  }
  return true;
}

bool FileSettings::Store(const Entries& entries) const {
  std::string text = "# Rodent settings. Written by the program; one name=value per line.\n";
  for (const auto& [name, value] : entries) text += name + "=" + EncodeSettingsValue(value) + "\n";

  std::string tmp = path_ + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  fchmod(fd, 0644);
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(tmp.c_str(), path_.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

FileSettings::OpenResult FileSettings::OpenOrCreate() {
  std::lock_guard lock(mutex_);
  if (IsFile(path_)) {
    return access(path_.c_str(), R_OK) == 0 ? OpenResult::kOpened : OpenResult::kFailed;
  }
  if (!EnsureFolder(folder_)) return OpenResult::kFailed;
  FolderLock folder_lock(folder_);
  if (IsFile(path_)) return OpenResult::kOpened;  // another process was quicker
  return Store({}) ? OpenResult::kCreated : OpenResult::kFailed;
}

std::optional<std::u16string> FileSettings::Read(const std::string& name) {
  std::lock_guard lock(mutex_);
  Entries entries;
  bool exists = false;
  if (!Load(&entries, &exists)) return std::nullopt;
  for (const auto& e : entries) {
    if (e.first == name) return FromUtf8(e.second);
  }
  return std::nullopt;
}

bool FileSettings::Write(const std::string& name, const std::u16string& value) {
  if (name.empty() || name.find_first_of("=\n\r#") != std::string::npos) return false;
  std::lock_guard lock(mutex_);
  if (!EnsureFolder(folder_)) return false;
  FolderLock folder_lock(folder_);
  Entries entries;
  bool exists = false;
  if (!Load(&entries, &exists)) return false;  // never overwrite a file we could not read
  const std::string utf8 = ToUtf8(value);
  bool found = false;
  for (auto& e : entries) {
    if (e.first == name) {
      e.second = utf8;
      found = true;
    }
  }
  if (!found) entries.emplace_back(name, utf8);
  return Store(entries);
}

}  // namespace rodent
