// The Xiph RATING rule (stars, percent or fraction) that the tags and the
// host's companion file share, at the boundaries between its readings.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio_extractor/ratings.h"

namespace velquin::audio {
namespace {

TEST(PercentOfRatingText, TellsStarsPercentAndFractionsApart) {
  const std::pair<const char *, std::optional<int64_t>> cases[] = {
      // 0 to 5 are stars.
      {"0", 0},
      {"1", 20},
      {"3", 60},
      {"5", 100},
      {"2.5", 50},
      {"5.0", 100},  // a point, but above 1: stars
      // 6 to 100 are percent.
      {"6", 6},
      {"99", 99},
      {"100", 100},
      {"101", std::nullopt},
      // A point and at most 1: a fraction.
      {"1.0", 100},
      {"0.5", 50},
      {"0.55", 55},
      {"0.0", 0},
      {"1.01", 20},  // above 1: stars again
      // Text around the number.
      {"3 ", 60},
      {" 3", 60},
      {"3x", std::nullopt},
      {"", std::nullopt},
      {"five", std::nullopt},
      {"-1", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
  };
  for (const auto &[text, expected] : cases) EXPECT_EQ(percentOfRatingText(text), expected) << '"' << text << '"';
}

}  // namespace
}  // namespace velquin::audio
