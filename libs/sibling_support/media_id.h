// Media and album ids: 36-character UUID texts, the length by which the
// delete command tells an album id from a path.
#ifndef VELQUIN_SIBLING_SUPPORT_MEDIA_ID_H
#define VELQUIN_SIBLING_SUPPORT_MEDIA_ID_H

#include <cstdint>
#include <string>

namespace velquin::sibling {

inline constexpr std::size_t kMediaIdLength = 36;

// A new time-ordered (version 7) UUID in lower case: 48 bits of Unix time in
// milliseconds, 12 bits that count up within a millisecond, 62 random bits.
// The ids one process makes sort in the order they were made, so the rows of
// a batch of imports go to the last few pages of each id index instead of
// one random page of a million-entry B-tree each (with a rollback journal,
// every such page is read, copied to the journal and written back).
std::string newMediaId();

// Turns 16 random bytes into that form, given the time and the count within
// it; the two platforms' newMediaId differ only in their random source.
inline void stampTimeOrder(unsigned char bytes[16], uint64_t unixMillis, unsigned sequence) {
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<unsigned char>(unixMillis >> (40 - 8 * i));
  bytes[6] = static_cast<unsigned char>(0x70 | ((sequence >> 8) & 0x0F));  // version 7
  bytes[7] = static_cast<unsigned char>(sequence & 0xFF);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

// The next (millisecond, sequence) pair after the last one this process
// used: the clock's millisecond when it has moved on, else the last one with
// the sequence counted up (a full sequence borrows the next millisecond, and
// a clock that went back is not followed).
struct TimeOrder {
  uint64_t unixMillis = 0;
  unsigned sequence = 0;
};
inline TimeOrder nextTimeOrder(TimeOrder last, uint64_t nowMillis) {
  if (nowMillis > last.unixMillis) return {nowMillis, 0};
  if (last.sequence < 0xFFF) return {last.unixMillis, last.sequence + 1};
  return {last.unixMillis + 1, 0};
}

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_MEDIA_ID_H
