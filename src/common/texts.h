#pragma once
// Every visible text is fetched by number from the current language. The shell
// installs the language table; tests install their own source.
#include <string>

namespace rodent {

class TextSource {
 public:
  virtual ~TextSource() = default;
  // The text of number `id` in the current language; empty when missing.
  virtual std::u16string Text(int id) = 0;
};

// Installs the process-wide source (not owned; null removes it).
void SetTextSource(TextSource* source);
// The text of number `id`, or empty when no source is installed.
std::u16string LanText(int id);

}  // namespace rodent
