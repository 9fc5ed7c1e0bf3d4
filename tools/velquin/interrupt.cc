#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace velquin::tool {

namespace {
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) {
  // A second Ctrl-C ends the process at once.
  if (interruptRequested.exchange(true)) std::_Exit(130);
}
}  // namespace

void installInterruptHandler() {
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
}

bool interrupted() { return interruptRequested.load(); }

}  // namespace velquin::tool
