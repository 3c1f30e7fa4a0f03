#pragma once
// Waiting for something another thread (or the UI loop) does.
#include <chrono>
#include <functional>
#include <thread>

namespace rodent::test {

// Checks `done` every few milliseconds until it holds or `timeout` passes and
// returns its last answer. `between`, when given, runs before each check (to
// pump the UI loop, say).
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5),
                    const std::function<void()>& between = {}) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (between) between();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace rodent::test
