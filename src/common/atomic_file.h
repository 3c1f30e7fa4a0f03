#pragma once
// One way to replace a file whole. The new text goes into a file beside it
// (beside the file a link names, so the link keeps pointing at it), which is
// synced and renamed over it, and then the folder is synced: a full disk, a
// crash or a power cut leaves the old file or the new one, never one cut
// short. An existing file keeps its permissions; a new one gets `new_mode`.
#include <sys/types.h>

#include <string>

namespace rodent {

struct ReplaceOptions {
  mode_t new_mode = 0644;
  // For files the user names (exchange files): a target that does not exist
  // yet or is not a regular file (a device, a pipe), and a folder where no
  // new file can be made, are written in place instead of failing. A file
  // made so is removed again when writing it fails.
  bool in_place_fallback = false;
  // false: the file and its folder are not synced. Other programs still see
  // the old file or the new one, never a part, but a power cut may lose the
  // change (for files that are cheap to lose and written often).
  bool sync = true;
};

// Empty on success, else the reason (the system's text).
std::string ReplaceFileContents(const std::string& path, const std::string& bytes,
                                const ReplaceOptions& options = {});

// Writes all of `bytes` to `fd`. False with errno set on failure.
bool WriteAllTo(int fd, const std::string& bytes);

}  // namespace rodent
