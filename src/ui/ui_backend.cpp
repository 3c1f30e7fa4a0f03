/*
 * Keeps the installed back end in an atomic pointer and answers the toolkit's queries through it.
 * When none is installed, the loop is null and file dialogs return empty paths, as if cancelled.
 */
#include "ui/ui_backend.h"

#include <algorithm>
#include <atomic>

#include "ui/file_dialogs.h"
#include "ui/ui_loop.h"

namespace rodent {
namespace {
std::atomic<UiBackend*> g_backend{nullptr};

class CancellingFileDialogs final : public FileDialogs {
 public:
  std::u16string OpenFile(MWindow*, const std::u16string&, const FileFilter&) override { return {}; }
  std::u16string SaveFile(MWindow*, const std::u16string&, const FileFilter&, const std::u16string&) override {
    return {};
  }
};
}  // namespace

void SetUiBackend(UiBackend* backend) { g_backend.store(backend); }
UiBackend* CurrentUiBackend() { return g_backend.load(); }
UiLoop* CurrentUiLoop() {
  UiBackend* b = g_backend.load();
  return b ? &b->Loop() : nullptr;
}

FileDialogs& CurrentFileDialogs() {
  // Static, so the returned reference outlives the call.
  static CancellingFileDialogs none;
  UiBackend* b = g_backend.load();
  return b ? b->Files() : none;
}

std::u16string FileTitleOf(const std::u16string& path) {
  // Either separator counts: "a/b\\c.txt" gives "c.txt"; a path with neither is returned whole.
  size_t pos = path.find_last_of(u"/\\");
  return pos == std::u16string::npos ? path : path.substr(pos + 1);
}

float FitScale(int width, int height, Rect area) {
  if (width <= 0 || height <= 0 || area.Width() <= 0 || area.Height() <= 0) return 1.0f;
  const float fit = std::min(static_cast<float>(area.Width()) / static_cast<float>(width),
                             static_cast<float>(area.Height()) / static_cast<float>(height));
  // Example: 2000x1000 in a 1000x800 area gives min(0.5, 0.8) = 0.5; a 4000-wide window's 0.25 is
  // raised to kMinViewScale; a window that fits is held at 1.
  return std::clamp(fit, kMinViewScale, 1.0f);
}

}  // namespace rodent
