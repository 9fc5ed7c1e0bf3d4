/*
 * Reduces an RGB raster to single values: mean luma, mean edge strength and the most frequent
 * colour class. Brightness and sharpness work on the same integer luma, while the colour vote
 * sends each pixel through colourClassOf. The raster is only read and nothing is kept between
 * calls.
 */
#include "image_analyser/image_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace velquin::image_analysis {
namespace {

// The weights add up to 1000 and the 500 rounds to nearest, so the result stays within 0 to 255.
int lumaOf(const uint8_t *p) { return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000; }

}  // namespace

int32_t brightnessOf(const sibling::RgbImage &raster) {
  if (raster.empty()) return 0;
  uint64_t sum = 0;
  std::size_t pixels = static_cast<std::size_t>(raster.width) * raster.height;
  for (std::size_t i = 0; i < pixels; ++i) sum += lumaOf(raster.pixels.data() + i * 3);
  return static_cast<int32_t>(std::lround(100.0 * sum / (255.0 * pixels)));
}

int32_t sharpnessOf(const sibling::RgbImage &raster) {
  if (raster.width < 3 || raster.height < 3) return 0;
  uint64_t sum = 0;
  // The outermost pixels lack a neighbour and are skipped, hence the divisor of width - 2 by
  // height - 2 below.
  for (int y = 1; y + 1 < raster.height; ++y) {
    for (int x = 1; x + 1 < raster.width; ++x) {
      int laplacian = 4 * lumaOf(raster.at(x, y)) - lumaOf(raster.at(x - 1, y)) - lumaOf(raster.at(x + 1, y)) -
                      lumaOf(raster.at(x, y - 1)) - lumaOf(raster.at(x, y + 1));
      sum += static_cast<uint64_t>(std::abs(laplacian));
    }
  }
  double mean = static_cast<double>(sum) / ((raster.width - 2.0) * (raster.height - 2.0));
  // The curve flattens towards 100: a mean of 8 gives 63, a mean of 0 gives 0.
  return static_cast<int32_t>(std::lround(100 * (1 - std::exp(-mean / 8))));
}

ImageColour colourClassOf(uint8_t r, uint8_t g, uint8_t b) {
  int high = std::max({r, g, b});
  int low = std::min({r, g, b});
  double value = high / 255.0;
  double saturation = high > 0 ? (high - low) / static_cast<double>(high) : 0;
  if (value < 0.2) return kColourBlack;
  if (saturation < 0.2) return value > 0.85 ? kColourWhite : kColourGrey;
  double chroma = high - low;
  double hue;
  if (high == r) {
    // Chroma cannot be 0 here, as greys have returned. Adding 6 before fmod wraps negative hues:
    // (255, 0, 51) gives 5.8, so 348 degrees, which is reddish.
    hue = 60 * std::fmod((g - b) / chroma + 6, 6.0);
  } else if (high == g) {
    hue = 60 * ((b - r) / chroma + 2);
  } else {
    hue = 60 * ((r - g) / chroma + 4);
  }
  bool reddish = hue < 15 || hue >= 345;
  // Must precede the red and orange tests: (128, 64, 0) has hue 30 and value 0.5, so it is brown,
  // not orange.
  if ((reddish || (hue >= 15 && hue < 45)) && value < 0.6) return kColourBrown;
  if (reddish) return saturation < 0.5 && value > 0.8 ? kColourPink : kColourRed;
  if (hue < 45) return kColourOrange;
  if (hue < 70) return kColourYellow;
  if (hue < 165) return kColourGreen;
  if (hue < 195) return kColourCyan;
  if (hue < 255) return kColourBlue;
  if (hue < 290) return kColourPurple;
  return kColourPink;
}

ImageColour colourOf(const sibling::RgbImage &raster) {
  // Slot 0 stays unused because classes start at 1. Without pixels all counts tie at 0 and the
  // answer is black.
  std::array<std::size_t, kColourBrown + 1> votes{};
  std::size_t pixels = static_cast<std::size_t>(raster.width) * raster.height;
  for (std::size_t i = 0; i < pixels; ++i) {
    const uint8_t *p = raster.pixels.data() + i * 3;
    ++votes[colourClassOf(p[0], p[1], p[2])];
  }
  // Ties go to the lower class: deterministic, and achromatic first.
  auto winner = std::max_element(votes.begin() + 1, votes.end());
  return static_cast<ImageColour>(winner - votes.begin());
}

}  // namespace velquin::image_analysis
