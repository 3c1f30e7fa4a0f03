// libFuzzer target for the language file reader: the input is the bytes of a
// language file (UTF-16 with a byte-order mark, UTF-8 with or without one),
// read through LanguageTable as the program reads it. Every text must be at
// most 259 UTF-16 units of well-formed UTF-16 (no surrogate without its partner).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/language_table.h"
#include "scratch.h"

namespace {

std::string Folder() {
  static const rodent::fuzz::Scratch scratch("lan");
  static const std::string folder = [] {
    const std::string f = scratch.path.string() + "/";
    if (mkdir((f + "language").c_str(), 0700) != 0) std::abort();
    return f;
  }();
  return folder;
}

void Check(const std::u16string& text) {
  if (text.size() > rodent::LanguageTable::kMaxTextLength) std::abort();
  for (size_t i = 0; i < text.size(); ++i) {
    const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if (low) std::abort();
    if (high) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) std::abort();
      ++i;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
  const std::string path = folder + "language/1033.lan";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  rodent::LanguageTable table(folder);  // a new table: no cached parse of an earlier input
  table.set_language(1033);
  for (int id : {0, 1, 2, 5, 12, 17, 50, 61, 259, 630}) Check(table.Text(id));
  Check(table.Lookup("Other", 1));
  Check(table.Lookup("", 1));
  (void)rodent::DecodeLanguageFile(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
