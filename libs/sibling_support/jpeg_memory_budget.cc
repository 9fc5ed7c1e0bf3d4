#include "sibling_support/jpeg_memory_budget.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velquin::sibling {
namespace {

struct Budget {
  std::mutex lock;
  std::condition_variable freed;
  uint64_t used = 0;  // guarded by lock
};

// Never destroyed: a decode may still run on a host thread while the
// process exits.
Budget &budget() {
  static Budget *shared = new Budget();
  return *shared;
}

}  // namespace

bool JpegMemoryShare::take(uint64_t bytes, const Deadline &deadline) {
  bytes = std::min(bytes, kJpegMemoryBudgetBytes);
  if (bytes == 0 || held_ != 0) return true;
  Budget &shared = budget();
  std::unique_lock guard(shared.lock);
  auto fits = [&] { return shared.used + bytes <= kJpegMemoryBudgetBytes; };
  if (!shared.freed.wait_until(guard, deadline.at(), fits)) return false;
  shared.used += bytes;
  held_ = bytes;
  return true;
}

JpegMemoryShare::~JpegMemoryShare() {
  if (held_ == 0) return;
  Budget &shared = budget();
  {
    std::lock_guard guard(shared.lock);
    shared.used -= held_;
  }
  shared.freed.notify_all();
}

}  // namespace velquin::sibling
