// A face's roll, smile and blink, measured with OpenCV's eye and smile
// cascades (opencv-data) inside the face's box.
#ifndef VELQUIN_FACE_DETECTION_FACE_SCORES_H
#define VELQUIN_FACE_DETECTION_FACE_SCORES_H

#include <vector>

#include "face_detection/face_box.h"
#include "sibling_support/rgb_image.h"

namespace velquin::faces {

// Faces narrower than this are too coarse for the eye and smile cascades:
// they keep angle 0 and no scores.
inline constexpr int kMinScoredFaceWidth = 48;

// Fills angle, smileScore and blinkScore of each face, whose box is in
// `picture`'s pixels. Without the cascade files the faces stay unscored.
// Safe on several threads at once.
void scoreFaces(const sibling::RgbImage &picture, std::vector<FaceBox> &faces);

}  // namespace velquin::faces

#endif  // VELQUIN_FACE_DETECTION_FACE_SCORES_H
