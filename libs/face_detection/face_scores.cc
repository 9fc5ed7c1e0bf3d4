#include "face_detection/face_scores.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#ifndef VELQUIN_HAAR_CASCADE_DIR
#define VELQUIN_HAAR_CASCADE_DIR "/usr/share/opencv4/haarcascades"
#endif

namespace velquin::faces {
namespace {

// One pair per thread: a cascade's detection keeps scratch state.
struct Cascades {
  cv::CascadeClassifier eyes;
  cv::CascadeClassifier smile;
  bool loaded = false;
  Cascades() {
    try {
      loaded = eyes.load(VELQUIN_HAAR_CASCADE_DIR "/haarcascade_eye.xml") &&
               smile.load(VELQUIN_HAAR_CASCADE_DIR "/haarcascade_smile.xml");
    } catch (const cv::Exception &) {
      loaded = false;
    }
  }
};

cv::Rect clipped(cv::Rect area, const cv::Mat &grey) { return area & cv::Rect(0, 0, grey.cols, grey.rows); }

// Every face is measured at one size, so that the cascades' answers compare
// between small and large faces.
constexpr int kFaceSide = 128;

struct Eye {
  cv::Point2d centre;
  double size = 0;
};

// The largest eye found on each half of the face's upper part.
void measureEyes(Cascades &cascades, const cv::Mat &face, FaceBox &box) {
  cv::Rect upper(0, kFaceSide / 6, kFaceSide, kFaceSide * 4 / 9);
  std::vector<cv::Rect> found;
  cascades.eyes.detectMultiScale(face(upper), found, 1.1, 3, 0, cv::Size(kFaceSide / 8, kFaceSide / 8),
                                 cv::Size(kFaceSide / 2, kFaceSide / 2));
  std::optional<Eye> left, right;
  for (const cv::Rect &eye : found) {
    Eye candidate{cv::Point2d(eye.x + eye.width / 2.0, upper.y + eye.y + eye.height / 2.0),
                  static_cast<double>(eye.width)};
    std::optional<Eye> &side = candidate.centre.x < kFaceSide / 2.0 ? left : right;
    if (!side || side->size < candidate.size) side = candidate;
  }
  int open = (left ? 1 : 0) + (right ? 1 : 0);
  box.blinkScore = (2 - open) * 50;
  if (left && right) {
    double degrees = std::atan2(right->centre.y - left->centre.y, right->centre.x - left->centre.x) * 180.0 / M_PI;
    box.angle = static_cast<int>(std::lround(std::clamp(degrees, -90.0, 90.0)));
  }
}

// How strongly the smile cascade answers in the lower half: its raw
// candidates (no grouping), which a smiling mouth draws in numbers. On
// dlib's labelled faces they run from 4 to about 300, half of them below
// 110; kFullSmileCandidates or more count as a full smile.
constexpr std::size_t kFullSmileCandidates = 250;
void measureSmile(Cascades &cascades, const cv::Mat &face, FaceBox &box) {
  cv::Rect lower(0, kFaceSide / 2, kFaceSide, kFaceSide / 2);
  std::vector<cv::Rect> found;
  cascades.smile.detectMultiScale(face(lower), found, 1.1, 0, 0, cv::Size(kFaceSide / 4, kFaceSide / 8),
                                  cv::Size(kFaceSide * 3 / 4, kFaceSide * 3 / 8));
  box.smileScore = static_cast<int>(std::min<std::size_t>(found.size() * 100 / kFullSmileCandidates, 100));
}

}  // namespace

void scoreFaces(const sibling::RgbImage &picture, std::vector<FaceBox> &faces) {
  if (picture.empty() || faces.empty()) return;
  thread_local Cascades cascades;
  if (!cascades.loaded) return;
  cv::Mat rgb(picture.height, picture.width, CV_8UC3, const_cast<uint8_t *>(picture.pixels.data()));
  cv::Mat grey;
  cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
  for (FaceBox &box : faces) {
    if (box.width < kMinScoredFaceWidth) continue;
    cv::Rect area = clipped(cv::Rect(box.left, box.top, box.width, box.height), grey);
    if (area.empty()) continue;
    try {
      cv::Mat face;
      cv::resize(grey(area), face, cv::Size(kFaceSide, kFaceSide), 0, 0, cv::INTER_AREA);
      cv::equalizeHist(face, face);
      measureEyes(cascades, face, box);
      measureSmile(cascades, face, box);
    } catch (const cv::Exception &) {
      // A measure OpenCV refuses leaves the face unscored.
    }
  }
}

}  // namespace velquin::faces
