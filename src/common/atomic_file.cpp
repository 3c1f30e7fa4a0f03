#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace rodent {
namespace {

// Writes `bytes` to `path` directly (creating or truncating it). A file this
// call created is removed again when the write fails, so that a failure
// leaves no empty or cut-short file where there was none.
std::string WriteInPlace(const std::string& path, const std::string& bytes) {
  bool created = true;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (fd < 0) return std::strerror(errno);
  bool ok = WriteAllTo(fd, bytes);
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return {};
  if (created) ::unlink(path.c_str());
  return std::strerror(err);
}

// Makes the rename itself durable; a folder that cannot be opened or synced
// (some file systems) is left as it is.
void SyncFolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

bool WriteAllTo(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string ReplaceFileContents(const std::string& path, const std::string& bytes, const ReplaceOptions& options) {
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat old_file {};
  const bool exists = ::stat(target.c_str(), &old_file) == 0;
  if (exists && !S_ISREG(old_file.st_mode)) {
    if (options.in_place_fallback) return WriteInPlace(path, bytes);
    return "not a regular file";
  }
  if (!exists && options.in_place_fallback) return WriteInPlace(path, bytes);
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    if (options.in_place_fallback) return WriteInPlace(path, bytes);
    return std::strerror(errno);
  }
  (void)::fchmod(fd, exists ? (old_file.st_mode & 07777) : options.new_mode);
  bool ok = WriteAllTo(fd, bytes) && (!options.sync || ::fsync(fd) == 0);
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return std::strerror(err);
  }
  if (options.sync) SyncFolderOf(target);
  return {};
}

}  // namespace rodent
