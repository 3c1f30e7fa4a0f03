#pragma once
// Reading a whole file that the program did not write itself (configuration,
// descriptions, language texts, scenarios, settings): only regular files are
// opened (a FIFO or a device never blocks the reader), and no more than a
// given number of bytes is ever read (an endless or huge file is refused, not
// read into memory).
#include <cstddef>
#include <string>
#include <string_view>

namespace rodent {

enum class FileReadResult {
  kOk,
  kMissing,      // the path does not exist
  kCannotOpen,   // it exists but cannot be opened (permissions, a loop of links, ...)
  kNotRegular,   // a folder, a FIFO, a device, a socket
  kTooLarge,     // more than the allowed size
  kReadError,    // the read itself failed
};

// Reads `path` whole into `bytes` (emptied first). On failure `why`, when
// given, says what is wrong in a few words ("is a folder", "is larger than
// 1048576 bytes", "Permission denied").
FileReadResult ReadRegularFile(const std::string& path, size_t max_bytes, std::string* bytes,
                               std::string* why = nullptr);

// What stands at `path` when it is not a regular file: "does not exist", "is
// a folder", "is a FIFO, not a file", "is a device, not a file", ... or the
// system's reason when it cannot be looked at; empty for a regular file
// (which may still be unreadable). Nothing is opened.
std::string NotAFileReason(const std::string& path);

// Reads at most the first `count` bytes of `path` (fewer when the file is
// shorter), with the same refusal of anything but a regular file.
FileReadResult ReadFileHead(const std::string& path, size_t count, std::string* bytes,
                            std::string* why = nullptr);

// `text` made safe to echo in a one-line message: control characters, DEL, C1
// controls, bidirectional formatting characters (IsBidiControl, each of its
// bytes), bytes that are not UTF-8 and backslashes become \xNN (\\ for the
// backslash); printable UTF-8 stays as it is.
std::string PrintableText(std::string_view text);

}  // namespace rodent
