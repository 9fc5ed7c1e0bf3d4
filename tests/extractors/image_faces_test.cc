// The Faces rows of the image extractor at import: dlib's labelled example
// photos (read in place), the same photo in each of the eight EXIF
// orientations, face tags written with exiftool, and pictures without faces.
#include <gtest/gtest.h>

#include <filesystem>

#include "face_rows_support.h"
#include "test_library.h"
#include "velquin.h"
#include "video_image_checks.h"

namespace velquin::testing {
namespace {

// Three faces of 90 to 109 pixels in a 500 x 375 photo.
const std::string kGroupPhoto = "2008_002506.jpg";

class ImageFacesTest : public ExtractorImportTest {
 protected:
  ImageFacesTest() : ExtractorImportTest("ImageImport", 1000) {}

  void SetUp() override {
    if (!std::filesystem::exists(kLabelledFacesDir + "/" + kGroupPhoto))
      GTEST_SKIP() << "dlib's labelled examples (libdlib19.1) are not installed";
    ExtractorImportTest::SetUp();
  }

  std::vector<FaceRow> facesOf(const std::string &path) { return faceRowsOf(library.dbPath(), path); }

  std::vector<FaceRow> truthOf(const std::string &name) {
    for (const LabelledPhoto &photo : labelledPhotos())
      if (std::filesystem::path(photo.file).filename() == name) return photo.faces;
    return {};
  }

  // A copy of the group photo under `name`, through `command` (with {in}
  // and {out} in it) when one is given.
  std::string groupPhotoCopy(const std::string &name, const std::string &command = "") {
    std::string out = library.file(name);
    std::string in = kLabelledFacesDir + "/" + kGroupPhoto;
    if (command.empty()) {
      std::filesystem::copy_file(in, out, std::filesystem::copy_options::overwrite_existing);
    } else {
      std::string line = command;
      line.replace(line.find("{in}"), 4, "'" + in + "'");
      line.replace(line.find("{out}"), 5, "'" + out + "'");
      EXPECT_TRUE(runTool(line)) << line;
    }
    return out;
  }
};

TEST_F(ImageFacesTest, LabelledExamplesAreFoundWithoutFalsePositives) {
  int labelled = 0, found = 0, falsePositives = 0;
  for (const LabelledPhoto &photo : labelledPhotos()) {
    SCOPED_TRACE(photo.file);
    ASSERT_EQ(importAnySize(photo.file), 0);
    std::vector<FaceRow> rows = facesOf(photo.file);
    Matching matching = match(photo.faces, rows);
    labelled += static_cast<int>(photo.faces.size());
    found += matching.found;
    falsePositives += matching.falsePositives;
    // Exactly one subject per photo with faces.
    int main = 0;
    for (const FaceRow &row : rows) main += row.isMainFace;
    EXPECT_EQ(main, rows.empty() ? 0 : 1);
    for (const FaceRow &row : rows) {
      EXPECT_TRUE(row.angle >= -90 && row.angle <= 90) << row.angle;
      for (const std::optional<int> &score : {row.smileScore, row.blinkScore})
        EXPECT_TRUE(!score || (*score >= 0 && *score <= 100)) << score.value_or(-1);
    }
  }
  ASSERT_GT(labelled, 40);
  EXPECT_GE(found * 100, labelled * 95) << found << " of " << labelled;
  EXPECT_LE(falsePositives, 1);

  std::string dogs = kLabelledFacesDir + "/dogs.jpg";
  ASSERT_EQ(importAnySize(dogs), 0);
  EXPECT_TRUE(facesOf(dogs).empty());
}

TEST_F(ImageFacesTest, PicturesWithoutFacesGetNoRow) {
  for (const char *source : {"testsrc2=s=1280x960", "mandelbrot=s=1280x960", "smptehdbars=s=1920x1080"}) {
    SCOPED_TRACE(source);
    std::string path = library.file(std::string("noface-") + std::to_string(std::hash<std::string>{}(source)) + ".jpg");
    ASSERT_TRUE(
        runTool("ffmpeg -y -v error -f lavfi -i " + std::string(source) + " -frames:v 1 -q:v 3 '" + path + "'"));
    ASSERT_EQ(importAnySize(path), 0);
    EXPECT_TRUE(facesOf(path).empty());
  }
}

// Stored pixels that the orientation tag turns back into the labelled
// photo: the displayed image, and so the faces, are the same each time.
TEST_F(ImageFacesTest, EachOfTheEightOrientationsGivesTheFacesOfTheShownImage) {
  struct Case {
    int orientation;
    const char *storedFromShown;  // ImageMagick's inverse of the orientation
  };
  const Case cases[] = {{1, ""},           {2, "-flop"},       {3, "-rotate 180"}, {4, "-flip"},
                        {5, "-transpose"}, {6, "-rotate 270"}, {7, "-transverse"}, {8, "-rotate 90"}};
  std::vector<FaceRow> truth = truthOf(kGroupPhoto);
  ASSERT_EQ(truth.size(), 3u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.orientation);
    std::string path = groupPhotoCopy("oriented-" + std::to_string(c.orientation) + ".jpg",
                                      std::string("convert {in} ") + c.storedFromShown + " -quality 95 {out}");
    ASSERT_TRUE(runTool("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(c.orientation) + " '" +
                        path + "'"));
    ASSERT_EQ(importAnySize(path), 0);
    std::vector<FaceRow> rows = facesOf(path);
    Matching matching = match(truth, rows);
    EXPECT_EQ(matching.found, 3);
    EXPECT_EQ(matching.falsePositives, 0);
    for (const FaceRow &row : rows) {
      EXPECT_LE(row.left + row.width, 500);
      EXPECT_LE(row.top + row.height, 375);
    }
  }
}

// Face tags as photo managers write them: the row comes from the tag (box
// converted to the shown image's pixels, name in the person file), and
// detection adds only the faces no tag covers.
TEST_F(ImageFacesTest, FaceTagsBecomeRowsWithNamesAndDetectionAddsOnlyUntaggedFaces) {
  std::vector<FaceRow> truth = truthOf(kGroupPhoto);
  ASSERT_EQ(truth.size(), 3u);
  const FaceRow &tagged = truth[0];  // left 329, top 78, 109 x 109
  double x = tagged.left / 500.0, y = tagged.top / 375.0, w = tagged.width / 500.0, h = tagged.height / 375.0;
  auto number = [](double value) { return std::to_string(value); };
  struct Case {
    const char *name;
    std::string tag;
    int orientation;
    const char *storedFromShown;
  };
  // MWG gives the centre; MPRI the top-left corner. Tags apply to the
  // stored pixels: on the turned file the tag names the stored box.
  std::string mwg =
      "-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=500,H=375,Unit=pixel},RegionList=[{Area={X=" + number(x + w / 2) +
      ",Y=" + number(y + h / 2) + ",W=" + number(w) + ",H=" + number(h) +
      ",Unit=normalized},Name=Anna Berg,Type=Face},{Area={X=0.1,Y=0.1,W=0.05,H=0.05,Unit=normalized},"
      "Name=Rex,Type=Pet}]}";
  std::string mpri = "-XMP-MP:RegionInfoMP={Regions=[{Rectangle=" + number(x) + "|, " + number(y) + "|, " + number(w) +
                     "|, " + number(h) + ",PersonDisplayName=Anna Berg}]}";
  // The same face in the stored pixels of an orientation-6 file (stored =
  // shown turned anticlockwise): shown (x, y) is stored (y, 1 - x - w).
  std::string mwgTurned =
      "-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=375,H=500,Unit=pixel},RegionList=[{Area={X=" + number(y + h / 2) +
      ",Y=" + number(1 - x - w / 2) + ",W=" + number(h) + ",H=" + number(w) +
      ",Unit=normalized},Name=Anna Berg,Type=Face}]}";
  const Case cases[] = {{"mwg", mwg, 1, ""}, {"mpri", mpri, 1, ""}, {"mwg-turned", mwgTurned, 6, "-rotate 270"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = groupPhotoCopy(std::string("tagged-") + c.name + ".jpg",
                                      std::string("convert {in} ") + c.storedFromShown + " -quality 95 {out}");
    ASSERT_TRUE(runTool("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(c.orientation) + " '" +
                        c.tag + "' '" + path + "'"));
    ASSERT_EQ(importAnySize(path), 0);
    std::vector<FaceRow> rows = facesOf(path);
    ASSERT_EQ(rows.size(), 3u);  // the tag's face once, the other two detected; no pet
    // The tag's row comes first, exactly where the tag says, unscored.
    EXPECT_NEAR(rows[0].left, tagged.left, 1);
    EXPECT_NEAR(rows[0].top, tagged.top, 1);
    EXPECT_NEAR(rows[0].width, tagged.width, 1);
    EXPECT_NEAR(rows[0].height, tagged.height, 1);
    EXPECT_FALSE(rows[0].smileScore);
    EXPECT_EQ(match(truth, rows).found, 3);
    auto names = personNamesOf(library.dbPath(), path);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].first, rows[0].id);
    EXPECT_EQ(names[0].second, "Anna Berg");
  }
}

TEST_F(ImageFacesTest, DetectionOffKeepsTheFaceTags) {
  VelquinTerminate();
  writeText(library.configPath(), readText(library.configPath()) + "FACE_DETECTION=off\n");
  ASSERT_EQ(library.init(), 0);
  std::string plain = groupPhotoCopy("plain.jpg");
  ASSERT_EQ(importAnySize(plain), 0);
  EXPECT_TRUE(facesOf(plain).empty());

  std::string tagged = groupPhotoCopy("tagged.jpg");
  ASSERT_TRUE(
      runTool("exiftool -q -overwrite_original '-XMP-MP:RegionInfoMP={Regions=[{Rectangle=0.1|, 0.2|, "
              "0.3|, 0.4,PersonDisplayName=Bo}]}' '" +
              tagged + "'"));
  ASSERT_EQ(importAnySize(tagged), 0);
  std::vector<FaceRow> rows = facesOf(tagged);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].left, 50);
  EXPECT_EQ(rows[0].top, 75);
  EXPECT_EQ(rows[0].width, 150);
  EXPECT_EQ(rows[0].height, 150);
  EXPECT_EQ(rows[0].isMainFace, 1);
}

}  // namespace
}  // namespace velquin::testing
