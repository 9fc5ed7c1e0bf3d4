// The face detector behind a small interface, so that a better model can
// take the built-in one's place without the callers changing.
#ifndef VELQUIN_FACE_DETECTION_FACE_DETECTOR_H
#define VELQUIN_FACE_DETECTION_FACE_DETECTOR_H

#include <vector>

#include "face_detection/face_box.h"
#include "sibling_support/rgb_image.h"

namespace velquin::faces {

class FaceDetector {
 public:
  virtual ~FaceDetector() = default;
  // The upright faces of `picture`, boxes in its own pixels (only the box
  // is filled in). May run on several threads at once; never throws but
  // std::bad_alloc.
  virtual std::vector<FaceBox> detect(const sibling::RgbImage &picture) const = 0;
};

// dlib's HOG frontal-face detector, whose model is built into the library.
// It finds faces from about 80 pixels across.
const FaceDetector &builtInFaceDetector();

}  // namespace velquin::faces

#endif  // VELQUIN_FACE_DETECTION_FACE_DETECTOR_H
