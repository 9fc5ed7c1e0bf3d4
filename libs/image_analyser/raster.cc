#include "image_analyser/raster.h"

#include <algorithm>

namespace velquin::image_analysis {

Raster oriented(Raster raster, int orientation) {
  if (orientation < 2 || orientation > 8 || raster.empty()) return raster;
  // Orientations 5 to 8 swap the sides; each target pixel is read from the
  // source position the tag's transform maps it back to.
  bool swaps = orientation >= 5;
  Raster out;
  out.width = swaps ? raster.height : raster.width;
  out.height = swaps ? raster.width : raster.height;
  out.rgb.resize(raster.rgb.size());
  int w = raster.width;
  int h = raster.height;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                     // mirrored
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;     // upside down
        case 4: sy = h - 1 - y; break;                     // mirrored vertically
        case 5: sx = y; sy = x; break;                     // transposed
        case 6: sx = y; sy = h - 1 - x; break;             // turned 90 degrees clockwise to view
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;     // transversed
        case 8: sx = w - 1 - y; sy = x; break;             // turned 90 degrees anticlockwise to view
      }
      std::copy_n(raster.at(sx, sy), 3, out.at(x, y));
    }
  }
  return out;
}

}  // namespace velquin::image_analysis
