#pragma once
// The language texts: "<program folder>language/<id>.lan", an INI file whose
// section "LAN" maps text numbers to texts. The file may be UTF-8 (with or
// without a byte-order mark) or UTF-16 with a byte-order mark. A text is at
// most 259 UTF-16 units; longer values are cut. A text that the current
// language's file lacks (no file, no section, no such number, or an empty
// value) is taken from the English file, 1033; missing there too, it is empty.
// A file larger than kMaxFileBytes or one that is not a regular file is never
// read (it counts as missing).
//
// Parsed files are cached; a lookup looks at the file's identity and time
// stamp, so an edited or replaced file is read again, and a change of the
// current language takes effect at the next lookup. Safe to use from the UI
// thread and the worker thread at once.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/texts.h"

namespace rodent {

class LanguageTable final : public TextSource {
 public:
  static constexpr int kInitialLanguage = 2052;
  static constexpr int kFallbackLanguage = 1033;
  static constexpr size_t kMaxTextLength = 259;
  // A language file holds some hundred texts of at most 259 characters.
  static constexpr size_t kMaxFileBytes = 8u << 20;

  // `program_folder` with a trailing '/'.
  explicit LanguageTable(std::string program_folder);

  int language() const { return language_.load(); }
  void set_language(int lcid) { language_.store(lcid); }

  // "<program folder>language/<lcid>.lan".
  std::string FilePath(int lcid) const;

  // The text of `id` in `section` of the current language's file.
  std::u16string Lookup(const std::string& section, int id);
  std::u16string Text(int id) override { return Lookup("LAN", id); }
  int LanguageId() override { return language(); }

  struct Parsed;  // one parsed file

 private:
  std::shared_ptr<const Parsed> Load(int lcid);
  // The text in one language's file; empty when absent.
  std::u16string LookupIn(int lcid, const std::u16string& section, int id);

  const std::string folder_;
  std::atomic<int> language_{kInitialLanguage};
  std::mutex mutex_;
  std::map<int, std::shared_ptr<const Parsed>> cache_;
};

// Decodes a language file's bytes (BOM-detected UTF-16LE/BE or UTF-8). A
// surrogate without its partner and an invalid UTF-8 sequence become U+FFFD.
std::u16string DecodeLanguageFile(const std::string& bytes);

}  // namespace rodent
