/*
 * Reads files only when they are regular files, and bounds how much is read. OpenRegular opens
 * without blocking, checks the type with fstat, then turns blocking reads back on. ReadFileHead
 * reads up to a count and ReadRegularFile up to a size cap on top of it; each returns a
 * FileReadResult and, when asked, a short reason. NotAFileReason words the same type check from
 * stat alone, and PrintableText escapes text for one-line messages.
 */
#include "common/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/text.h"

namespace rodent {

namespace {

// Shared by OpenRegular and NotAFileReason, so both describe a path's type in the same words.
std::string NotRegularWhy(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
  if (S_ISSOCK(mode)) return "is a socket, not a file";
  return "is not a regular file";
}

// Opens `path` for reading when it is a regular file; `fd` and `st` are set on kOk.
FileReadResult OpenRegular(const std::string& path, int* fd_out, struct stat* st, std::string* why) {
  auto fail = [why](FileReadResult r, std::string text) {
    if (why) *why = std::move(text);
    return r;
  };
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    return fail(err == ENOENT ? FileReadResult::kMissing : FileReadResult::kCannotOpen, std::strerror(err));
  }
  if (::fstat(fd, st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(FileReadResult::kCannotOpen, std::strerror(err));
  }
  if (!S_ISREG(st->st_mode)) {
    ::close(fd);
    return fail(FileReadResult::kNotRegular, NotRegularWhy(st->st_mode));
  }
  // The file is known to be regular now, so O_NONBLOCK is cleared and the reads below wait as
  // usual; if F_GETFL fails, the flag stays as it is.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *fd_out = fd;
  return FileReadResult::kOk;
}

}  // namespace

std::string NotAFileReason(const std::string& path) {
  struct stat st;
  // A missing component in the middle of the path (ENOTDIR) also reads as not existing; other
  // failures give the system's text.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "does not exist" : std::strerror(errno);
  return S_ISREG(st.st_mode) ? std::string() : NotRegularWhy(st.st_mode);
}

FileReadResult ReadFileHead(const std::string& path, size_t count, std::string* bytes, std::string* why) {
  bytes->clear();
  int fd = -1;
  struct stat st;
  const FileReadResult opened = OpenRegular(path, &fd, &st, why);
  if (opened != FileReadResult::kOk) return opened;
  // Reads into a buffer of the full count, then cuts it to what arrived: a file of 10 bytes asked
  // for 16 leaves 10.
  bytes->resize(count);
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, bytes->data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      bytes->clear();
      if (why) *why = std::strerror(err);
      return FileReadResult::kReadError;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes->resize(got);
  return FileReadResult::kOk;
}

FileReadResult ReadRegularFile(const std::string& path, size_t max_bytes, std::string* bytes, std::string* why) {
  bytes->clear();
  auto fail = [why](FileReadResult r, std::string text) {
    if (why) *why = std::move(text);
    return r;
  };
  int fd = -1;
  struct stat st;
  const FileReadResult opened = OpenRegular(path, &fd, &st, why);
  if (opened != FileReadResult::kOk) return opened;
  const std::string too_large = "is larger than " + std::to_string(max_bytes) + " bytes";
  // The stat size is checked first, so a file that is already too big is refused before any read.
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    ::close(fd);
    return fail(FileReadResult::kTooLarge, too_large);
  }
  bytes->reserve(static_cast<size_t>(st.st_size));
  // The size may change while reading (a file still being written); the cap
  // holds whatever the file does.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      bytes->clear();
      return fail(FileReadResult::kReadError, std::strerror(err));
    }
    if (n == 0) break;
    // Checked per chunk as well: a file that grows past max_bytes during the read is refused, and
    // the partial copy is dropped along with its memory.
    if (bytes->size() + static_cast<size_t>(n) > max_bytes) {
      ::close(fd);
      bytes->clear();
      bytes->shrink_to_fit();
      return fail(FileReadResult::kTooLarge, too_large);
    }
    bytes->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return FileReadResult::kOk;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto escape = [&out](unsigned char c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
  };
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      escape(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence of a printable character stays whole.
    size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // The chain above gives 3 for lead bytes 0xF5..0xFF, which can never start valid UTF-8, so
    // they are cut back to 0 here.
    if (c > 0xF4) length = 0;
    char32_t cp = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    bool ok = length != 0 && i + length <= text.size();
    for (size_t k = 1; ok && k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (ok) {
      const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= least[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) &&
           !(cp >= 0x80 && cp <= 0x9F) && !IsBidiControl(cp);
    }
    // Only the lead byte is escaped; the bytes after it are looked at again, and continuation
    // bytes have length 0, so all three bytes of U+200E (E2 80 8E) come out escaped.
    if (!ok) {
      escape(c);
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace rodent
