#pragma once
// Toolkit-wide settings: the product name, the theme (skin folder), the font
// and the accent colour; and the helpers that find skin images.  Thread-safe.
#include <atomic>
#include <string>

#include "ui/ui_types.h"

namespace rodent {

class Manager {
 public:
  // The process instance (kept for completeness; unused on this platform).
  static void SetInstance(void* instance);
  static void* GetInstance();
  // Product name; default u"Rodent".
  static void SetDeviceName(const std::u16string& name);
  static std::u16string GetDeviceName();
  // Theme: the name of the folder below "skins" (default u"default").
  static void SetTheme(const std::u16string& theme);
  static std::u16string GetTheme();
  // Folder that holds "skins" (the program's data folder, with or without a
  // trailing '/').  Default: empty = the working directory.
  static void SetResourceRoot(const std::u16string& folder);
  static std::u16string GetResourceRoot();
  // The toolkit font (empty: the view's default sans-serif font).
  static void SetFontName(const std::u16string& name);
  static std::u16string GetFontName();
  // Skin folder: <resource root>/skins/<theme>/ with a trailing '/'.
  static std::u16string SkinFolder();
  // Full path of a skin image given by its bare name ("icon\tab_key.png" or
  // "icon/tab_key.png"); '\' become '/'.  An absolute path stays as it is.
  static std::u16string SkinPath(const std::u16string& image_name);
  // Size of a PNG skin image; false (0, 0) when it is missing or not a PNG.
  static bool ImageSize(const std::u16string& image_name, int* width, int* height);

  // The accent (selection) colour, ARGB.  Default a clear blue.
  static inline std::atomic<Argb> m_select_color{0xFF2F8CFFu};
};

class MRender {
 public:
  // The icon file's full path in the skin folder, or empty when it is missing.
  static std::u16string LoadIconFromFile(const std::u16string& image_name);
};

}  // namespace rodent
