// The built-in detector: dlib's frontal-face HOG detector. One dlib object
// per thread, since dlib does not allow concurrent use of one.
#include <dlib/image_processing/frontal_face_detector.h>

#include "face_detection/face_detector.h"

namespace velquin::faces {
namespace {

// Integer luma: the weights add up to 1000 and the 500 rounds to nearest, so white (255, 255, 255)
// gives exactly 255 and the cast cannot overflow.
dlib::array2d<unsigned char> greyOf(const sibling::RgbImage &picture) {
  dlib::array2d<unsigned char> grey(picture.height, picture.width);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t *in = picture.row(y);
    for (int x = 0; x < picture.width; ++x, in += 3)
      grey[y][x] = static_cast<unsigned char>((299 * in[0] + 587 * in[1] + 114 * in[2] + 500) / 1000);
  }
  return grey;
}

class HogFaceDetector final : public FaceDetector {
 public:
  std::vector<FaceBox> detect(const sibling::RgbImage &picture) const override {
    if (picture.empty()) return {};
    // Built on a thread's first call and reused afterwards, so the model is not set up again for
    // each picture.
    thread_local dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::array2d<unsigned char> grey = greyOf(picture);
    std::vector<FaceBox> faces;
    for (const dlib::rectangle &found : detector(grey)) {
      FaceBox face;
      face.left = static_cast<int>(std::max<long>(found.left(), 0));
      face.top = static_cast<int>(std::max<long>(found.top(), 0));
      // dlib's right and bottom edges are inclusive, hence the + 1, and may lie outside the
      // picture. A face from -5 to 74 becomes left 0, width 75.
      face.width = static_cast<int>(std::min<long>(found.right() + 1, picture.width) - face.left);
      face.height = static_cast<int>(std::min<long>(found.bottom() + 1, picture.height) - face.top);
      if (face.width > 0 && face.height > 0) faces.push_back(face);
    }
    return faces;
  }
};

}  // namespace

const FaceDetector &builtInFaceDetector() {
  // Initialised once even when threads race to it; sharing it works because the object has no
  // members.
  static const HogFaceDetector detector;
  return detector;
}

}  // namespace velquin::faces
