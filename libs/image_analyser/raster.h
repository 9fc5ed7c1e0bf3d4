// A decoded picture on its way to the measures: 8-bit RGB, rows top to
// bottom, 3 * width bytes a row.
#ifndef VELQUIN_IMAGE_ANALYSER_RASTER_H
#define VELQUIN_IMAGE_ANALYSER_RASTER_H

#include <cstdint>
#include <vector>

namespace velquin::image_analysis {

struct Raster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  bool empty() const { return width <= 0 || height <= 0; }
  const uint8_t *at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
  uint8_t *at(int x, int y) { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// The long side the decoders aim for: enough for colour, composition and a
// sharpness estimate, small enough to decode a 12-megapixel JPEG at 1/8.
inline constexpr int kAnalysisLongSide = 512;

// Turns a raster as EXIF orientation 1 to 8 says, so that left and right are
// as the viewer sees them; other values leave it as it is.
Raster oriented(Raster raster, int orientation);

}  // namespace velquin::image_analysis

#endif  // VELQUIN_IMAGE_ANALYSER_RASTER_H
