// The bar's words for the analysis of each kind: files done of the total, the
// rate and the time left, measured from the first figures the wait saw.
#include <gtest/gtest.h>

#include <chrono>

#include "analysis_rates.h"

namespace velquin::tool {
namespace {

TEST(AnalysisRates, EachKindGetsItsRateAndTimeLeft) {
  struct Case {
    int64_t done, total;
    double seconds;
    const char *expected;
  };
  const Case cases[] = {
      {0, 40, 0, "audio 0/40"},  // no rate yet: no estimate
      {10, 40, 2, "audio 10/40 5.0/s 0:06 left"},
      {300, 36300, 1, "audio 300/36300 300/s 2:00 left"},
      {40, 40, 3, "audio 40/40 done"},
  };
  for (const Case &c : cases) EXPECT_EQ(KindRates::describe("audio", c.done, c.total, c.seconds), c.expected);
}

TEST(AnalysisRates, OnlyWorkSinceTheFirstFiguresCounts) {
  using std::chrono::seconds;
  auto start = std::chrono::steady_clock::now();
  KindRates rates;
  // Video, audio, image: queued, in hand, waiting, analysed, threads. Five
  // tracks were analysed before the wait; the images have no work.
  rates.update({KindFigures{1, 1, 0, 0, 1}, KindFigures{90, 8, 0, 5, 8}, KindFigures{0, 0, 0, 7, 8}}, start);
  EXPECT_EQ(rates.summary(), " \xc2\xb7 audio 0/98 \xc2\xb7 videos 0/2");
  rates.update({KindFigures{0, 1, 0, 1, 1}, KindFigures{40, 8, 2, 55, 8}, KindFigures{0, 0, 0, 7, 8}},
               start + seconds(10));
  EXPECT_EQ(rates.summary(), " \xc2\xb7 audio 50/98 5.0/s 0:10 left \xc2\xb7 videos 1/2 0.1/s 0:10 left");
}

}  // namespace
}  // namespace velquin::tool
