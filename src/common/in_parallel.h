// Runs one piece of work per index on several threads, the calling thread
// among them: for many status or open calls in flight at once, so that a
// slow or network file system's latency is paid in parallel, not in series.
// The work must not throw; each index runs once, on any of the threads.
#ifndef VELQUIN_COMMON_IN_PARALLEL_H
#define VELQUIN_COMMON_IN_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace velquin {

// Indices [0, count) on up to `threads` threads, `claim` indices at a time
// (few enough that a slow call's latency is spread over every thread,
// enough that they rarely meet on the counter). Fewer threads than asked
// when the system has no more to give; the calling thread alone for a
// count of one claim or less.
template <typename Work>
void inParallel(std::size_t count, std::size_t threads, std::size_t claim, Work work) noexcept {
  claim = std::max<std::size_t>(1, claim);
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (;;) {
      std::size_t start = next.fetch_add(claim, std::memory_order_relaxed);
      if (start >= count) return;
      std::size_t end = std::min(count, start + claim);
      for (std::size_t i = start; i < end; ++i) work(i);
    }
  };
  std::vector<std::thread> helpers;
  std::size_t wanted = std::min(threads, (count + claim - 1) / claim);
  try {
    helpers.reserve(wanted);
    for (std::size_t t = 1; t < wanted; ++t) helpers.emplace_back(run);
  } catch (const std::exception &) {
    // No thread (or memory) more: the ones started, and this one, do it all.
  }
  run();
  for (std::thread &helper : helpers) helper.join();
}

}  // namespace velquin

#endif  // VELQUIN_COMMON_IN_PARALLEL_H
