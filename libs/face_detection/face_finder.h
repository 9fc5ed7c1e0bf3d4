// Faces found in a decoded picture: the picture brought to the detector's
// working size, the detector run, the faces scored, and their boxes given in
// the pixels of the whole image as it is shown.
#ifndef VELQUIN_FACE_DETECTION_FACE_FINDER_H
#define VELQUIN_FACE_DETECTION_FACE_FINDER_H

#include <vector>

#include "face_detection/face_box.h"
#include "face_detection/face_detector.h"
#include "sibling_support/rgb_image.h"

namespace velquin::faces {

// The long side the detector works at: a face of about 8 % of the picture's
// long side is found. Pictures are decoded at least this large when faces
// are wanted (larger ones are reduced, smaller ones enlarged).
inline constexpr int kDetectionLongSide = 1024;

// `shown` is the picture as displayed, at any reduction; `shownFullSize`
// the displayed image's own dimensions, in which the boxes are answered.
// The main face is chosen among the faces found.
// `workingLongSide` trades the smallest face found against time (the
// benchmark compares sizes).
std::vector<FaceBox> findFaces(const sibling::RgbImage &shown, sibling::PixelSize shownFullSize,
                               const FaceDetector &detector = builtInFaceDetector(),
                               int workingLongSide = kDetectionLongSide);

// A box given as fractions (0 to 1) of the stored image, from its top-left
// corner, in the pixels of the image as it is shown after `orientation`
// (EXIF 1 to 8; other values are taken as 1). `shownFullSize` is the shown
// image's size. Fractions outside 0 to 1 are clipped; nothing is answered
// for a box that is empty then.
std::optional<FaceBox> shownBoxOf(double left, double top, double width, double height, int orientation,
                                  sibling::PixelSize shownFullSize);

}  // namespace velquin::faces

#endif  // VELQUIN_FACE_DETECTION_FACE_FINDER_H
