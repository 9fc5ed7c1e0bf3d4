// The build without a detector (Windows, whose dependencies have no dlib
// or OpenCV yet): no face is ever found, and face tags are still read.
#include "face_detection/face_detector.h"
#include "face_detection/face_finder.h"
#include "face_detection/face_scores.h"

namespace velquin::faces {
namespace {

class NoFaceDetector final : public FaceDetector {
 public:
  std::vector<FaceBox> detect(const sibling::RgbImage &) const override { return {}; }
};

}  // namespace

const FaceDetector &builtInFaceDetector() {
  static const NoFaceDetector detector;
  return detector;
}

std::vector<FaceBox> findFaces(const sibling::RgbImage &, sibling::PixelSize, const FaceDetector &, int) { return {}; }

void scoreFaces(const sibling::RgbImage &, std::vector<FaceBox> &) {}

}  // namespace velquin::faces
