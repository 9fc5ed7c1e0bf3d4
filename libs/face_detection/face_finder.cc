#include "face_detection/face_finder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "face_detection/face_scores.h"

namespace velquin::faces {
namespace {

// The picture with its long side at kDetectionLongSide: reduced by area
// averaging, or enlarged bilinearly (at most four times).
sibling::RgbImage workingPictureOf(const sibling::RgbImage &shown, int workingLongSide) {
  int longSide = std::max(shown.width, shown.height);
  if (longSide == workingLongSide) return shown;
  if (longSide > workingLongSide)
    return sibling::reduceTo(shown, sibling::fitWithin(shown.width, shown.height, workingLongSide, workingLongSide));
  double factor = std::min(4.0, static_cast<double>(workingLongSide) / longSide);
  sibling::RgbImage larger;
  larger.width = static_cast<int>(std::lround(shown.width * factor));
  larger.height = static_cast<int>(std::lround(shown.height * factor));
  larger.pixels.resize(static_cast<std::size_t>(larger.width) * larger.height * 3);
  cv::Mat in(shown.height, shown.width, CV_8UC3, const_cast<uint8_t *>(shown.pixels.data()));
  cv::Mat out(larger.height, larger.width, CV_8UC3, larger.pixels.data());
  cv::resize(in, out, out.size(), 0, 0, cv::INTER_LINEAR);
  return larger;
}

int scaled(int value, double factor) { return static_cast<int>(std::lround(value * factor)); }

}  // namespace

std::vector<FaceBox> findFaces(const sibling::RgbImage &shown, sibling::PixelSize shownFullSize,
                               const FaceDetector &detector, int workingLongSide) {
  if (shown.empty() || shownFullSize.width <= 0 || shownFullSize.height <= 0) return {};
  sibling::RgbImage working = workingPictureOf(shown, std::max(workingLongSide, 64));
  std::vector<FaceBox> faces = detector.detect(working);
  scoreFaces(working, faces);
  double fx = static_cast<double>(shownFullSize.width) / working.width;
  double fy = static_cast<double>(shownFullSize.height) / working.height;
  for (FaceBox &face : faces) {
    int right = std::min(scaled(face.left + face.width, fx), shownFullSize.width);
    int bottom = std::min(scaled(face.top + face.height, fy), shownFullSize.height);
    face.left = scaled(face.left, fx);
    face.top = scaled(face.top, fy);
    face.width = right - face.left;
    face.height = bottom - face.top;
  }
  std::erase_if(faces, [](const FaceBox &face) { return face.width <= 0 || face.height <= 0; });
  chooseMainFace(faces, shownFullSize.width, shownFullSize.height);
  return faces;
}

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
