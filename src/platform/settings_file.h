#pragma once
// The application's per-user values kept in a small text file,
// "<config folder>/settings.conf": one "name=value" line per value, UTF-8,
// with backslash, carriage return and line feed written as \\, \r and \n.
// Lines starting with '#' and lines without '=' are ignored by the reader and
// kept as they are when the file is rewritten; when a name appears on several
// lines, the last one counts (and is the one a write changes).
//
// A settings file is small: one larger than kMaxBytes, or one that is not a
// regular file, is neither read nor ever rewritten (problem() says why).
//
// Every write replaces the file atomically (a temporary file in the same
// folder, flushed, then renamed over the old one), under an advisory lock on
// the folder so that two processes never lose each other's values. A reader
// therefore sees either the old or the new file, never a half-written one.
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/app_settings.h"

namespace rodent {

class FileSettings final : public AppSettings {
 public:
  static constexpr size_t kMaxBytes = 1u << 20;

  // `folder` is the config folder (with or without trailing '/').
  explicit FileSettings(std::string folder);

  // The state of the store as the language choice needs it: the store exists
  // (kOpened), it was missing and has just been created (kCreated), or it
  // cannot be used (kFailed: the folder cannot be made, the file is unreadable).
  enum class OpenResult { kOpened, kCreated, kFailed };
  OpenResult OpenOrCreate();

  std::optional<std::u16string> Read(const std::string& name) override;
  // Creates the folder when it is missing; false when the file cannot be
  // written (the stored values are then unchanged).
  bool Write(const std::string& name, const std::u16string& value) override;

  const std::string& path() const { return path_; }

  // Why the last open, read or write failed ("<path> is larger than 1048576
  // bytes"); empty when it did not.
  std::string problem() const;

 private:
  // The file line by line; `name` is empty for a line that holds no value
  // (comments, blank and malformed lines), which is written back unchanged.
  struct Line {
    std::string name;
    std::string text;  // the whole line as read (without its line end) or as written
  };
  struct Contents {
    std::vector<Line> lines;
    std::unordered_map<std::string, size_t> last;  // name -> index of the line that counts
  };
  // False when the file exists but cannot be read whole (problem_ says why).
  bool Load(Contents* contents, bool* exists);
  bool Store(const Contents& contents);

  std::string folder_;
  std::string path_;
  mutable std::mutex mutex_;
  std::string problem_;
};

// The text form of the file (exposed for tests).
std::string EncodeSettingsValue(const std::string& value);
std::string DecodeSettingsValue(const std::string& text);

}  // namespace rodent
