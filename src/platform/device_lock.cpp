/*
 * Takes exclusive flock locks on one lock file per device node, keeping each open descriptor in
 * fds_ under its node path so the lock lasts exactly as long as that descriptor stays open. Lock()
 * removes duplicate nodes, sorts the rest and then opens or creates each file. It retries a
 * non-blocking flock every 20 ms until the lock is taken, `stop` asks to give up, or the wait
 * limit runs out. On any failure it closes only the locks taken in that same call. ReleaseAll(),
 * which the destructor also runs, closes every descriptor.
 */
#include "platform/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/paths.h"

namespace rodent {
namespace {

// A node path as one file name: "/dev/hidraw3" -> "dev_hidraw3".
std::string NodeName(const std::string& node) {
  // Letters, digits, '-' and '.' are kept and everything else becomes '_'; leading '_' are then
  // dropped, so "/dev/hidraw3" gives "_dev_hidraw3" and then "dev_hidraw3".
  std::string name;
  for (char c : node) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.';
    name.push_back(plain ? c : '_');
  }
  while (!name.empty() && name.front() == '_') name.erase(0, 1);
  // A long name keeps its last 160 characters, where the distinguishing node suffix is.
  if (name.size() > 160) name = name.substr(name.size() - 160);
  return name;
}

}  // namespace

DeviceLocks::DeviceLocks(std::string folder, std::string product)
    : folder_(std::move(folder)), product_(PathComponent(product)) {}

DeviceLocks::~DeviceLocks() { ReleaseAll(); }

std::string DeviceLocks::LockPath(const std::string& node) const {
  return folder_ + product_ + "-mouse-" + NodeName(node) + ".lock";
}

void DeviceLocks::ReleaseAll() {
  for (const auto& [node, fd] : fds_) close(fd);  // closing the file drops its lock
  fds_.clear();
}

DeviceLocks::Result DeviceLocks::Lock(std::vector<std::string> nodes, const Wait& wait) {
  busy_.clear();
  problem_.clear();
  if (folder_.empty()) return Result::kLocked;
  std::sort(nodes.begin(), nodes.end());
  // Without this, a node listed twice would get a second open file, and flock would make it wait
  // on its own first lock until kBusy.
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  std::vector<std::string> taken;
  // Only nodes taken by this call are closed, so locks held before the call survive a failure.
  auto undo = [&] {
    for (const std::string& node : taken) {
      close(fds_[node]);
      fds_.erase(node);
    }
  };
  // One start time for the whole call, so `limit` bounds the total wait over all nodes, not each
  // node.
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (const std::string& node : nodes) {
    // An already held node is not added to `taken`, so undo() never releases it.
    if (holds(node)) continue;
    const std::string path = LockPath(node);
    // O_NOFOLLOW refuses a symlink in place of the lock file, and O_CLOEXEC keeps the descriptor,
    // and with it the lock, out of executed programs.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      problem_ = "cannot open " + path + ": " + std::strerror(errno);
      undo();
      return Result::kFailed;
    }
    for (;;) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        problem_ = "cannot lock " + path + ": " + std::strerror(errno);
        close(fd);
        undo();
        return Result::kFailed;
      }
      const auto waited = std::chrono::steady_clock::now() - start;
      // `stop` is polled before the limit, so it wins when both apply.
      if (wait.stop && wait.stop()) {
        close(fd);
        undo();
        return Result::kStopped;
      }
      if (waited >= wait.limit) {
        busy_ = node;
        close(fd);
        undo();
        return Result::kBusy;
      }
      if (!told && waited >= wait.notice_after) {
        told = true;
        if (wait.waiting) wait.waiting(node);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The descriptor stays open here; closing it is what releases the lock.
    fds_[node] = fd;
    taken.push_back(node);
  }
  return Result::kLocked;
}

}  // namespace rodent
