// Waiting on a condition instead of a time: what another process does takes as long as the
// machine needs, and the limit only keeps a test that fails from hanging.
#pragma once

#include <chrono>
#include <thread>

namespace lumivex_testing {

// True once pred holds, looked at every 20 ms; false when limit passed first.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace lumivex_testing
