#pragma once
// One user of a mouse at a time. Every Rodent process that talks to a mouse
// (the window's worker for each task, rodentctl for its whole command) holds
// an exclusive flock on one lock file per hidraw node meanwhile:
// "<runtime folder>/<product>-mouse-<node>.lock", in the folder the
// single-instance check uses. flock is per open file, so two users in one
// process exclude each other as two processes do, and the kernel drops the
// lock of a process that ends, however it ends.
//
// Nodes are always locked in the order of their paths, so two processes that
// want overlapping sets wait for each other instead of deadlocking.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rodent {

class DeviceLocks {
 public:
  // `folder` with a trailing '/'; empty: no folder could be used, Lock() then
  // locks nothing and says kLocked (the program runs without the check).
  DeviceLocks(std::string folder, std::string product);
  ~DeviceLocks();  // releases every lock
  DeviceLocks(const DeviceLocks&) = delete;
  DeviceLocks& operator=(const DeviceLocks&) = delete;

  enum class Result {
    kLocked,   // every node is held (or there is no lock folder)
    kBusy,     // another user held busy_node() for all of `wait`
    kStopped,  // `stop` said to give up
    kFailed,   // a lock file could not be made (problem() says why)
  };
  struct Wait {
    std::chrono::milliseconds limit{30000};       // give up after this long
    std::chrono::milliseconds notice_after{1000}; // then call `waiting` once
    std::function<void(const std::string& node)> waiting;
    std::function<bool()> stop;  // polled while waiting
  };
  // Adds the locks of `nodes` (ones held already are kept). On a failure the
  // locks this call took are released again; those held before are kept.
  Result Lock(std::vector<std::string> nodes, const Wait& wait);
  void ReleaseAll();

  bool holds(const std::string& node) const { return fds_.count(node) != 0; }
  size_t count() const { return fds_.size(); }
  const std::string& busy_node() const { return busy_; }
  const std::string& problem() const { return problem_; }
  const std::string& folder() const { return folder_; }
  // The lock file of `node`.
  std::string LockPath(const std::string& node) const;

 private:
  std::string folder_;
  std::string product_;
  std::map<std::string, int> fds_;
  std::string busy_;
  std::string problem_;
};

}  // namespace rodent
