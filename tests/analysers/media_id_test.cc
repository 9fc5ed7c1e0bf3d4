// Media ids: 36-character UUID texts that sort in the order one process made
// them, which keeps a batch of new rows together in every id index.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sibling_support/media_id.h"

namespace {

using velquin::sibling::kMediaIdLength;
using velquin::sibling::newMediaId;
using velquin::sibling::nextTimeOrder;
using velquin::sibling::stampTimeOrder;
using velquin::sibling::TimeOrder;

// Makes ids in bulk to check their format, order and uniqueness, then gives the two time functions
// fixed inputs. nextTimeOrder derives a millisecond and a 12-bit sequence from the previous pair
// and the clock; stampTimeOrder writes such a pair into the leading bytes. Lower-case hex sorts as
// text just as its bytes do, so plain string comparison can check the order.
TEST(MediaId, IdsMadeInARowAreVersion7UuidsInAscendingOrder) {
  // Far more than 4096 a millisecond are made here: the sequence overflows
  // into borrowed milliseconds and the order must still hold.
  constexpr int kIds = 20000;
  std::vector<std::string> ids;
  ids.reserve(kIds);
  for (int i = 0; i < kIds; ++i) ids.push_back(newMediaId());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string &id = ids[i];
    ASSERT_EQ(id.size(), kMediaIdLength) << id;
    ASSERT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    for (std::size_t dash : {8u, 13u, 18u, 23u}) {
      ASSERT_EQ(id[dash], '-') << id;
    }
    ASSERT_EQ(id[14], '7') << id;
    // The first digit of the fourth group holds the UUID variant, bits 10xx, which leaves only 8,
    // 9, a and b.
    ASSERT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    if (i > 0) {
      // Strictly less, so a repeated id fails here too.
      ASSERT_LT(ids[i - 1], id) << "made after " << ids[i - 1];
    }
  }
}

TEST(MediaId, IdsOfSeveralThreadsAreDistinct) {
  std::vector<std::vector<std::string>> made(4);
  std::vector<std::thread> threads;
  threads.reserve(made.size());
  for (auto &list : made) {
    // Each thread appends to its own list, and `made` is never resized while they run, so no lock
    // is needed.
    threads.emplace_back([&list] {
      for (int i = 0; i < 5000; ++i) list.push_back(newMediaId());
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::set<std::string> distinct;
  for (const auto &list : made) distinct.insert(list.begin(), list.end());
  // The set drops duplicates, so one id repeated within or across threads makes the count fall
  // short of 20000.
  EXPECT_EQ(distinct.size(), 4u * 5000u);
}

TEST(MediaId, TheNextTimeOrderFollowsTheClockOnlyForward) {
  struct Case {
    const char *name;
    TimeOrder last;
    uint64_t now;
    TimeOrder next;
  } cases[] = {
      {"the clock moved on", {1000, 7}, 1001, {1001, 0}},   {"the same millisecond", {1000, 7}, 1000, {1000, 8}},
      {"the clock went back", {1000, 7}, 990, {1000, 8}},   {"the sequence is full", {1000, 0xFFF}, 1000, {1001, 0}},
      {"the first id of the process", {}, 1000, {1000, 0}},
  };
  for (const Case &c : cases) {
    // A later clock restarts the sequence at 0; an equal or earlier one keeps the millisecond and
    // counts up. At 0xFFF there is no room left, so 1000 becomes 1001 ahead of the clock.
    TimeOrder next = nextTimeOrder(c.last, c.now);
    EXPECT_EQ(next.unixMillis, c.next.unixMillis) << c.name;
    EXPECT_EQ(next.sequence, c.next.sequence) << c.name;
  }
}

TEST(MediaId, TheTimeAndSequenceLeadTheBytes) {
  unsigned char bytes[16];
  for (unsigned char &byte : bytes) byte = 0xFF;
  stampTimeOrder(bytes, 0x0123456789ABull, 0xCDE);
  // Six bytes of time, highest first, then the version 7 joined to the sequence: 0xCDE gives 0x7C
  // and 0xDE. In byte 8 only the top two bits change, to 10, turning 0xFF into 0xBF.
  const unsigned char expected[9] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x7C, 0xDE, 0xBF};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
  for (int i = 9; i < 16; ++i) EXPECT_EQ(bytes[i], 0xFF) << "byte " << i << " stays random";
}

}  // namespace
