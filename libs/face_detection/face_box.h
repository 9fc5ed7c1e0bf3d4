// One face of a picture as the siblings hand it on: its box in the pixels of
// the picture as it is shown (after the EXIF orientation), its roll and its
// two scores, and whether it is the picture's subject. These are the values
// of a Faces row (include/velquin.h documents them for the host).
#ifndef VELQUIN_FACE_DETECTION_FACE_BOX_H
#define VELQUIN_FACE_DETECTION_FACE_BOX_H

#include <optional>
#include <string>
#include <vector>

namespace velquin::faces {

struct FaceBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int angle = 0;                  // roll in degrees, clockwise positive, -90 to 90
  std::optional<int> smileScore;  // 0 to 100; nothing when not measured
  std::optional<int> blinkScore;  // 0 (eyes open) to 100 (closed); nothing when not measured
  bool isMainFace = false;
  std::optional<std::string> name;  // a person's name, from a face tag only
};

// Intersection over union of two boxes, 0 for an empty one.
double overlapOf(const FaceBox &a, const FaceBox &b);

// The overlap from which two boxes are taken for one face.
inline constexpr double kSameFaceOverlap = 0.3;

// `found` without the faces that one of `known` already covers (overlap at
// least kSameFaceOverlap, or one box's centre inside the other).
std::vector<FaceBox> facesNotCovered(const std::vector<FaceBox> &known, std::vector<FaceBox> found);

// Marks the one face a person would call the subject of a `width` x
// `height` picture: the largest, weighted by how near the centre it is.
// Every other face is marked not main. Nothing for no faces.
void chooseMainFace(std::vector<FaceBox> &faces, int width, int height);

}  // namespace velquin::faces

#endif  // VELQUIN_FACE_DETECTION_FACE_BOX_H
