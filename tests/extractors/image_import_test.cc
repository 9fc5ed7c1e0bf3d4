// The image extractor run through the framework's import on the corpus and
// on generated pictures, its rows read back and compared with what exiftool
// reports, its thumbnails read back from disk.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "test_library.h"
#include "velquin.h"
#include "video_image_checks.h"

namespace velquin::testing {
namespace {

const std::set<std::string> kImageExtensions = {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".mpo"};

class ImageImportTest : public ExtractorImportTest {
 protected:
  ImageImportTest() : ExtractorImportTest("ImageImport", 1000) {}

  std::string imageValue(const std::string &path, const std::string &column) {
    return library.queryValue("SELECT " + column + " FROM Images WHERE id=(SELECT image_id FROM ImageExtraInfo "
                              "WHERE filePath='" + path + "');");
  }
  std::string thumbnailValue(const std::string &path, const std::string &column) {
    return library.queryValue("SELECT " + column + " FROM Thumbnails WHERE content_id=(SELECT image_id FROM "
                              "ImageExtraInfo WHERE filePath='" + path + "');");
  }

  // A JPEG made with ffmpeg: four coloured quadrants (red top-left, green
  // top-right, blue bottom-left, white bottom-right), so that turning and
  // mirroring show. A comment segment lifts it above the import's size
  // threshold of 1000 bytes.
  std::string quadrantJpeg(const std::string &name, int width, int height) {
    std::string path = library.file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string w = std::to_string(width / 2), h = std::to_string(height / 2);
    std::string filter = "color=red:s=" + w + "x" + h + "[a];color=lime:s=" + w + "x" + h + "[b];color=blue:s=" +
                         w + "x" + h + "[c];color=white:s=" + w + "x" + h +
                         "[d];[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack";
    EXPECT_TRUE(runTool("ffmpeg -y -v error -f lavfi -i '" + filter + "' -frames:v 1 -q:v 2 '" + path + "'"));
    std::string bytes = readText(path);
    std::string comment(1200, 'c');
    bytes.insert(2, std::string("\xFF\xFE") + static_cast<char>((comment.size() + 2) >> 8) +
                        static_cast<char>((comment.size() + 2) & 0xFF) + comment);
    writeText(path, bytes);
    return path;
  }
};

// The colour class of a pixel of a decoded thumbnail: r, g, b or w.
char colourAt(const std::vector<unsigned char> &rgb, int width, int x, int y) {
  const unsigned char *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  if (p[0] > 200 && p[1] > 200 && p[2] > 200) return 'w';
  if (p[0] > 200) return 'r';
  if (p[1] > 200) return 'g';
  if (p[2] > 200) return 'b';
  return '?';
}

// exiftool's value of the first of `keys` present (exiftool -G1 -n names).
std::optional<nlohmann::json> reported(const nlohmann::json &entry, std::initializer_list<const char *> keys) {
  for (const char *key : keys)
    if (entry.contains(key)) return entry[key];
  return std::nullopt;
}

TEST_F(ImageImportTest, CorpusImagesMatchExiftoolAndGetOrientedThumbnails) {
  if (!haveCorpus()) GTEST_SKIP() << "no media corpus";
  nlohmann::json exiftool = expectedReport("exiftool-G1.json");
  int checked = 0;
  for (const std::string &relative : corpusFiles("image", kImageExtensions)) {
    SCOPED_TRACE(relative);
    std::string path = corpusDir() + "/" + relative;
    ResultCode result = importAnySize(path);
    ASSERT_TRUE(result == 0 || result == VELQUIN_IMPORTED_PARTLY) << result;
    const nlohmann::json &entry = exiftool[relative];
    ++checked;

    auto width = reported(entry, {"File:ImageWidth", "PNG:ImageWidth", "GIF:ImageWidth", "BMP:ImageWidth"});
    auto height = reported(entry, {"File:ImageHeight", "PNG:ImageHeight", "GIF:ImageHeight", "BMP:ImageHeight"});
    ASSERT_TRUE(width && height);
    EXPECT_EQ(imageValue(path, "width"), std::to_string(width->get<int>()));
    EXPECT_EQ(imageValue(path, "height"), std::to_string(height->get<int>()));

    for (auto [column, key] : {std::pair{"make", "IFD0:Make"}, std::pair{"model", "IFD0:Model"}}) {
      if (entry.contains(key) && entry[key].is_string()) {
        EXPECT_EQ(imageValue(path, column), entry[key].get<std::string>()) << column;
      }
    }
    struct Number {
      const char *column;
      const char *key;
      double tolerance;
    };
    for (const Number &number : {Number{"gpsLatitude", "Composite:GPSLatitude", 1e-6},
                                 Number{"gpsLongitude", "Composite:GPSLongitude", 1e-6},
                                 Number{"exposureTime", "ExifIFD:ExposureTime", 1e-9},
                                 Number{"fNumber", "ExifIFD:FNumber", 1e-6}, Number{"isoSpeedRatings", "ExifIFD:ISO", 0},
                                 Number{"orientation", "IFD0:Orientation", 0}}) {
      if (!entry.contains(number.key) || !entry[number.key].is_number()) continue;
      std::string stored = imageValue(path, number.column);
      ASSERT_NE(stored, "<null>") << number.column;
      EXPECT_NEAR(std::stod(stored), entry[number.key].get<double>(), number.tolerance) << number.column;
    }

    // The thumbnail: a complete JPEG of the size its row says, the picture
    // turned upright and fitted into 320 x 320.
    if (result == 0) {
      std::string thumbnail = thumbnailValue(path, "filePath");
      auto facts = readJpeg(thumbnail);
      ASSERT_TRUE(facts && facts->complete) << thumbnail;
      EXPECT_EQ(thumbnailValue(path, "width"), std::to_string(facts->width));
      EXPECT_EQ(thumbnailValue(path, "height"), std::to_string(facts->height));
      EXPECT_EQ(thumbnailValue(path, "resolution"), std::to_string(facts->width) + "x" + std::to_string(facts->height));
      EXPECT_EQ(thumbnailValue(path, "fileSize"), std::to_string(std::filesystem::file_size(thumbnail)));
      bool turned = entry.contains("IFD0:Orientation") && entry["IFD0:Orientation"].is_number() &&
                    entry["IFD0:Orientation"].get<int>() >= 5;
      int shownWidth = turned ? height->get<int>() : width->get<int>();
      int shownHeight = turned ? width->get<int>() : height->get<int>();
      EXPECT_LE(std::max(facts->width, facts->height), 320);
      if (std::max(shownWidth, shownHeight) <= 320) {
        EXPECT_EQ(facts->width, shownWidth);
        EXPECT_EQ(facts->height, shownHeight);
      } else {
        // The long side fills the box; the short one keeps the aspect,
        // rounded to a whole pixel.
        bool wide = shownWidth >= shownHeight;
        EXPECT_EQ(wide ? facts->width : facts->height, 320);
        double shortSide = 320.0 * std::min(shownWidth, shownHeight) / std::max(shownWidth, shownHeight);
        EXPECT_NEAR(wide ? facts->height : facts->width, shortSide, 1.0);
      }
    }
    EXPECT_EQ(library.queryValue("SELECT fileSize FROM ImageExtraInfo WHERE filePath='" + path + "';"),
              std::to_string(std::filesystem::file_size(path)));
  }
  EXPECT_GT(checked, 60);
  expectThumbnailsMatchRows(library);
}

TEST_F(ImageImportTest, CorpusImagesOfEveryFormatImportFully) {
  if (!haveCorpus()) GTEST_SKIP() << "no media corpus";
  // One well-formed file of each format must give its metadata and a
  // thumbnail, with the content's MIME type.
  const std::map<std::string, std::string> kFiles = {
      {"image/exiv2-nikon-d70.jpg", "image/jpeg"}, {"image/pillow-hopper.png", "image/png"},
      {"image/pillow-hopper.gif", "image/gif"},    {"image/pillow-hopper.bmp", "image/bmp"},
      {"image/pillow-frozenpond.mpo", "image/mpo"}};
  for (const auto &[relative, mediaType] : kFiles) {
    SCOPED_TRACE(relative);
    std::string path = corpusDir() + "/" + relative;
    EXPECT_EQ(import({path}), 0);
    EXPECT_EQ(library.queryValue("SELECT fileMediaType FROM ImageExtraInfo WHERE filePath='" + path + "';"), mediaType);
    EXPECT_NE(thumbnailValue(path, "filePath"), "<none>");
  }
}

TEST_F(ImageImportTest, GeneratedExifIsStoredAndTheThumbnailIsTurnedUpright) {
  std::string path = quadrantJpeg("photo.jpg", 800, 600);
  ASSERT_TRUE(runTool("exiftool -overwrite_original -n -Make=Velquin -Model='Test Cam 1' -Orientation=6 "
                      "-DateTimeOriginal='2021:07:04 10:11:12' -ExposureTime=0.004 -FNumber=2.8 -ISO=400 "
                      "-SceneCaptureType=2 -GPSLatitude=33.8688 -GPSLatitudeRef=S -GPSLongitude=151.2093 "
                      "-GPSLongitudeRef=E -GPSMapDatum=WGS-84 -Artist='Ann Example' -Copyright='CC0' "
                      "-ImageDescription='Four squares' '" + path + "'"));
  ASSERT_EQ(import({path}), 0);

  const std::map<std::string, std::string> kExpected = {
      {"make", "Velquin"},       {"model", "Test Cam 1"},        {"orientation", "6"},
      {"date", "2021-07-04 10:11:12"}, {"isoSpeedRatings", "400"}, {"sceneResult", "2"},
      {"gpsGeodeticSystem", "WGS-84"}, {"artist", "Ann Example"},  {"copyright", "CC0"},
      {"description", "Four squares"}, {"width", "800"},           {"height", "600"}};
  for (const auto &[column, value] : kExpected) EXPECT_EQ(imageValue(path, column), value) << column;
  EXPECT_NEAR(std::stod(imageValue(path, "gpsLatitude")), -33.8688, 1e-6);
  EXPECT_NEAR(std::stod(imageValue(path, "gpsLongitude")), 151.2093, 1e-6);
  EXPECT_NEAR(std::stod(imageValue(path, "exposureTime")), 0.004, 1e-9);
  EXPECT_NEAR(std::stod(imageValue(path, "fNumber")), 2.8, 1e-6);

  // Orientation 6: the stored picture is shown turned a quarter clockwise,
  // so its bottom-left (blue) quadrant becomes the top-left.
  std::string thumbnail = thumbnailValue(path, "filePath");
  auto facts = readJpeg(thumbnail);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 240);
  EXPECT_EQ(facts->height, 320);
  std::vector<unsigned char> rgb = decodeToRgb(thumbnail);
  ASSERT_EQ(rgb.size(), 240u * 320 * 3);
  EXPECT_EQ(colourAt(rgb, 240, 60, 80), 'b');
  EXPECT_EQ(colourAt(rgb, 240, 180, 80), 'r');
  EXPECT_EQ(colourAt(rgb, 240, 60, 240), 'w');
  EXPECT_EQ(colourAt(rgb, 240, 180, 240), 'g');
  // Named from the id, never from the picture's own name.
  EXPECT_EQ(std::filesystem::path(thumbnail).filename().string(), imageValue(path, "id") + ".jpg");
}

TEST_F(ImageImportTest, EveryExifOrientationIsShownUpright) {
  // The stored picture is 400 x 200 with red, green / blue, white quadrants;
  // each row is what the thumbnail must show top-left, top-right,
  // bottom-left, bottom-right.
  struct Case {
    int orientation;
    const char *quadrants;
  };
  const Case kCases[] = {{1, "rgbw"}, {2, "grwb"}, {3, "wbgr"}, {4, "bwrg"},
                         {5, "rbgw"}, {6, "brwg"}, {7, "wgbr"}, {8, "gwrb"}};
  std::string stored = quadrantJpeg("stored.jpg", 400, 200);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.orientation);
    std::string path = library.file("turned" + std::to_string(c.orientation) + ".jpg");
    std::filesystem::copy_file(stored, path);
    ASSERT_TRUE(runTool("exiftool -overwrite_original -n -Orientation=" + std::to_string(c.orientation) + " '" +
                        path + "'"));
    ASSERT_EQ(import({path}), 0);
    bool turned = c.orientation >= 5;
    int width = turned ? 160 : 320, height = turned ? 320 : 160;
    EXPECT_EQ(thumbnailValue(path, "resolution"), std::to_string(width) + "x" + std::to_string(height));
    std::vector<unsigned char> rgb = decodeToRgb(thumbnailValue(path, "filePath"));
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3);
    std::string shown = {colourAt(rgb, width, width / 4, height / 4), colourAt(rgb, width, 3 * width / 4, height / 4),
                         colourAt(rgb, width, width / 4, 3 * height / 4),
                         colourAt(rgb, width, 3 * width / 4, 3 * height / 4)};
    EXPECT_EQ(shown, c.quadrants);
    // The stored dimensions stay those of the stored picture.
    EXPECT_EQ(imageValue(path, "width"), "400");
  }
}

TEST_F(ImageImportTest, PicturesWithoutMetadataOrPixelsAreImportedWithAShortfall) {
  // A PNG with no metadata at all still reads fine: dimensions, thumbnail.
  std::string png = library.file("plain.png");
  ASSERT_TRUE(runTool("ffmpeg -y -v error -f lavfi -i testsrc2=s=160x120 -frames:v 1 '" +
                      png + "'"));
  EXPECT_EQ(import({png}), 0);
  EXPECT_EQ(imageValue(png, "width"), "160");
  EXPECT_EQ(imageValue(png, "make"), "<null>");
  EXPECT_EQ(thumbnailValue(png, "resolution"), "160x120");

  // A JPEG whose header is intact but whose picture data is cut off after
  // the header: the dimensions are known, no thumbnail, or a partial one.
  std::string whole = quadrantJpeg("whole.jpg", 640, 480);
  std::string cut = library.file("cut.jpg");
  std::string bytes = readText(whole);
  writeText(cut, bytes.substr(0, bytes.find("\xFF\xDA") + 40));  // the scan's first bytes only
  ResultCode result = import({cut});
  EXPECT_TRUE(result == 0 || result == VELQUIN_IMPORTED_PARTLY) << result;
  EXPECT_EQ(imageValue(cut, "width"), "640");
  expectThumbnailsMatchRows(library);
}

TEST_F(ImageImportTest, UnreadableFilesWriteNothing) {
  std::string text = library.media("notes.jpg", 5000);  // a byte pattern, no picture
  std::string png = library.file("fake.png");
  writeText(png, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'x'));
  for (const std::string &path : {text, png}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(import({path}), 21);
  }
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Images;"), 0);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM ImageExtraInfo;"), 0);
  EXPECT_TRUE(filesIn(library.thumbnailDir()).empty());
}

TEST_F(ImageImportTest, AFailedRowLeavesNeitherRowsNorThumbnailFile) {
  // The Thumbnails insert is the last of the three: refusing it must undo
  // the Images and ImageExtraInfo rows and remove the written file.
  ASSERT_EQ(VelquinExeQuery("CREATE TRIGGER refuse BEFORE INSERT ON Thumbnails BEGIN "
                            "SELECT RAISE(ABORT, 'refused'); END;"),
            0);
  std::string path = quadrantJpeg("refused.jpg", 64, 64);
  EXPECT_EQ(import({path}), VELQUIN_DB_FAILURE);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Images;"), 0);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM ImageExtraInfo;"), 0);
  EXPECT_TRUE(filesIn(library.thumbnailDir()).empty());
}

TEST_F(ImageImportTest, TwoPicturesOfOneNameGetTwoThumbnails) {
  std::string first = quadrantJpeg("a/same.jpg", 64, 64);
  std::string second = quadrantJpeg("b/same.jpg", 32, 32);
  EXPECT_EQ(import({first}), 0);
  EXPECT_EQ(import({second}), 0);
  EXPECT_EQ(filesIn(library.thumbnailDir()).size(), 2u);
  EXPECT_EQ(thumbnailValue(second, "resolution"), "32x32");
}

// A vector whose first picture is imported already, unchanged and with its
// sidecar: the selection passes over it and chooses the second, and the
// extractor imports that one, through command 0 and through the batch with
// and without extraction threads. Before, the extractor took the first
// picture again: a second row for it, none for the chosen one, and 0.
TEST_F(ImageImportTest, APicturePassedOverAsUnchangedDoesNotStandInForTheChosenOne) {
  std::string old = quadrantJpeg("old.jpg", 64, 48);
  ASSERT_EQ(import({old}), 0);
  writeText(old + ".mta", "");
  auto rowsOf = [&](const std::string &path) {
    return library.queryCount("SELECT count(*) FROM ImageExtraInfo WHERE filePath='" + path + "';");
  };
  auto batch = [](const std::vector<std::string> &paths, int32_t threads) {
    ArgVector vector(paths);
    CommandArguments *files[] = {vector.get()};
    ResultCode result = -1;
    VelquinImportBatch request{1, files, &result, threads};
    CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &request};
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots), 0);
    return result;
  };
  const std::pair<const char *, std::function<ResultCode(const std::vector<std::string> &)>> ways[] = {
      {"command 0", [&](const std::vector<std::string> &paths) { return import(paths); }},
      {"batch, 1 thread", [&](const std::vector<std::string> &paths) { return batch(paths, 1); }},
      {"batch, 2 threads", [&](const std::vector<std::string> &paths) { return batch(paths, 2); }},
  };
  int made = 0;
  for (const auto &[way, importVector] : ways) {
    SCOPED_TRACE(way);
    std::string chosen = quadrantJpeg("new" + std::to_string(++made) + ".jpg", 64, 48);
    EXPECT_EQ(importVector({old, chosen}), 0);
    EXPECT_EQ(rowsOf(old), 1);
    EXPECT_EQ(rowsOf(chosen), 1);
  }
}

TEST_F(ImageImportTest, BrokenImagesAreRefusedOrTakenWithoutHalfWrittenState) {
  if (!haveCorpus()) GTEST_SKIP() << "no media corpus";
  expectBrokenFilesRefusedOrWhole(kImageExtensions, "Images", "ImageExtraInfo", "image_id");
}

}  // namespace
}  // namespace velquin::testing
