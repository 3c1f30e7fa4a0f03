#pragma once
// Open and save file dialogs.  The Qt view shows QFileDialog; the headless back
// end answers from a script.  Reach the current one with CurrentFileDialogs().
#include <string>

namespace rodent {

class MWindow;

struct FileFilter {
  std::u16string name;     // shown text, e.g. u"Profile (*.xml)"
  std::u16string pattern;  // e.g. u"*.xml"
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen existing file's full path, or empty when the user cancelled.
  virtual std::u16string OpenFile(MWindow* owner, const std::u16string& title, const FileFilter& filter) = 0;
  // The chosen target path, or empty when the user cancelled.  When the user
  // typed a name without extension, the filter's extension is appended.
  virtual std::u16string SaveFile(MWindow* owner, const std::u16string& title, const FileFilter& filter,
                                  const std::u16string& suggested_name) = 0;
};

// The file dialogs of the installed back end; a cancelling stub when none is installed.
FileDialogs& CurrentFileDialogs();

// The file name of `path` (after the last '/' or '\'), e.g. u"My Setup.xml".
std::u16string FileTitleOf(const std::u16string& path);

}  // namespace rodent
