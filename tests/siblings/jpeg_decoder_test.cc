// The siblings' one JPEG decoder under both callers' readings: the scale it
// picks, what a stopped decode answers, the Exif block it hands back, and
// CMYK files. The JPEGs are written with the thumbnail encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "sibling_support/jpeg_decoder.h"
#include "sibling_support/thumbnail_file.h"
#include "support/test_library.h"

namespace velquin::sibling {
namespace {

// Red runs with x and green with y, each from 0 to just under 255 (at width 1000 the last column
// is 999 * 255 / 1000 = 254), while blue stays at 128. A decoded picture can therefore be checked
// for left-to-right order at any scale.
RgbImage gradient(int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t *p = image.at(x, y);
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = 128;
    }
  }
  return image;
}

// The reading the image extractor makes for a thumbnail, and the one the
// image analyser makes.
JpegReading thumbnailReading() {
  // The other fields keep JpegReading's defaults, and the tests below depend on them: scales in
  // eighths, rows kept after a stopped decode, CMYK converted and no Exif handed back.
  JpegReading reading;
  reading.minLongSide = 320;
  return reading;
}

JpegReading analysisReading() {
  JpegReading reading;
  reading.minLongSide = 256;
  // Halves leaves full size, 1/2, 1/4 and 1/8, so 3/8 is not available to this reading.
  reading.scales = JpegScales::Halves;
  reading.fastIdct = true;
  reading.convertCmyk = false;
  reading.keepRecoveredRows = false;
  reading.keepExif = true;
  return reading;
}

class JpegDecoder : public ::testing::Test {
 protected:
  // Returns the path even when writing failed: a function with a return value can't use ASSERT, so
  // the failure is recorded and the test goes on.
  std::string jpeg(const std::string &name, int width, int height) {
    std::string path = dir_.file(name);
    EXPECT_TRUE(writeJpegFile(path, gradient(width, height)).has_value()) << name;
    return path;
  }
  // A file that cannot be opened and a decode that is refused both answer nullopt. The default
  // deadline is built anew at each call, so every decode gets its own ten seconds.
  static std::optional<DecodedJpeg> decode(const std::string &path, const JpegReading &reading,
                                           Deadline deadline = Deadline(std::chrono::seconds(10))) {
    std::optional<RegularFile> file = RegularFile::open(path.c_str());
    if (!file) return std::nullopt;
    return decodeJpeg(*file, reading, deadline);
  }

  testing::TempDir dir_;
};

TEST_F(JpegDecoder, DecodesAtTheSmallestAllowedScaleThatKeepsTheLongSide) {
  struct Case {
    int width, height;
    JpegReading reading;
    int expectedWidth, expectedHeight;
  };
  // Scaled sides round up: 750 * 3/8 = 281.25 gives 282, and 2001 / 4 = 500.25 gives 501. An
  // eighth of 2001 would be 251, short of both 256 and 320. The 300 wide picture is above the
  // analyser's 256, but half of it is 150, so it too stays at full size.
  const Case cases[] = {
      {1000, 750, thumbnailReading(), 375, 282},  // 3/8: 2/8 would give 250
      {1000, 750, analysisReading(), 500, 375},   // 1/2: 1/4 would give 250
      {2001, 1333, thumbnailReading(), 501, 334},
      {2001, 1333, analysisReading(), 501, 334},
      {4000, 10, analysisReading(), 500, 2},
      {300, 200, thumbnailReading(), 300, 200},  // below the long side: full size
      {300, 200, analysisReading(), 300, 200},
      {1, 1, thumbnailReading(), 1, 1},
  };
  for (const Case &c : cases) {
    std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ".jpg";
    SCOPED_TRACE(name + (c.reading.scales == JpegScales::Halves ? " halves" : " eighths"));
    std::optional<DecodedJpeg> decoded = decode(jpeg(name, c.width, c.height), c.reading);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->fullSize.width, c.width);
    EXPECT_EQ(decoded->fullSize.height, c.height);
    EXPECT_EQ(decoded->pixels.width, c.expectedWidth);
    EXPECT_EQ(decoded->pixels.height, c.expectedHeight);
    // The rows are packed at three bytes a pixel without padding. This has to hold before the last
    // column is read below.
    ASSERT_EQ(decoded->pixels.pixels.size(), static_cast<std::size_t>(c.expectedWidth) * c.expectedHeight * 3);
    // The gradient survives: red grows to the right.
    if (c.expectedWidth > 8) {
      // The margin of 64 is far above compression loss and far below the real span of about 250.
      // The sum is an int, so it cannot wrap at 255. The 1x1 case is left out because its first
      // and last pixel are the same.
      EXPECT_LT(decoded->pixels.at(0, 0)[0] + 64, decoded->pixels.at(c.expectedWidth - 1, 0)[0]);
    }
  }
}

TEST_F(JpegDecoder, ReadsTheHeaderAloneWhenNoPixelsAreWantedOrTooManyAreDeclared) {
  std::string path = jpeg("header.jpg", 640, 480);
  JpegReading headerOnly = thumbnailReading();
  // A long side of 0 asks for no pixels at all.
  headerOnly.minLongSide = 0;
  JpegReading bounded = thumbnailReading();
  // One less than the 307200 pixels the header declares, so the picture is just too large.
  bounded.maxPixels = 640 * 480 - 1;
  for (const JpegReading &reading : {headerOnly, bounded}) {
    std::optional<DecodedJpeg> decoded = decode(path, reading);
    // Leaving the pixels out is no failure: the answer is there, with the full size and an empty
    // image.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->fullSize.width, 640);
    EXPECT_EQ(decoded->fullSize.height, 480);
    EXPECT_TRUE(decoded->pixels.empty());
  }
  // The limit is inclusive: exactly as many pixels as declared are still decoded.
  bounded.maxPixels = int64_t{640} * 480;
  EXPECT_FALSE(decode(path, bounded)->pixels.empty());
}

TEST_F(JpegDecoder, APassedDeadlineKeepsTheRowsSoFarOrAnswersNothing) {
  std::string path = jpeg("late.jpg", 800, 600);
  // A negative duration puts the deadline in the past before the decode begins.
  Deadline passed(std::chrono::seconds(-1));
  std::optional<DecodedJpeg> recovered = decode(path, thumbnailReading(), passed);
  ASSERT_TRUE(recovered);
  // The scale is chosen although no time is left: 3/8 of 800 is 300, below 320, so 4/8 gives 400.
  // Rows that were never decoded stay zero.
  EXPECT_EQ(recovered->pixels.width, 400);
  EXPECT_TRUE(std::all_of(recovered->pixels.pixels.begin(), recovered->pixels.pixels.end(), [](uint8_t v) {
    return v == 0;
  })) << "no row was decoded before the deadline";
  // With keepRecoveredRows off, the same stop answers nullopt instead of a partly filled image.
  EXPECT_FALSE(decode(path, analysisReading(), passed));
}

TEST_F(JpegDecoder, AnythingButAJpegHeaderAnswersNothing) {
  std::string whole = jpeg("whole.jpg", 64, 64);
  std::string text = dir_.file("text.jpg");
  testing::writeText(text, "not a picture at all");
  std::string cut = dir_.file("cut.jpg");
  // The first 40 bytes start like a JPEG but end before its header is complete, so a check of the
  // opening marker alone would not be enough.
  testing::writeText(cut, testing::readText(whole).substr(0, 40));
  std::string empty = dir_.file("empty.jpg");
  testing::writeText(empty, "");
  for (const std::string &path : {text, cut, empty}) {
    EXPECT_FALSE(decode(path, thumbnailReading())) << path;
    EXPECT_FALSE(decode(path, analysisReading())) << path;
  }
}

// An APP1 segment: marker, big-endian length (itself included), payload.
std::string app1(const std::string &payload) {
  // The length counts its own two bytes but not the marker: an Exif payload of 6 + 26 bytes gives
  // 34, written as 0x00 0x22. Two bytes hold at most 65535, so a payload may have up to 65533.
  std::size_t length = payload.size() + 2;
  return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + payload;
}

TEST_F(JpegDecoder, HandsBackTheFirstExifBlockWhenAsked) {
  // A little-endian TIFF header and one IFD entry: Orientation (0x0112),
  // SHORT, 1 value, 6.
  const std::string tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
  // A big-endian header with an empty directory, unlike the first block in every way that matters
  // here, so handing back the wrong one shows. The explicit lengths keep the zero bytes inside
  // these strings.
  const std::string other("MM\0*\0\0\0\x08\0\0", 10);
  std::string plain = testing::readText(jpeg("plain.jpg", 64, 48));
  std::string tagged = dir_.file("tagged.jpg");
  // After SOI: an XMP segment first, then two Exif blocks; the first counts.
  testing::writeText(tagged, plain.substr(0, 2) + app1(std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33)) +
                                 app1(std::string("Exif\0\0", 6) + tiff) + app1(std::string("Exif\0\0", 6) + other) +
                                 plain.substr(2));
  std::optional<DecodedJpeg> decoded = decode(tagged, analysisReading());
  ASSERT_TRUE(decoded);
  // The block comes back from the TIFF header on, without the six bytes of "Exif" and two zeros
  // that introduce it in the segment.
  EXPECT_EQ(std::string(decoded->exif.begin(), decoded->exif.end()), tiff);
  EXPECT_EQ(decoded->pixels.width, 64);
  EXPECT_TRUE(decode(tagged, thumbnailReading())->exif.empty()) << "not asked for";
  EXPECT_TRUE(decode(dir_.file("plain.jpg"), analysisReading())->exif.empty());
}

TEST_F(JpegDecoder, ConvertsCmykOnlyWhenAsked) {
  std::string path = dir_.file("cmyk.jpg");
  // The shell also answers non-zero when the command does not exist, which skips the test rather
  // than failing it.
  if (std::system(("convert -size 64x48 xc:red -colorspace CMYK '" + path + "' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "ImageMagick is not installed";
  std::optional<DecodedJpeg> converted = decode(path, thumbnailReading());
  ASSERT_TRUE(converted);
  // The file is smaller than the 320 asked for and is decoded at full size, so (32, 24) lies in
  // its middle. The bounds leave room for loss in colour conversion and compression.
  const uint8_t *p = converted->pixels.at(32, 24);
  EXPECT_GT(p[0], 230);
  EXPECT_LT(p[1], 25);
  EXPECT_LT(p[2], 25);
  EXPECT_FALSE(decode(path, analysisReading())) << "left to FFmpeg";
}

}  // namespace
}  // namespace velquin::sibling
