// Media ids on Windows, which has no libuuid: the random bits from the
// system's cryptographic random source, in the lower-case form of
// uuid_unparse_lower.
#include "sibling_support/media_id.h"

#include <windows.h>
#include <bcrypt.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace velquin::sibling {

std::string newMediaId() {
  static std::mutex lock;
  static TimeOrder last;
  uint8_t bytes[16] = {};
  BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  {
    std::lock_guard held(lock);
    last = nextTimeOrder(last, static_cast<uint64_t>(now.count()));
    stampTimeOrder(bytes, last.unixMillis, last.sequence);
  }
  char text[37];
  std::snprintf(text, sizeof(text),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return std::string(text, kMediaIdLength);
}

}  // namespace velquin::sibling
