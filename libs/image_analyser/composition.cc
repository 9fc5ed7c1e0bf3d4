/*
 * Sorts a picture into a composition class by tests in a fixed order: horizontal bands, too little
 * contrast with the background, the horizontal centre of what stands out, and last its symmetry
 * and spread. What stands out is measured per pixel as the distance from the median colour. The
 * first test that matches decides, and the later ones build on the earlier having failed.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "image_analyser/image_measures.h"

namespace velquin::image_analysis {
namespace {

// Rows explain this share of the luma variance, columns at most the second:
// horizontal bands, as a horizon makes.
constexpr double kBandedRows = 0.6;
constexpr double kBandedColumns = 0.1;
// Weight below this share of the largest possible is no subject at all.
constexpr double kUniformWeight = 0.02;
constexpr double kLeftOfCentre = 0.42;
constexpr double kRightOfCentre = 0.58;
constexpr double kMirrored = 0.8;
constexpr double kWideSpread = 0.25;

// The lowest level by which half of the pixels are counted: for 10, 10, 200, 200 the answer is 10.
int medianOf(const std::array<std::size_t, 256> &histogram, std::size_t count) {
  std::size_t seen = 0;
  for (int v = 0; v < 256; ++v) {
    seen += histogram[v];
    if (seen * 2 >= count) return v;
  }
  return 255;
}

// Compares the variance of the row and column means with that of all pixels. An upper half at luma
// 200 over a lower half at 50 has a total of 5625; the rows explain all of it and the columns
// none, so it is banded.
bool banded(const sibling::RgbImage &raster) {
  int w = raster.width, h = raster.height;
  std::vector<double> rows(h, 0), columns(w, 0);
  double sum = 0, squares = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t *p = raster.at(x, y);
      double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      rows[y] += luma;
      columns[x] += luma;
      sum += luma;
      squares += luma * luma;
    }
  }
  double n = static_cast<double>(w) * h;
  double mean = sum / n;
  double total = squares / n - mean * mean;
  if (total < 100) return false;  // luma spread under 10 levels: no bands to speak of
  auto varianceOf = [&](const std::vector<double> &sums, double each) {
    double v = 0;
    for (double s : sums) v += (s / each - mean) * (s / each - mean);
    return v / sums.size();
  };
  return varianceOf(rows, w) / total > kBandedRows && varianceOf(columns, h) / total < kBandedColumns;
}

}  // namespace

ImageComposition compositionOf(const sibling::RgbImage &raster) {
  if (raster.empty()) return kCompositionUniform;
  if (banded(raster)) return kCompositionHorizon;

  int w = raster.width, h = raster.height;
  std::size_t pixels = static_cast<std::size_t>(w) * h;
  std::array<std::array<std::size_t, 256>, 3> histograms{};
  for (std::size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) ++histograms[c][raster.pixels[i * 3 + c]];
  }
  // A median, unlike a mean, is not pulled along by a subject that covers less than half of the
  // picture.
  int background[3];
  for (int c = 0; c < 3; ++c) background[c] = medianOf(histograms[c], pixels);

  std::vector<int> weight(pixels);
  double total = 0, moment = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t *p = raster.at(x, y);
      int distance = std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]);
      weight[static_cast<std::size_t>(y) * w + x] = distance;
      total += distance;
      // The half places each pixel at its middle, so evenly spread weight centres on 0.5 at any
      // width.
      moment += distance * ((x + 0.5) / w);
    }
  }
  // 765 is 3 * 255, the largest distance a pixel can have. Getting past this line also means total
  // is above zero, which the divisions below need.
  if (total < kUniformWeight * 765 * pixels) return kCompositionUniform;
  double centre = moment / total;
  if (centre < kLeftOfCentre) return kCompositionLeftThird;
  if (centre > kRightOfCentre) return kCompositionRightThird;

  double spread = 0, mismatch = 0;
  for (int y = 0; y < h; ++y) {
    const int *row = weight.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      double offset = (x + 0.5) / w - centre;
      spread += row[x] * offset * offset;
      // Each mirrored pair is visited from both sides, hence 2 * total below: a row with weights
      // 30 and 10 gives a mismatch of 40 against 80, so mirrored is 0.5.
      mismatch += std::abs(row[x] - row[w - 1 - x]);
    }
  }
  // The weighted standard deviation as a share of the width. Even weight gives about 0.29, so
  // kWideSpread asks for weight that reaches well towards both sides.
  spread = std::sqrt(spread / total);
  double mirrored = 1 - mismatch / (2 * total);
  return mirrored > kMirrored && spread > kWideSpread ? kCompositionSymmetric : kCompositionCentred;
}

}  // namespace velquin::image_analysis
