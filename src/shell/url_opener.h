#pragma once
// Opens web addresses with the desktop's handler. The window program installs
// the Qt implementation (QDesktopServices); tests record the addresses.
#include <string>
#include <vector>

namespace rodent {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when the address could not be handed over.
  virtual bool Open(const std::u16string& url) = 0;
};

// Keeps the addresses (tests, and builds without a desktop).
class RecordingUrlOpener final : public UrlOpener {
 public:
  bool Open(const std::u16string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::u16string> opened;
};

}  // namespace rodent
