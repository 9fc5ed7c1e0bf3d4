/*
 * Brings the picture to a working size, runs the detector and the scoring on it, then converts the
 * boxes to the full shown image and chooses the main face there. Detector and scores must see the
 * same working picture, because the boxes between them are in its pixels.
 */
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
  // The cap limits blur and cost: a long side of 100 becomes 400, not 1024.
  double factor = std::min(4.0, static_cast<double>(workingLongSide) / longSide);
  sibling::RgbImage larger;
  larger.width = static_cast<int>(std::lround(shown.width * factor));
  larger.height = static_cast<int>(std::lround(shown.height * factor));
  larger.pixels.resize(static_cast<std::size_t>(larger.width) * larger.height * 3);
  cv::Mat in(shown.height, shown.width, CV_8UC3, const_cast<uint8_t *>(shown.pixels.data()));
  // The output already has the size and type resize needs, so OpenCV writes straight into the
  // vector instead of allocating its own buffer.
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
  // Scoring has to come before the boxes are rescaled below, while they still match the working
  // picture.
  scoreFaces(working, faces);
  double fx = static_cast<double>(shownFullSize.width) / working.width;
  double fy = static_cast<double>(shownFullSize.height) / working.height;
  for (FaceBox &face : faces) {
    // Edges are scaled rather than widths, and before left and top are overwritten. With a factor
    // of 2.5, left 3 and width 3 give edges 8 and 15, so width 7.
    int right = std::min(scaled(face.left + face.width, fx), shownFullSize.width);
    int bottom = std::min(scaled(face.top + face.height, fy), shownFullSize.height);
    face.left = scaled(face.left, fx);
    face.top = scaled(face.top, fy);
    face.width = right - face.left;
    face.height = bottom - face.top;
  }
  // Boxes that rounding or clipping emptied go first, so that none can become the main face.
  std::erase_if(faces, [](const FaceBox &face) { return face.width <= 0 || face.height <= 0; });
  chooseMainFace(faces, shownFullSize.width, shownFullSize.height);
  return faces;
}

}  // namespace velquin::faces
