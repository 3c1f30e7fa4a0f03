// libFuzzer target for the settings file reader and writer: the input is the
// bytes of settings.conf. The first byte picks a value that is then written;
// afterwards that value must read back, the other values must read as before,
// and every line that holds no value must still be in the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings_file.h"
#include "scratch.h"

namespace {

std::string Folder() {
  static const rodent::fuzz::Scratch scratch("settings");
  static const std::string folder = [] {
    const std::string f = scratch.path.string() + "/";
    return f;
  }();
  return folder;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of `text` that hold no value: comments, blank and malformed lines.
std::vector<std::string> OtherLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::string body = line;
    if (!body.empty() && body.back() == '\r') body.pop_back();
    const size_t eq = body.find('=');
    if (body.empty() || body[0] == '#' || eq == std::string::npos ||
        body.substr(0, eq).find_first_not_of(" \t\r") == std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string folder = Folder();
  const std::string path = folder + "settings.conf";
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
  }
  static const char* const kNames[] = {"LCID", "DeviceType", "exit_mode", "autorun_minimize", "a", " "};
  rodent::FileSettings settings(folder);
  std::vector<std::optional<std::u16string>> before;
  for (const char* n : kNames) before.push_back(settings.Read(n));

  const size_t pick = data[0] % 4;
  std::u16string value;
  for (size_t i = 0; i < text.size() && i < 8; ++i) value += static_cast<char16_t>(static_cast<uint8_t>(text[i]));
  if (!settings.Write(kNames[pick], value)) std::abort();  // a small regular file is always written
  for (size_t i = 0; i < std::size(kNames); ++i) {
    const std::optional<std::u16string> now = settings.Read(kNames[i]);
    if (i == pick) {
      // Written as UTF-8 from UTF-16: bytes 0x80..0xFF became two-byte characters.
      if (!now || *now != value) std::abort();
    } else if (now != before[i]) {
      std::abort();  // another value changed
    }
  }
  const std::string after = Slurp(path);
  const std::vector<std::string> kept = OtherLines(after);
  size_t k = 0;
  for (const std::string& line : OtherLines(text)) {
    while (k < kept.size() && kept[k] != line) ++k;
    if (k == kept.size()) std::abort();  // a comment or other line was lost or moved
    ++k;
  }
  return 0;
}
