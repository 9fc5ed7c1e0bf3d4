// Where a face tag's box lies on the shown image: geometry only, so that
// the tags are read on every platform, with or without a detector.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "face_detection/face_finder.h"

namespace velquin::faces {

std::optional<FaceBox> shownBoxOf(double left, double top, double width, double height, int orientation,
                                  sibling::PixelSize shownFullSize) {
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) || !std::isfinite(height))
    return std::nullopt;
  double u0 = std::clamp(left, 0.0, 1.0), v0 = std::clamp(top, 0.0, 1.0);
  double u1 = std::clamp(left + width, 0.0, 1.0), v1 = std::clamp(top + height, 0.0, 1.0);
  // Where a stored point (u, v) is shown, as fractions of the shown image;
  // the inverse of the mapping applyOrientation makes of the pixels.
  auto shownPoint = [orientation](double u, double v) -> std::pair<double, double> {
    switch (orientation) {
      case 2: return {1 - u, v};
      case 3: return {1 - u, 1 - v};
      case 4: return {u, 1 - v};
      case 5: return {v, u};
      case 6: return {1 - v, u};
      case 7: return {1 - v, 1 - u};
      case 8: return {v, 1 - u};
      default: return {u, v};
    }
  };
  auto [xa, ya] = shownPoint(u0, v0);
  auto [xb, yb] = shownPoint(u1, v1);
  FaceBox box;
  box.left = static_cast<int>(std::lround(std::min(xa, xb) * shownFullSize.width));
  box.top = static_cast<int>(std::lround(std::min(ya, yb) * shownFullSize.height));
  box.width = static_cast<int>(std::lround(std::max(xa, xb) * shownFullSize.width)) - box.left;
  box.height = static_cast<int>(std::lround(std::max(ya, yb) * shownFullSize.height)) - box.top;
  if (box.width <= 0 || box.height <= 0) return std::nullopt;
  return box;
}

}  // namespace velquin::faces
