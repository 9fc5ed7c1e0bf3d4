// The face boxes' geometry: a tag's box carried into the shown image
// exactly as the pixels are turned, the faces a tag covers, the subject.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "face_detection/face_box.h"
#include "face_detection/face_finder.h"
#include "sibling_support/image_orientation.h"

namespace velquin::faces {
namespace {

FaceBox box(int left, int top, int width, int height) {
  FaceBox face;
  face.left = left;
  face.top = top;
  face.width = width;
  face.height = height;
  return face;
}

// For every orientation, a white box painted on the stored pixels lands,
// once applyOrientation has turned them, exactly where shownBoxOf says.
TEST(FaceBoxes, ATagsBoxFollowsThePixelsInEveryOrientation) {
  const int width = 400, height = 200;
  const int left = 40, top = 40, boxWidth = 120, boxHeight = 20;
  sibling::RgbImage stored;
  stored.width = width;
  stored.height = height;
  stored.pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
  for (int y = top; y < top + boxHeight; ++y)
    for (int x = left; x < left + boxWidth; ++x) std::fill_n(stored.at(x, y), 3, 255);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    sibling::RgbImage shown = sibling::applyOrientation(stored, orientation);
    int x0 = shown.width, y0 = shown.height, x1 = -1, y1 = -1;
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x)
        if (shown.at(x, y)[0] == 255) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    std::optional<FaceBox> shownBox = shownBoxOf(double(left) / width, double(top) / height, double(boxWidth) / width,
                                                 double(boxHeight) / height, orientation, {shown.width, shown.height});
    ASSERT_TRUE(shownBox);
    EXPECT_EQ(shownBox->left, x0);
    EXPECT_EQ(shownBox->top, y0);
    EXPECT_EQ(shownBox->width, x1 - x0 + 1);
    EXPECT_EQ(shownBox->height, y1 - y0 + 1);
  }
}

TEST(FaceBoxes, BoxesOutsideThePictureAreClippedOrRefused) {
  std::optional<FaceBox> clipped = shownBoxOf(0.9, -0.1, 0.2, 0.3, 1, {100, 100});
  ASSERT_TRUE(clipped);
  EXPECT_EQ(clipped->left, 90);
  EXPECT_EQ(clipped->top, 0);
  EXPECT_EQ(clipped->width, 10);
  EXPECT_EQ(clipped->height, 20);
  EXPECT_FALSE(shownBoxOf(1.2, 0.1, 0.1, 0.1, 1, {100, 100}));
  EXPECT_FALSE(shownBoxOf(0.1, 0.1, std::nan(""), 0.1, 1, {100, 100}));
}

TEST(FaceBoxes, DetectionAddsOnlyFacesNoTagCovers) {
  std::vector<FaceBox> tags = {box(100, 100, 50, 50)};
  std::vector<FaceBox> found = {
      box(105, 102, 48, 52),  // the tagged face, found again
      box(90, 90, 90, 90),    // a larger box around it: its centre lies inside the tag
      box(300, 100, 50, 50),  // another face
  };
  std::vector<FaceBox> added = facesNotCovered(tags, found);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].left, 300);
}

TEST(FaceBoxes, TheSubjectIsTheLargestFaceWeightedByNearnessToTheCentre) {
  // A large face at the edge loses to a slightly smaller one in the middle;
  // a much larger one at the edge wins.
  std::vector<FaceBox> faces = {box(0, 0, 100, 100), box(460, 460, 80, 80), box(900, 0, 20, 20)};
  chooseMainFace(faces, 1000, 1000);
  EXPECT_FALSE(faces[0].isMainFace);
  EXPECT_TRUE(faces[1].isMainFace);
  EXPECT_FALSE(faces[2].isMainFace);
  faces[0].width = faces[0].height = 300;
  chooseMainFace(faces, 1000, 1000);
  EXPECT_TRUE(faces[0].isMainFace);
  EXPECT_FALSE(faces[1].isMainFace);
}

}  // namespace
}  // namespace velquin::faces
