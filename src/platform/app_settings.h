#pragma once
// The application's per-user values ("LCID", "DeviceType", "autorun_minimize",
// "exit_mode"). All values are text; numbers are stored as decimal text and read
// back with a decimal conversion in which missing or non-numeric text counts as 0.
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace rodent {

// The settings file's value: "0" turns the desktop notice of a profile that a
// program rule switched off; anything else (or no value) leaves it on.
inline constexpr char kProfileNoticeSetting[] = "profile_notice";
// On a desktop without a notification area: "0" makes the close button end
// the program; anything else (or no value) keeps it following programs in the
// background while some profile names one.
inline constexpr char kFollowInBackgroundSetting[] = "follow_in_background";
// "1" once the user was told that Rodent keeps running without its window.
inline constexpr char kBackgroundNoticeSetting[] = "background_notice_shown";

class AppSettings {
 public:
  virtual ~AppSettings() = default;
  // The value's text, or nothing when it is absent (or the store cannot be read).
  virtual std::optional<std::u16string> Read(const std::string& name) = 0;
  // False when the store cannot be written; the value is then unchanged.
  virtual bool Write(const std::string& name, const std::u16string& value) = 0;

  long long ReadInt(const std::string& name);
  bool WriteInt(const std::string& name, long long value);
};

// Values in memory only (tests, and a fallback when no file can be used).
class MemorySettings final : public AppSettings {
 public:
  std::optional<std::u16string> Read(const std::string& name) override;
  bool Write(const std::string& name, const std::u16string& value) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::u16string> values_;
};

}  // namespace rodent
