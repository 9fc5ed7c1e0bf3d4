// Colour, composition, brightness and sharpness of generated pictures with
// known answers, through both decoders and every EXIF orientation that
// moves the subject sideways.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "analyser_media.h"
#include "image_analyser/image_values.h"
#include "support/test_library.h"

namespace velquin::testing {
namespace {

// One call's answer. `values` follows the order of the extractor's out arguments: brightness,
// sharpness, colour class, composition.
struct Values {
  int32_t result = -1;
  std::array<int32_t, 4> values{};
};

class ImageAnalyser : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can call `extract_`
  // without checking it.
  void SetUp() override {
    extract_ = analyserEntry<ImageExtractor>("image_analyser", "QelImageExtractor");
    ASSERT_NE(extract_, nullptr);
  }
  // The values start at zero and a failed call leaves them there. Since 0 is also a real
  // brightness, a test has to look at `result` as well.
  Values analyse(const std::string &path) {
    Values out;
    out.result = extract_(path.c_str(), &out.values[0], &out.values[1], &out.values[2], &out.values[3]);
    return out;
  }
  // An image made by ImageMagick from `drawing`, in the temporary directory.
  std::string picture(const std::string &name, const std::string &drawing) {
    // The extension of `name` picks the format that ImageMagick writes. `drawing` goes to the
    // shell unquoted, so callers quote their own -draw arguments. A failed command is recorded but
    // does not stop the test, because a fatal assertion cannot be used in a function that returns
    // a value.
    std::string path = dir_.file(name);
    EXPECT_TRUE(makeMedia("convert " + drawing + " '" + path + "'")) << name;
    return path;
  }

  // GoogleTest builds a new fixture for each test, so two tests can both make a left.jpg without
  // meeting.
  TempDir dir_;
  ImageExtractor extract_ = nullptr;
};

TEST_F(ImageAnalyser, PlainColoursGiveTheirColourClass) {
  // Lime and green are both here because one class has to cover greens of different brightness.
  const std::pair<const char *, int32_t> colours[] = {
      {"red", kColourRed},     {"lime", kColourGreen},   {"green", kColourGreen}, {"blue", kColourBlue},
      {"yellow", kColourYellow}, {"white", kColourWhite}, {"black", kColourBlack}, {"gray", kColourGrey},
  };
  for (const auto &[colour, expected] : colours) {
    // PNG keeps the exact colour while JPEG converts and rounds it, and the class must be the same
    // either way.
    for (const char *format : {"png", "jpg"}) {
      std::string name = std::string(colour) + "." + format;
      Values v = analyse(picture(name, std::string("-size 320x240 xc:") + colour));
      ASSERT_EQ(v.result, kImageAnalysed) << name;
      EXPECT_EQ(v.values[2], expected) << name;
      EXPECT_EQ(v.values[3], kCompositionUniform) << name;
    }
  }
}

TEST_F(ImageAnalyser, TheSubjectsPlaceGivesTheComposition) {
  const std::string dark = "-size 600x400 xc:black -fill white ";
  // The second point of a circle lies on its rim, so 100,200 100,260 has a radius of 60 and spans
  // x = 40 to 160, inside the left third (0 to 200) of 600. The pair at 120 and 480 mirrors around
  // the middle, 300. The large picture keeps the first one's proportion: 500 of 3000 is a sixth,
  // like 100 of 600.
  const std::pair<std::string, int32_t> cases[] = {
      {picture("left.jpg", dark + "-draw 'circle 100,200 100,260'"), kCompositionLeftThird},
      {picture("centre.jpg", dark + "-draw 'circle 300,200 300,260'"), kCompositionCentred},
      {picture("right.jpg", dark + "-draw 'circle 500,200 500,260'"), kCompositionRightThird},
      {picture("right.png", dark + "-draw 'circle 500,200 500,260'"), kCompositionRightThird},
      {picture("pair.png", dark + "-draw 'circle 120,200 120,260' -draw 'circle 480,200 480,260'"),
       kCompositionSymmetric},
      {picture("horizon.jpg", "-size 600x400 xc:skyblue -fill darkgreen -draw 'rectangle 0,220 600,400'"),
       kCompositionHorizon},
      // Decoded at a quarter of its size.
      {picture("large.jpg", "-size 3000x2000 xc:black -fill white -draw 'circle 500,1000 500,1300'"),
       kCompositionLeftThird},
  };
  for (const auto &[path, expected] : cases) {
    Values v = analyse(path);
    ASSERT_EQ(v.result, kImageAnalysed) << path;
    EXPECT_EQ(v.values[3], expected) << path;
  }
}

TEST_F(ImageAnalyser, TheExifOrientationDecidesLeftAndRight) {
  // Stored with the subject on the left, and with it at the top.
  const std::string dark = "-size 600x400 xc:black -fill white ";
  std::string left = picture("left.jpg", dark + "-draw 'circle 100,200 100,260'");
  std::string top = picture("top.jpg", dark + "-draw 'circle 300,70 300,120'");
  struct Case {
    std::string stored;
    int orientation;
    int32_t expected;
  };
  // Orientations 1 to 4 keep the axes, so the left subject shows their effect; 2 and 3 move it to
  // the right. From 5 to 8 width and height change places and the stored top becomes a side. With
  // 6, a quarter turn clockwise, the centre 300,70 lands at x = 400 - 70 = 330 of 400, in the
  // right third; with 8 it lands at x = 70, in the left.
  const Case cases[] = {
      {left, 1, kCompositionLeftThird}, {left, 2, kCompositionRightThird}, {left, 3, kCompositionRightThird},
      {left, 4, kCompositionLeftThird}, {top, 6, kCompositionRightThird},  {top, 8, kCompositionLeftThird},
      {top, 5, kCompositionLeftThird},  {top, 7, kCompositionRightThird},
  };
  for (const Case &c : cases) {
    std::string tagged = dir_.file("o" + std::to_string(c.orientation) + ".jpg");
    // The tag goes on a copy, since each stored picture serves several cases. The -n option makes
    // exiftool take the orientation as a number, and -overwrite_original keeps it from leaving a
    // backup beside the copy.
    ASSERT_TRUE(makeMedia("cp '" + c.stored + "' '" + tagged + "' && exiftool -q -overwrite_original -n -Orientation=" +
                          std::to_string(c.orientation) + " '" + tagged + "'"));
    Values v = analyse(tagged);
    ASSERT_EQ(v.result, kImageAnalysed) << c.orientation;
    EXPECT_EQ(v.values[3], c.expected) << "orientation " << c.orientation;
  }
}

TEST_F(ImageAnalyser, BrightnessAndSharpnessSpanTheirRange) {
  Values white = analyse(picture("white.png", "-size 200x200 xc:white"));
  Values black = analyse(picture("black.png", "-size 200x200 xc:black"));
  // The checkerboard has equal areas of lighter and darker squares, which puts its mean near 50
  // while its edges give sharpness something to measure.
  Values sharp = analyse(picture("sharp.png", "-size 400x300 pattern:checkerboard"));
  Values soft = analyse(picture("soft.png", "-size 400x300 pattern:checkerboard -blur 0x4"));
  EXPECT_EQ(white.values[0], 100);
  EXPECT_EQ(black.values[0], 0);
  // A flat picture has no edges, so even the brightest one scores no sharpness.
  EXPECT_EQ(white.values[1], 0);
  EXPECT_NEAR(sharp.values[0], 50, 5);
  // Both pictures have the same squares and differ only in the blur, so the test asks for a clear
  // gap of more than 30 and not for exact scores.
  EXPECT_GT(sharp.values[1], soft.values[1] + 30);
  for (const Values &v : {white, black, sharp, soft}) {
    EXPECT_EQ(v.result, kImageAnalysed);
    for (int32_t value : {v.values[0], v.values[1]}) {
      EXPECT_GE(value, 0);
      EXPECT_LE(value, 100);
    }
  }
}

// The bytes decide the decoder, and FFmpeg reads a file only through the
// demuxer of the picture format they name: a movie container or another
// picture format under a picture's name never reaches the rest of FFmpeg.
// TIFF and WebP (a level-2 host's formats) go to libtiff and libwebp.
TEST_F(ImageAnalyser, OnlyThePictureFormatsTheBytesNameAreDecoded) {
  // A red picture written by ImageMagick in `format` under the name `name`.
  auto red = [&](const std::string &format, const std::string &name, const std::string &options = "") {
    // The "format:" prefix in the command below overrides the extension, which is how the name and
    // the bytes come to disagree: bmp-named.png really holds a BMP.
    std::string path = dir_.file(name);
    EXPECT_TRUE(makeMedia("convert -size 64x48 xc:red " + options + " " + format + ":'" + path + "'")) << name;
    return path;
  };
  // A wrong name does no harm when the bytes are of an accepted format, as with the BMP, TIFF and
  // WebP files. The PPM is a valid picture too, but its format is not among those accepted.
  const std::pair<std::string, int32_t> cases[] = {
      {red("gif", "red.gif"), kImageAnalysed},
      {red("bmp", "red.bmp"), kImageAnalysed},
      {red("jpg", "cmyk.jpg", "-colorspace CMYK"), kImageAnalysed},
      {red("bmp", "bmp-named.png"), kImageAnalysed},
      {red("ppm", "ppm.png"), kImageNotDecodable},
      {red("tiff", "tiff.jpg"), kImageAnalysed},
      {red("webp", "webp.gif"), kImageAnalysed},
  };
  for (const auto &[path, expected] : cases) EXPECT_EQ(analyse(path).result, expected) << path;
}

TEST_F(ImageAnalyser, TheExtendedFormatsAreMeasuredToo) {
  // An RGB source (libheif's AV1 encoder refuses a palette PNG).
  std::string png = dir_.file("red.png");
  ASSERT_TRUE(makeMedia("ffmpeg -v error -f lavfi -i color=red:s=320x240 -frames:v 1 -pix_fmt rgb24 '" + png + "'"));
  // Each command stops just before its output path, which the loop appends in quotes. The -A
  // option makes heif-enc encode as AV1, which gives the AVIF file.
  const std::pair<const char *, std::string> made[] = {
      {"red.heic", "heif-enc -q 90 '" + png + "' -o "},     {"red.avif", "heif-enc -A '" + png + "' -o "},
      {"red.webp", "cwebp -quiet '" + png + "' -o "},       {"red.tif", "convert '" + png + "' "},
      {"red.psd", "convert '" + png + "' -compress none "}, {"red.jp2", "convert '" + png + "' "},
  };
  for (const auto &[name, command] : made) {
    std::string path = dir_.file(name);
    std::string line = command;
    line += "'" + path + "' >/dev/null";
    ASSERT_TRUE(makeMedia(line)) << name;
    Values v = analyse(path);
    ASSERT_EQ(v.result, kImageAnalysed) << name;
    // Several of these encoders are lossy, so the check is on the class and not on an exact
    // colour.
    EXPECT_EQ(v.values[2], kColourRed) << name;
    EXPECT_EQ(v.values[3], kCompositionUniform) << name;
  }
}

TEST_F(ImageAnalyser, FailuresLeaveTheValuesAlone) {
  std::string text = dir_.file("notes.jpg");
  // FF D8 FF is how a JPEG starts, so this file is taken for one and fails only in decoding, while
  // plain.png below has no picture signature at all. The space after the last \xFF matters: a hex
  // digit there would be read as part of the escape.
  writeText(text, "\xFF\xD8\xFF but not a picture " + std::string(3000, 'x'));
  std::string plain = dir_.file("plain.png");
  writeText(plain, std::string(3000, 'x'));
  const std::pair<std::string, int32_t> cases[] = {
      {text, kImageNotDecodable},
      {plain, kImageNotDecodable},
      {dir_.file("absent.png"), kImageUnreadable},
      {"", kImageNoArgument},
  };
  for (const auto &[path, expected] : cases) {
    // Set afresh for each case to a number other than zero, so that a failure that clears the
    // outputs is caught as well as one that fills them.
    std::array<int32_t, 4> values = {7, 7, 7, 7};
    EXPECT_EQ(extract_(path.c_str(), &values[0], &values[1], &values[2], &values[3]), expected) << path;
    EXPECT_EQ(values, (std::array<int32_t, 4>{7, 7, 7, 7})) << path;
  }
  int32_t a = 0, b = 0, c = 0;
  // A real picture, so that the null slot in the last call is the only reason to refuse it.
  std::string red = picture("red.png", "-size 10x10 xc:red");
  EXPECT_EQ(extract_(nullptr, &a, &b, &c, &c), kImageNoArgument);
  EXPECT_EQ(extract_(red.c_str(), &a, &b, &c, nullptr), kImageNoArgument);
}

}  // namespace
}  // namespace velquin::testing
