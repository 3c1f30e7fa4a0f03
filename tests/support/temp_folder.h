#pragma once
// A fresh folder below the system's temporary folder for one test (mode 0700,
// as mkdtemp makes it), removed with everything in it afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace rodent::test {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "rodent-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a folder like " << pattern;
      return;
    }
    path_ = pattern;
    str_ = pattern + "/";
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The same with a trailing '/', for joining names with '+'.
  const std::string& str() const { return str_; }

 private:
  std::filesystem::path path_;
  std::string str_;
};

}  // namespace rodent::test
