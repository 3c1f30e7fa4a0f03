/*
 * Keeps named text values in a line-based file inside a config folder. Each public call holds
 * mutex_ and re-reads the whole file through Load, which keeps every line as read and maps each
 * name to its last line. Write changes or appends one line, and Store replaces the file through
 * ReplaceFileContents. Write, and the creation step of OpenOrCreate, also hold an exclusive flock
 * on the folder, so one process's read-change-replace cannot interleave with another's. problem_
 * keeps the text of the last failure for problem().
 */
#include "platform/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/atomic_file.h"
#include "common/file_read.h"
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
      // Only a wait interrupted by a signal is retried. A folder that cannot be opened, or any
      // other flock failure, leaves the object holding no lock while the caller still goes on.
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


std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  // "  volume \t" gives "volume", and a blank or whitespace-only string gives an empty one.
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

std::string EncodeSettingsValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    // Doubling the backslash keeps the escapes unambiguous: a value holding a backslash then 'n'
    // is written as three characters, which decode back to backslash and 'n' rather than to a line
    // feed.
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
    // Any other escaped character stands for itself, so "\x" decodes to "x". A lone backslash at
    // the very end is kept as it is.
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
  // Gives the folder a trailing '/' so the file name can be appended. An empty folder stays empty
  // and path_ becomes the relative "settings.conf".
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  path_ = folder_ + "settings.conf";
}

bool FileSettings::Load(Contents* contents, bool* exists) {
  *contents = {};
  *exists = false;
  std::string text;
  std::string why;
  // Every result other than kOk and kMissing, such as a file too large or not a regular file,
  // makes the call fail.
  switch (ReadRegularFile(path_, kMaxBytes, &text, &why)) {
    case FileReadResult::kOk: break;
    // A missing file is not an error: the contents stay empty, *exists stays false and any earlier
    // problem is cleared.
    case FileReadResult::kMissing: problem_.clear(); return true;
    default:
      *exists = true;
      // Reasons that already read as a predicate, such as "is larger than ...", are joined
      // directly after the path. Others get "cannot be read:" in front.
      problem_ = path_ + " " + (why.rfind("is ", 0) == 0 ? why : "cannot be read: " + why) +
                 "; it is left as it is and no setting is saved";
      return false;
  }
  problem_.clear();
  *exists = true;
  size_t pos = 0;
  // A final line without '\n' still becomes a line. A trailing '\n' adds no empty line, because
  // pos then equals the size and the loop ends.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    Line line{{}, text.substr(pos, end - pos)};
    pos = end + 1;
    std::string_view body = line.text;
    // The carriage return is dropped only for parsing. line.text keeps it, so a CRLF file is
    // written back with its line ends unchanged.
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    const size_t eq = body.find('=');
    // Comments, blank lines and lines without '=' keep an empty name. So does "=x", whose name
    // trims to nothing, so it is preserved like a comment.
    if (!body.empty() && body[0] != '#' && eq != std::string::npos) {
      line.name = Trim(std::string(body.substr(0, eq)));
    }
    // The value is the index that the line is about to get in lines.
    if (!line.name.empty()) contents->last[line.name] = contents->lines.size();  // a later line wins
    contents->lines.push_back(std::move(line));
  }
  return true;
}

bool FileSettings::Store(const Contents& contents) {
  std::string text;
  // Only a call with no lines at all, as from OpenOrCreate, gets this header, so a newly created
  // file is never empty.
  if (contents.lines.empty()) text = "# Rodent settings. Written by the program; one name=value per line.\n";
  for (const Line& line : contents.lines) text += line.text + "\n";

  // An empty failure text means the file was replaced.
  const std::string failure = ReplaceFileContents(path_, text);
  if (!failure.empty()) problem_ = "cannot write " + path_ + ": " + failure;
  return failure.empty();
}

std::string FileSettings::problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

FileSettings::OpenResult FileSettings::OpenOrCreate() {
  std::lock_guard lock(mutex_);
  Contents contents;
  bool exists = false;
  // This first Load runs without the folder lock: an existing or unreadable file needs no
  // creation.
  if (!Load(&contents, &exists)) return OpenResult::kFailed;
  if (exists) return OpenResult::kOpened;
  if (!EnsureFolder(folder_)) {
    problem_ = "cannot make the folder " + folder_;
    return OpenResult::kFailed;
  }
  FolderLock folder_lock(folder_);
  // Loading again under the folder lock keeps two starting processes from both writing an empty
  // file over one another's first values.
  if (!Load(&contents, &exists)) return OpenResult::kFailed;
  if (exists) return OpenResult::kOpened;  // another process was quicker
  return Store({}) ? OpenResult::kCreated : OpenResult::kFailed;
}

std::optional<std::u16string> FileSettings::Read(const std::string& name) {
  std::lock_guard lock(mutex_);
  Contents contents;
  bool exists = false;
  if (!Load(&contents, &exists)) return std::nullopt;
  const auto it = contents.last.find(name);
  if (it == contents.last.end()) return std::nullopt;
  const std::string& text = contents.lines[it->second].text;
  // The line's name came from the text before its first '=', so that '=' exists. The value is not
  // trimmed: "lang = de" yields the name "lang" and the value " de".
  std::string_view value = std::string_view(text).substr(text.find('=') + 1);
  // Removes the carriage return that line.text kept from a CRLF file.
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  return FromUtf8(DecodeSettingsValue(std::string(value)));
}

bool FileSettings::Write(const std::string& name, const std::u16string& value) {
  // Such names could not be read back under the same name: an '=' would split the line elsewhere,
  // a line end would break it, and a leading '#' would turn it into a comment. They are refused
  // before the file is touched.
  if (name.empty() || name.find_first_of("=\n\r#") != std::string::npos) return false;
  std::lock_guard lock(mutex_);
  if (!EnsureFolder(folder_)) {
    problem_ = "cannot make the folder " + folder_;
    return false;
  }
  FolderLock folder_lock(folder_);
  Contents contents;
  bool exists = false;
  if (!Load(&contents, &exists)) return false;  // never overwrite a file not read whole
  // The value is turned into UTF-8 and escaped, so the whole setting stays on one line.
  const std::string line = name + "=" + EncodeSettingsValue(ToUtf8(value));
  if (const auto it = contents.last.find(name); it != contents.last.end()) {
    // The same value again (the device type written at each start) leaves
    // the file as it is: no rewrite, no sync.
    if (contents.lines[it->second].text == line) return true;
    contents.lines[it->second].text = line;
  } else {
    // A setting added to an empty or missing file gets the header comment first.
    if (contents.lines.empty()) {
      contents.lines.push_back({{}, "# Rodent settings. Written by the program; one name=value per line."});
    }
    // last is not updated because Store follows at once and contents are dropped afterwards.
    contents.lines.push_back({name, line});
  }
  return Store(contents);
}

}  // namespace rodent
