// Decoded pictures on their way to a thumbnail file or to the image
// analyser's measures: a plain RGB raster, the size that fits a bounding
// box, and an area-averaging reduction to that size.
#ifndef VELQUIN_SIBLING_SUPPORT_RGB_IMAGE_H
#define VELQUIN_SIBLING_SUPPORT_RGB_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velquin::sibling {

// 8-bit RGB, rows top to bottom, tightly packed (3 * width bytes a row).
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t *row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
  const uint8_t *row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
  uint8_t *at(int x, int y) { return row(y) + static_cast<std::size_t>(x) * 3; }
  const uint8_t *at(int x, int y) const { return row(y) + static_cast<std::size_t>(x) * 3; }
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The largest size with the aspect of width x height that fits inside
// maxWidth x maxHeight, never larger than the source and never below 1x1.
// The side that is not at its bound is rounded to the nearest pixel. A
// non-positive source or bound answers 0x0.
PixelSize fitWithin(int width, int height, int maxWidth, int maxHeight);

// The image reduced to `target` by averaging each target pixel's source
// area (a box filter), each channel rounded to the nearest level. A target
// not smaller than the source in both sides answers a copy; one side larger
// than the source is clamped to it; an empty source or target answers an
// empty image.
RgbImage reduceTo(const RgbImage &source, PixelSize target);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_RGB_IMAGE_H
