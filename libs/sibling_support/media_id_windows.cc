// Media ids on Windows, which has no libuuid: a version 4 UUID made from the
// system's cryptographic random source, in the lower-case form of
// uuid_unparse_lower.
#include "sibling_support/media_id.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>
#include <cstdio>

namespace velquin::sibling {

std::string newMediaId() {
  uint8_t bytes[16] = {};
  BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof(text),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return std::string(text, kMediaIdLength);
}

}  // namespace velquin::sibling
