#pragma once
// Unpacking of the downloaded zip packages (minizip).
//
// An archive is unpacked only when every entry is safe: a name that is
// absolute, carries a drive letter, contains a ".." part or a control
// character, or a symbolic link, refuses the whole archive, as do more entries
// or more unpacked bytes than allowed (counted as the bytes really come out,
// not as the archive claims). Nothing of a refused archive is left behind.
#include <cstddef>
#include <string>
#include <vector>

namespace rodent {

enum class UnpackResult {
  kOk,
  kCannotOpen,      // not a zip archive, or missing
  kUnsafeName,      // absolute, "..", drive letter, control character
  kLink,            // a symbolic link entry
  kTooManyEntries,
  kTooLarge,        // unpacked bytes beyond the bound
  kCorrupt,         // an entry could not be read or failed its CRC
  kWriteFailed,     // the target folder or a file could not be written
  kMissingEntry,    // a needed entry is not in the archive
};

struct UnpackLimits {
  size_t max_entries = 256;
  size_t max_total_bytes = 32 * 1024 * 1024;
};

struct Unpacked {
  UnpackResult result = UnpackResult::kCannotOpen;
  std::vector<std::string> files;  // unpacked files, relative to the folder
  std::string entry;               // the entry that refused the archive, if any
};

// Unpacks `archive` into `folder` (created when missing). `needed` names
// entries that must be among the unpacked files for success.
Unpacked UnpackArchive(const std::string& archive, const std::string& folder,
                       const std::vector<std::string>& needed = {}, const UnpackLimits& limits = {});

// One line for a result ("the package holds an unsafe name", ...).
const char* UnpackResultText(UnpackResult result);

}  // namespace rodent
