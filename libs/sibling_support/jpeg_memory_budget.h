// The working memory of the JPEG decodes running at once in one sibling
// library. A progressive JPEG keeps every coefficient of its picture while
// it decodes, and a few hundred bytes can declare a picture whose
// coefficients fill the 256 MB one decode may use: on eight import threads
// eight such files would take 2 GB of the host's memory together. Their
// decodes take turns within one budget instead; every other decode needs
// a few rows only and never waits.
#ifndef VELQUIN_SIBLING_SUPPORT_JPEG_MEMORY_BUDGET_H
#define VELQUIN_SIBLING_SUPPORT_JPEG_MEMORY_BUDGET_H

#include <cstdint>

#include "sibling_support/time_budget.h"

namespace velquin::sibling {

// What the progressive decodes of one library hold at once: two of the
// largest allowed, or any number of ordinary ones.
inline constexpr uint64_t kJpegMemoryBudgetBytes = 512ULL * 1024 * 1024;

// A share of the budget, given back by the destructor.
class JpegMemoryShare {
 public:
  JpegMemoryShare() = default;
  JpegMemoryShare(const JpegMemoryShare &) = delete;
  JpegMemoryShare &operator=(const JpegMemoryShare &) = delete;
  ~JpegMemoryShare();

  // Waits until `bytes` fit beside what the other decodes hold (at once
  // when no other holds any); false when the deadline passes first. A
  // share larger than the whole budget is taken as the whole budget.
  bool take(uint64_t bytes, const Deadline &deadline);

 private:
  uint64_t held_ = 0;
};

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_JPEG_MEMORY_BUDGET_H
