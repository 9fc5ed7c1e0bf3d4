// The picture helpers every thumbnail and analysed picture passes through,
// on images small enough to write out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "sibling_support/image_orientation.h"
#include "sibling_support/rgb_image.h"

namespace velquin::sibling {
namespace {

// An image whose every pixel is (v, v, v) for the values given row by row.
RgbImage grey(int width, int height, const std::vector<uint8_t> &values) {
  RgbImage image;
  image.width = width;
  image.height = height;
  for (uint8_t v : values) image.pixels.insert(image.pixels.end(), {v, v, v});
  return image;
}

std::vector<uint8_t> redOf(const RgbImage &image) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) out.push_back(image.pixels[i]);
  return out;
}

TEST(FitWithin, KeepsTheAspectAndRoundsTheFreeSide) {
  struct Case {
    int width, height, maxWidth, maxHeight;
    int expectedWidth, expectedHeight;
  };
  // One case a line, its columns aligned.
  // clang-format off
  const Case cases[] = {
      {640, 480, 320, 320, 320, 240},
      {480, 640, 320, 320, 240, 320},
      {640, 481, 320, 320, 320, 241},  // 240.5 rounds up, not down
      {641, 480, 320, 320, 320, 240},  // 239.6
      {320, 320, 320, 320, 320, 320},  // at the bound: as it is
      {3, 2, 320, 320, 3, 2},          // never enlarged
      {1, 1, 320, 320, 1, 1},
      {10000, 1, 320, 320, 320, 1},    // rounds to 0, kept at 1
      {1, 10000, 320, 320, 1, 320},
      {800, 600, 100, 200, 100, 75},   // the width is the tighter bound
      {600, 800, 400, 100, 75, 100},   // the height is
      {2'000'000'000, 1000, 320, 320, 320, 1},  // products beyond int
      {100'000, 100'000, 320, 320, 320, 320},
  };
  // clang-format on
  for (const Case &c : cases) {
    PixelSize size = fitWithin(c.width, c.height, c.maxWidth, c.maxHeight);
    EXPECT_EQ(size.width, c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.expectedHeight) << c.width << "x" << c.height;
  }
}

TEST(FitWithin, ANonPositiveSideAnswersNothing) {
  const std::array<std::array<int, 4>, 5> cases = {
      {{0, 5, 320, 320}, {5, 0, 320, 320}, {-4, 5, 320, 320}, {5, 5, 0, 320}, {5, 5, 320, -1}}};
  for (const auto &c : cases) {
    PixelSize size = fitWithin(c[0], c[1], c[2], c[3]);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
  }
}

TEST(ReduceTo, AveragesEachSourceBlockOnceAndRounds) {
  struct Case {
    const char *name;
    RgbImage source;
    PixelSize target;
    int expectedWidth, expectedHeight;
    std::vector<uint8_t> expected;
  };
  // One case a line, its columns aligned.
  // clang-format off
  const Case cases[] = {
      // 10.75 to 11, 0.5 to 1 (half up), 254.25 to 254.
      {"2x2 to 1x1", grey(2, 2, {10, 11, 11, 11}), {1, 1}, 1, 1, {11}},
      {"half up", grey(2, 2, {0, 0, 1, 1}), {1, 1}, 1, 1, {1}},
      {"down", grey(2, 2, {255, 254, 254, 254}), {1, 1}, 1, 1, {254}},
      // Odd widths: columns [0,1) and [1,3), so the middle one counts once.
      {"3x1 to 2x1", grey(3, 1, {30, 60, 90}), {2, 1}, 2, 1, {30, 75}},
      {"5x3 to 2x1", grey(5, 3, {0, 10, 20, 30, 40,  //
                                 0, 10, 20, 30, 40,  //
                                 0, 10, 20, 30, 40}),
       {2, 1}, 2, 1, {5, 30}},
      {"1 pixel", grey(1, 1, {77}), {1, 1}, 1, 1, {77}},
      {"to one column", grey(4, 1, {0, 100, 200, 255}), {1, 1}, 1, 1, {139}},  // 138.75
      // A target side larger than the source is held to the source's.
      {"one side larger", grey(4, 2, {0, 20, 40, 60, 80, 100, 120, 140}), {2, 5}, 2, 2, {10, 50, 90, 130}},
      {"larger", grey(2, 1, {1, 2}), {8, 8}, 2, 1, {1, 2}},
  };
  // clang-format on
  for (const Case &c : cases) {
    RgbImage out = reduceTo(c.source, c.target);
    EXPECT_EQ(out.width, c.expectedWidth) << c.name;
    EXPECT_EQ(out.height, c.expectedHeight) << c.name;
    EXPECT_EQ(out.pixels.size(), static_cast<std::size_t>(out.width) * out.height * 3) << c.name;
    EXPECT_EQ(redOf(out), c.expected) << c.name;
  }
}

TEST(ReduceTo, KeepsTheChannelsApart) {
  RgbImage source;
  source.width = 2;
  source.height = 1;
  source.pixels = {255, 0, 10, 0, 255, 20};
  RgbImage out = reduceTo(source, {1, 1});
  EXPECT_EQ(out.pixels, (std::vector<uint8_t>{128, 128, 15}));
}

TEST(ReduceTo, AnEmptySourceOrTargetAnswersAnEmptyImage) {
  EXPECT_TRUE(reduceTo(RgbImage{}, {4, 4}).empty());
  EXPECT_TRUE(reduceTo(grey(2, 2, {1, 2, 3, 4}), {0, 1}).empty());
  EXPECT_TRUE(reduceTo(grey(2, 2, {1, 2, 3, 4}), {1, -1}).empty());
}

// Stored 2x3:   a b      the letters are the pixels' values
//               c d
//               e f
TEST(ApplyOrientation, EachExifValueShowsThePictureAsTheTagDefines) {
  enum : uint8_t { a = 1, b = 2, c = 3, d = 4, e = 5, f = 6 };
  const RgbImage stored = grey(2, 3, {a, b, c, d, e, f});
  struct Case {
    int orientation;
    int width, height;
    std::vector<uint8_t> shown;
  };
  const Case cases[] = {
      {1, 2, 3, {a, b, c, d, e, f}},
      {2, 2, 3, {b, a, d, c, f, e}},  // mirrored left to right
      {3, 2, 3, {f, e, d, c, b, a}},  // turned half round
      {4, 2, 3, {e, f, c, d, a, b}},  // mirrored top to bottom
      {5, 3, 2, {a, c, e, b, d, f}},  // transposed
      {6, 3, 2, {e, c, a, f, d, b}},  // stored turned a quarter anticlockwise: shown turned clockwise
      {7, 3, 2, {f, d, b, e, c, a}},  // transversed
      {8, 3, 2, {b, d, f, a, c, e}},  // stored turned a quarter clockwise
      // Not orientations: the image as stored.
      {0, 2, 3, {a, b, c, d, e, f}},
      {9, 2, 3, {a, b, c, d, e, f}},
      {-6, 2, 3, {a, b, c, d, e, f}},
  };
  for (const Case &k : cases) {
    RgbImage shown = applyOrientation(stored, k.orientation);
    EXPECT_EQ(shown.width, k.width) << k.orientation;
    EXPECT_EQ(shown.height, k.height) << k.orientation;
    EXPECT_EQ(redOf(shown), k.shown) << k.orientation;
  }
}

TEST(ApplyOrientation, MovesWholePixelsAndLeavesOnePixelAndEmptyImagesAlone) {
  RgbImage stored;
  stored.width = 2;
  stored.height = 1;
  stored.pixels = {1, 2, 3, 4, 5, 6};
  RgbImage shown = applyOrientation(stored, 6);
  EXPECT_EQ(shown.width, 1);
  EXPECT_EQ(shown.height, 2);
  EXPECT_EQ(shown.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(applyOrientation(stored, 2).pixels, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    EXPECT_EQ(redOf(applyOrientation(grey(1, 1, {9}), orientation)), std::vector<uint8_t>{9});
    EXPECT_TRUE(applyOrientation(RgbImage{}, orientation).empty());
  }
}

TEST(OrientationForClockwiseTurn, MapsQuarterTurnsOfAnySign) {
  // Six turns a line, aligned in columns.
  // clang-format off
  const std::pair<double, int> cases[] = {
      {0, 1},     {90, 6},   {180, 3},  {270, 8},   {360, 1},  {450, 6},
      {-90, 8},   {-180, 3}, {-270, 6}, {89.5, 6},  {45, 1},   {100, 1},
      {std::numeric_limits<double>::quiet_NaN(), 1}, {std::numeric_limits<double>::infinity(), 1},
  };
  // clang-format on
  for (const auto &[degrees, orientation] : cases)
    EXPECT_EQ(orientationForClockwiseTurn(degrees), orientation) << degrees;
}

}  // namespace
}  // namespace velquin::sibling
