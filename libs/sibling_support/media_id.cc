/*
 * Makes an id from random bytes, part of which it overwrites with a time order shared by the whole
 * process.
 */
#include "sibling_support/media_id.h"

#include <uuid/uuid.h>

#include <chrono>
#include <mutex>

namespace velquin::sibling {

std::string newMediaId() {
  static std::mutex lock;
  static TimeOrder last;
  uuid_t uuid;
  uuid_generate_random(uuid);
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  {
    // Advancing last and stamping from it stay under one lock, or two threads could use the same
    // pair.
    std::lock_guard held(lock);
    last = nextTimeOrder(last, static_cast<uint64_t>(now.count()));
    stampTimeOrder(uuid, last.unixMillis, last.sequence);
  }
  char text[37];
  uuid_unparse_lower(uuid, text);
  return std::string(text, kMediaIdLength);
}

}  // namespace velquin::sibling
