/*
 * Numeric settings sit on top of any store's text Read and Write. MemorySettings keeps the values
 * in a map guarded by a mutex, so each write succeeds and replaces any earlier value of that name.
 */
#include "platform/app_settings.h"

#include "common/text.h"

namespace rodent {

long long AppSettings::ReadInt(const std::string& name) {
  auto v = Read(name);
  // An absent value gives 0 without any parsing.
  return v ? ParseDecimal(*v) : 0;
}

bool AppSettings::WriteInt(const std::string& name, long long value) {
  return Write(name, ToU16(value));
}

std::optional<std::u16string> MemorySettings::Read(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool MemorySettings::Write(const std::string& name, const std::u16string& value) {
  std::lock_guard lock(mutex_);
  values_[name] = value;
  return true;
}

}  // namespace rodent
