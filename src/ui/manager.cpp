/*
 * Holds toolkit settings in one function-local static guarded by a single mutex; each getter
 * returns a copy taken under the lock. Skin lookup builds SkinFolder from the resource root and
 * the theme, and SkinPath puts a normalised image name onto it. ImageSize and LoadIconFromFile
 * read the start of that file to check it.
 */
#include "ui/manager.h"

#include <cstring>
#include <mutex>

#include "common/file_read.h"
#include "common/text.h"

namespace rodent {
namespace {
struct Settings {
  std::mutex mu;
  void* instance = nullptr;
  std::u16string device_name = u"Rodent";
  std::u16string theme = u"default";
  std::u16string root;
  std::u16string font;
};
// A function-local static is built on its first call, so settings work before or during other
// static initialisation.
Settings& S() {
  static Settings s;
  return s;
}
}  // namespace

void Manager::SetInstance(void* instance) {
  std::lock_guard lock(S().mu);
  S().instance = instance;
}
void* Manager::GetInstance() {
  std::lock_guard lock(S().mu);
  return S().instance;
}
void Manager::SetDeviceName(const std::u16string& name) {
  std::lock_guard lock(S().mu);
  S().device_name = name;
}
std::u16string Manager::GetDeviceName() {
  std::lock_guard lock(S().mu);
  return S().device_name;
}
void Manager::SetTheme(const std::u16string& theme) {
  std::lock_guard lock(S().mu);
  S().theme = theme;
}
std::u16string Manager::GetTheme() {
  std::lock_guard lock(S().mu);
  return S().theme;
}
void Manager::SetResourceRoot(const std::u16string& folder) {
  std::lock_guard lock(S().mu);
  S().root = folder;
}
std::u16string Manager::GetResourceRoot() {
  std::lock_guard lock(S().mu);
  return S().root;
}
void Manager::SetFontName(const std::u16string& name) {
  std::lock_guard lock(S().mu);
  S().font = name;
}
std::u16string Manager::GetFontName() {
  std::lock_guard lock(S().mu);
  return S().font;
}

std::u16string Manager::SkinFolder() {
  std::u16string root = GetResourceRoot();
  // An empty root stays empty, so the path is relative to the working directory. Root "" and theme
  // "default" give "skins/default/"; root "/opt/app" gives "/opt/app/skins/default/".
  if (!root.empty() && root.back() != u'/') root += u'/';
  return root + u"skins/" + GetTheme() + u"/";
}

std::u16string Manager::SkinPath(const std::u16string& image_name) {
  std::u16string name = image_name;
  for (auto& c : name)
    if (c == u'\\') c = u'/';
  // "icon//x.png" and the like: collapse doubled separators.
  std::u16string clean;
  // Backslashes are converted before the collapse, so mixed forms such as "icon\/x.png" also
  // become "icon/x.png".
  for (char16_t c : name) {
    if (c == u'/' && !clean.empty() && clean.back() == u'/') continue;
    clean += c;
  }
  // A name that starts with '/' after cleanup is kept as an absolute path. A leading '\' counts
  // too, since it has become '/'.
  if (!clean.empty() && clean.front() == u'/') return clean;
  return SkinFolder() + clean;
}

bool Manager::ImageSize(const std::u16string& image_name, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (image_name.empty()) return false;
  // Only a regular file is opened: a FIFO or a device in the skin folder
  // would otherwise block the window.
  std::string head;
  // Only 24 bytes are read: the 8-byte PNG signature plus the start of the header chunk that holds
  // width and height.
  if (ReadFileHead(ToUtf8(SkinPath(image_name)), 24, &head) != FileReadResult::kOk) return false;
  static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (head.size() < 24 || std::memcmp(head.data(), kSig, 8) != 0)
    return false;
  const auto* h = reinterpret_cast<const unsigned char*>(head.data());
  // Big-endian 32-bit read. Width is at offset 16 and height at 20 in a PNG file; for example,
  // bytes 00 00 01 00 at offset 16 give a width of 256.
  auto be32 = [&](int o) { return int((h[o] << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3]); };
  if (width) *width = be32(16);
  if (height) *height = be32(20);
  return true;
}

std::u16string MRender::LoadIconFromFile(const std::u16string& image_name) {
  const std::u16string path = Manager::SkinPath(image_name);
  std::string head;
  // A one-byte read only checks that the file can be opened and read. The path is returned, not
  // the data.
  if (ReadFileHead(ToUtf8(path), 1, &head) != FileReadResult::kOk) return {};
  return path;
}

}  // namespace rodent
