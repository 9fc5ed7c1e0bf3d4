// The image extractor at level 2 on the formats beyond the original four:
// one picture of each, made here with ImageMagick, libwebp's and libheif's
// encoders and FFmpeg (a camera RAW file from the corpus), gets its
// dimensions, its content's MIME type and a thumbnail of the right size,
// turned as the file says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_library.h"
#include "velquin.h"
#include "video_image_checks.h"

namespace velquin::testing {
namespace {

class ExtendedImageFormats : public ExtractorImportTest {
 protected:
  ExtendedImageFormats() : ExtractorImportTest("ImageImport", 1000) {}

  void SetUp() override {
    ExtractorImportTest::SetUp();
    ASSERT_EQ(askForExtendedContract(), 0);
  }

  std::string imageValue(const std::string &path, const std::string &column) {
    return library.queryValue("SELECT " + column +
                              " FROM Images WHERE id=(SELECT image_id FROM ImageExtraInfo "
                              "WHERE filePath='" +
                              path + "');");
  }
  std::string thumbnailPath(const std::string &path) {
    return library.queryValue(
        "SELECT filePath FROM Thumbnails WHERE content_id=(SELECT image_id FROM "
        "ImageExtraInfo WHERE filePath='" +
        path + "');");
  }

  // 800 x 600, red top-left, green top-right, blue bottom-left, white
  // bottom-right, as PNG: the source of every format.
  std::string quadrantPng() {
    std::string path = library.file("src/quadrants.png");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(
        runTool("ffmpeg -y -v error -f lavfi -i 'color=red:s=400x300[a];color=lime:s=400x300[b];"
                "color=blue:s=400x300[c];color=white:s=400x300[d];[a][b]hstack[t];[c][d]hstack[u];"
                "[t][u]vstack' -frames:v 1 '" +
                path + "'"));
    return path;
  }
};

char colourAt(const std::vector<unsigned char> &rgb, int width, int x, int y) {
  const unsigned char *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  if (p[0] > 180 && p[1] > 180 && p[2] > 180) return 'w';
  if (p[0] > 180) return 'r';
  if (p[1] > 180) return 'g';
  if (p[2] > 180) return 'b';
  return '?';
}

TEST_F(ExtendedImageFormats, EachNewFormatGetsAnOrientedThumbnailOfTheRightSize) {
  std::string source = quadrantPng();
  struct Case {
    const char *name;
    const char *make;  // {in} and {out} replaced
    const char *mediaType;
    int orientation;  // written with exiftool when not 1
  };
  const Case cases[] = {
      {"p/scan.tif", "convert {in} {out}", "image/tiff", 6},
      {"p/photo.webp", "cwebp -quiet {in} -o {out}", "image/webp", 6},
      {"p/photo.heic", "heif-enc -q 90 {in} -o {out}", "image/heic", 1},
      {"p/phone.heic", "heif-enc -q 90 -t 320 {in} -o {out}", "image/heic", 1},  // with its own thumbnail
      {"p/photo.avif", "heif-enc -A {in} -o {out}", "image/avif", 1},
      {"p/art.psd", "convert {in} -compress none {out}", "image/vnd.adobe.photoshop", 1},
      {"p/scan.jp2", "convert {in} {out}", "image/jp2", 1},
      // A bare codestream, in which Exiv2 finds no metadata (20), but the
      // pixels are there.
      {"p/photo.jxl", "ffmpeg -v error -i {in} -c:v libjxl {out}", "image/jxl", 1},
      {"p/misnamed.png", "cwebp -quiet {in} -o {out}", "image/webp", 1},  // the content decides
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = library.file(c.name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string command = c.make;
    command.replace(command.find("{in}"), 4, "'" + source + "'");
    command.replace(command.find("{out}"), 5, "'" + path + "'");
    ASSERT_TRUE(runTool(command + " >/dev/null"));
    if (c.orientation != 1) {
      ASSERT_TRUE(runTool("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(c.orientation) + " '" +
                          path + "'"));
    }

    ResultCode result = importAnySize(path);
    ASSERT_EQ(result, std::string(c.mediaType) == "image/jxl" ? VELQUIN_IMPORTED_PARTLY : 0);
    EXPECT_EQ(imageValue(path, "width"), "800");
    EXPECT_EQ(imageValue(path, "height"), "600");
    EXPECT_EQ(library.queryValue("SELECT fileMediaType FROM ImageExtraInfo WHERE filePath='" + path + "';"),
              c.mediaType);
    std::string thumbnail = thumbnailPath(path);
    auto facts = readJpeg(thumbnail);
    ASSERT_TRUE(facts && facts->complete) << thumbnail;
    std::vector<unsigned char> rgb = decodeToRgb(thumbnail);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(facts->width) * facts->height * 3);
    if (c.orientation == 6) {
      // A quarter turn clockwise: the blue bottom-left comes to the top-left.
      ASSERT_EQ(facts->width, 240);
      ASSERT_EQ(facts->height, 320);
      EXPECT_EQ(colourAt(rgb, 240, 60, 80), 'b');
      EXPECT_EQ(colourAt(rgb, 240, 180, 80), 'r');
      EXPECT_EQ(colourAt(rgb, 240, 60, 240), 'w');
      EXPECT_EQ(colourAt(rgb, 240, 180, 240), 'g');
    } else {
      ASSERT_EQ(facts->width, 320);
      ASSERT_EQ(facts->height, 240);
      EXPECT_EQ(colourAt(rgb, 320, 80, 60), 'r');
      EXPECT_EQ(colourAt(rgb, 320, 240, 60), 'g');
      EXPECT_EQ(colourAt(rgb, 320, 80, 180), 'b');
      EXPECT_EQ(colourAt(rgb, 320, 240, 180), 'w');
    }
  }
}

TEST_F(ExtendedImageFormats, ACameraRawFileGetsItsPreviewAsThumbnail) {
  if (!haveCorpus()) GTEST_SKIP() << "no media corpus";
  std::string path = corpusDir() + "/image/exiv2-canon-powershot-s40.crw";
  ASSERT_EQ(importAnySize(path), 0);
  EXPECT_EQ(imageValue(path, "width"), "2272");
  EXPECT_EQ(imageValue(path, "height"), "1704");
  EXPECT_EQ(imageValue(path, "make"), "Canon");
  // This camera's only JPEG preview is 160 x 120, smaller than the box:
  // the thumbnail is that preview, with the picture's aspect.
  auto facts = readJpeg(thumbnailPath(path));
  ASSERT_TRUE(facts && facts->complete);
  EXPECT_EQ(facts->width, 160);
  EXPECT_EQ(facts->height, 120);
}

TEST_F(ExtendedImageFormats, ALevelOneHostsSiblingDoesNotReadTheNewFormats) {
  VelquinTerminate();  // a fresh start is level 1, and tells the extractor so
  ASSERT_EQ(library.init(), 0);
  std::string path = library.file("p/photo.jpg");  // a WebP under an original name
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(runTool("cwebp -quiet '" + quadrantPng() + "' -o '" + path + "'"));
  EXPECT_EQ(importAnySize(path), 21);
}

}  // namespace
}  // namespace velquin::testing
