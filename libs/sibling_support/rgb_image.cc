/*
 * Shrinks RGB rasters with integer arithmetic alone: one function works out a size that keeps the
 * aspect ratio, the other averages source pixels down to a given size. The result of the first can
 * be handed to the second as its target. Neither enlarges a picture, and a degenerate input yields
 * a zero size or an empty image.
 */
#include "sibling_support/rgb_image.h"

#include <algorithm>

namespace velquin::sibling {

PixelSize fitWithin(int width, int height, int maxWidth, int maxHeight) {
  if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0) return {};
  if (width <= maxWidth && height <= maxHeight) return {width, height};
  // Compare the two scale factors without floating point: the side that
  // needs the stronger reduction decides.
  PixelSize size;
  // Cross-multiplied form of width/maxWidth >= height/maxHeight, in 64 bits because the products
  // can exceed an int. For 4000x3000 into 320x320, 1280000 >= 960000, so the width is 320 and the
  // height (960000 + 2000) / 4000 = 240.
  if (static_cast<int64_t>(width) * maxHeight >= static_cast<int64_t>(height) * maxWidth) {
    size.width = maxWidth;
    size.height = static_cast<int>((static_cast<int64_t>(height) * maxWidth + width / 2) / width);
  } else {
    size.height = maxHeight;
    size.width = static_cast<int>((static_cast<int64_t>(width) * maxHeight + height / 2) / height);
  }
  // A very thin picture can round to nothing: 10000x10 into 320x320 gives a height of (3200 +
  // 5000) / 10000 = 0, raised to 1 here.
  size.width = std::max(size.width, 1);
  size.height = std::max(size.height, 1);
  return size;
}

RgbImage reduceTo(const RgbImage &source, PixelSize target) {
  RgbImage out;
  if (source.empty() || target.width <= 0 || target.height <= 0) return out;
  if (target.width >= source.width && target.height >= source.height) return source;
  // With neither side above the source, each target pixel covers at least one source pixel, so the
  // area divided by below is never zero.
  target.width = std::min(target.width, source.width);
  target.height = std::min(target.height, source.height);
  out.width = target.width;
  out.height = target.height;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);

  // Each target column covers source columns [x0, x1); the spans partition
  // the source, so every source pixel counts exactly once.
  std::vector<int> columnStart(out.width + 1);
  // Five source columns reduced to two give the starts 0, 2, 5, hence spans of two and three
  // columns.
  for (int x = 0; x <= out.width; ++x)
    columnStart[x] = static_cast<int>(static_cast<int64_t>(x) * source.width / out.width);
  std::vector<uint64_t> sums(static_cast<std::size_t>(out.width) * 3);
  for (int y = 0; y < out.height; ++y) {
    int y0 = static_cast<int>(static_cast<int64_t>(y) * source.height / out.height);
    int y1 = static_cast<int>(static_cast<int64_t>(y + 1) * source.height / out.height);
    std::fill(sums.begin(), sums.end(), 0);
    for (int sy = y0; sy < y1; ++sy) {
      const uint8_t *row = source.row(sy);
      for (int x = 0; x < out.width; ++x) {
        uint64_t r = 0, g = 0, b = 0;
        for (int sx = columnStart[x]; sx < columnStart[x + 1]; ++sx) {
          const uint8_t *pixel = row + static_cast<std::size_t>(sx) * 3;
          r += pixel[0];
          g += pixel[1];
          b += pixel[2];
        }
        uint64_t *sum = sums.data() + static_cast<std::size_t>(x) * 3;
        sum[0] += r;
        sum[1] += g;
        sum[2] += b;
      }
    }
    uint8_t *outRow = out.row(y);
    for (int x = 0; x < out.width; ++x) {
      // Adding half the area rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
      // The result cannot pass 255, so the cast loses nothing.
      uint64_t area = static_cast<uint64_t>(y1 - y0) * (columnStart[x + 1] - columnStart[x]);
      for (int c = 0; c < 3; ++c) outRow[x * 3 + c] = static_cast<uint8_t>((sums[x * 3 + c] + area / 2) / area);
    }
  }
  return out;
}

}  // namespace velquin::sibling
