/*
 * Plain geometry on face boxes: measures how far two boxes coincide, drops found faces that known
 * ones already cover, and marks one face as the main one. The functions keep no state, and the
 * boxes compared must be in the same picture's pixels.
 */
#include "face_detection/face_box.h"

#include <algorithm>
#include <cmath>

namespace velquin::faces {
namespace {

bool centreInside(const FaceBox &inner, const FaceBox &outer) {
  double cx = inner.left + inner.width / 2.0, cy = inner.top + inner.height / 2.0;
  return cx >= outer.left && cx <= outer.left + outer.width && cy >= outer.top && cy <= outer.top + outer.height;
}

}  // namespace

double overlapOf(const FaceBox &a, const FaceBox &b) {
  // Leaving here for empty boxes keeps the union above zero for the division at the end.
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return 0.0;
  double x0 = std::max(a.left, b.left), y0 = std::max(a.top, b.top);
  double x1 = std::min(static_cast<double>(a.left) + a.width, static_cast<double>(b.left) + b.width);
  double y1 = std::min(static_cast<double>(a.top) + a.height, static_cast<double>(b.top) + b.height);
  if (x1 <= x0 || y1 <= y0) return 0.0;
  double shared = (x1 - x0) * (y1 - y0);
  // Two 10 x 10 boxes shifted by 5 sideways share 50 of 150, giving 0.33, enough for one face.
  double all = static_cast<double>(a.width) * a.height + static_cast<double>(b.width) * b.height - shared;
  return shared / all;
}

std::vector<FaceBox> facesNotCovered(const std::vector<FaceBox> &known, std::vector<FaceBox> found) {
  std::erase_if(found, [&](const FaceBox &face) {
    return std::any_of(known.begin(), known.end(), [&](const FaceBox &tag) {
      // The centre tests catch boxes of very different size: a 20 x 20 box within a 100 x 100 one
      // overlaps by only 0.04.
      return overlapOf(face, tag) >= kSameFaceOverlap || centreInside(face, tag) || centreInside(tag, face);
    });
  });
  return found;
}

void chooseMainFace(std::vector<FaceBox> &faces, int width, int height) {
  if (faces.empty()) return;
  double halfDiagonal = std::hypot(width / 2.0, height / 2.0);
  auto weight = [&](const FaceBox &face) {
    double dx = face.left + face.width / 2.0 - width / 2.0, dy = face.top + face.height / 2.0 - height / 2.0;
    double offCentre = halfDiagonal > 0 ? std::hypot(dx, dy) / halfDiagonal : 0.0;
    // A face at the edge counts half of one the same size in the middle.
    return static_cast<double>(face.width) * face.height * (1.0 - 0.5 * std::min(offCentre, 1.0));
  };
  auto main = std::max_element(faces.begin(), faces.end(),
                               [&](const FaceBox &a, const FaceBox &b) { return weight(a) < weight(b); });
  // Comparing addresses marks exactly one face even among identical boxes, and clears earlier
  // marks.
  for (FaceBox &face : faces) face.isMainFace = &face == &*main;
}

}  // namespace velquin::faces
