#include "sibling_support/image_orientation.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace velquin::sibling {

RgbImage applyOrientation(RgbImage stored, int orientation) {
  if (orientation < 2 || orientation > 8 || stored.empty()) return stored;
  bool transposed = orientation >= 5;
  RgbImage shown;
  shown.width = transposed ? stored.height : stored.width;
  shown.height = transposed ? stored.width : stored.height;
  shown.pixels.resize(stored.pixels.size());
  const int w = shown.width, h = shown.height;
  // For each shown pixel (x, y), the stored pixel it comes from. Tag values
  // as EXIF defines them: the row and column that hold the picture's top
  // and left.
  for (int y = 0; y < h; ++y) {
    uint8_t *out = shown.row(y);
    for (int x = 0; x < w; ++x) {
      int sx = x, sy = y;
      // One orientation a line, read as the table EXIF gives.
      // clang-format off
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                      // mirrored left-right
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;      // turned 180
        case 4: sy = h - 1 - y; break;                      // mirrored top-bottom
        case 5: sx = y; sy = x; break;                      // transposed
        case 6: sx = y; sy = w - 1 - x; break;              // shown turned 90 clockwise
        case 7: sx = h - 1 - y; sy = w - 1 - x; break;      // transversed
        case 8: sx = h - 1 - y; sy = x; break;              // shown turned 90 anticlockwise
      }
      // clang-format on
      std::memcpy(out + static_cast<std::size_t>(x) * 3, stored.at(sx, sy), 3);
    }
  }
  return shown;
}

int orientationForClockwiseTurn(double degrees) {
  double quarters = degrees / 90.0;
  double whole = std::round(quarters);
  if (!std::isfinite(quarters) || std::fabs(quarters - whole) > 0.01) return 1;
  static constexpr int kByQuarter[4] = {1, 6, 3, 8};
  int quarter = static_cast<int>(std::fmod(std::fmod(whole, 4.0) + 4.0, 4.0));
  return kByQuarter[quarter];
}

}  // namespace velquin::sibling
