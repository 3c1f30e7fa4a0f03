#pragma once
// The application's per-user values kept in a small text file,
// "<config folder>/settings.conf": one "name=value" line per value, UTF-8,
// with backslash, carriage return and line feed written as \\, \r and \n.
// Lines starting with '#' and lines without '=' are ignored.
//
// Every write replaces the file atomically (a temporary file in the same
// folder, flushed, then renamed over the old one), under an advisory lock on
// the folder so that two processes never lose each other's values. A reader
// therefore sees either the old or the new file, never a half-written one.
#include <string>
#include <utility>
#include <vector>

#include "platform/app_settings.h"

namespace rodent {

class FileSettings final : public AppSettings {
 public:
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

 private:
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // False when the file exists but cannot be read.
  bool Load(Entries* entries, bool* exists) const;
  bool Store(const Entries& entries) const;

  std::string folder_;
  std::string path_;
  std::mutex mutex_;
};

// The text form of the file (exposed for tests).
std::string EncodeSettingsValue(const std::string& value);
std::string DecodeSettingsValue(const std::string& text);

}  // namespace rodent
