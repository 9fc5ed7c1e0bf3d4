// Photographs as a photographer asks for them: the camera, the lens, the
// exposure, the place, in the words they are written in, on the corpus's
// photos whose EXIF is known.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "photo_values.h"
#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;
using tool::formatAperture;
using tool::formatExposure;
using tool::formatFocal;
using tool::formatLatitude;
using tool::formatLongitude;

// Imports a directory of photographs with the tool, then queries that one library and compares
// file names or printed values with what is known of the photos. SetUpTestSuite does the import
// before the first PhotoLibrary test and leaves its outcome in two static members, from which
// SetUp decides whether a test skips, fails or runs. The tests only read the shared library, so
// their order does not matter. The last test needs no library and calls the formatters directly.
std::string corpusImages() { return std::string(VELQUIN_CORPUS_DIR) + "/image"; }

// The corpus's photos, imported in place once for the whole suite.
class PhotoLibrary : public ::testing::Test {
 protected:
  // With no corpus directory home_ stays null, which SetUp turns into a skip.
  static void SetUpTestSuite() {
    if (!fs::is_directory(corpusImages())) return;
    home_ = new ToolHome;
    ToolRun run = home_->run({"import", "--no-wait", corpusImages()});
    // Output without an imported count is taken as 0 and so as a failed import. The limit is a
    // floor, not an exact number, so adding photos to the corpus does not break it.
    imported_ = run.count("imported").value_or(0) > 20;
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override {
    // This check has to come before the one on imported_, which is also false when there is no
    // corpus and would turn the skip into a failure.
    if (home_ == nullptr) GTEST_SKIP() << "no corpus at " << corpusImages();
    ASSERT_TRUE(imported_) << "the corpus's photos were not imported";
  }
  // Asks ls for the bare name of each item, one per line, and collects the lines in a set, so
  // neither print order nor a name printed twice affects the comparison. A non-zero exit is
  // recorded as a failure, but the names printed so far are still returned.
  std::set<std::string> names(const std::vector<std::string> &query) const {
    std::vector<std::string> arguments{"ls", "-f", "$name"};
    arguments.insert(arguments.end(), query.begin(), query.end());
    ToolRun run = home_->run(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> found;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) found.insert(line);
    return found;
  }
  static ToolHome *home_;
  static bool imported_;
};
ToolHome *PhotoLibrary::home_ = nullptr;
bool PhotoLibrary::imported_ = false;

TEST_F(PhotoLibrary, QueriesTakeThePhotographersWords) {
  struct Case {
    std::vector<std::string> query;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {{"exposure:1/60"}, {"exiv2-canon-eos-20d.jpg", "exiv2-fujifilm-finepix-s2pro.jpg", "pillow-frame_size.mpo"}},
      {{"exposure:1/60 s"}, {"exiv2-canon-eos-20d.jpg", "exiv2-fujifilm-finepix-s2pro.jpg", "pillow-frame_size.mpo"}},
      {{"exposure:4s"}, {"exiftool-Canon.jpg"}},
      {{"aperture:f/2.8"}, {"exiftool-GoPro.jpg", "exiv2-sony-dsc-w7.jpg"}},
      {{"focal:50mm"}, {"exiv2-nikon-d70.jpg"}},
      {{"focal:300..", "kind:image"}, {"exiv2-bug884b.jpg"}},
      {{"iso:6400.."}, {"exiv2-bug1114.jpg", "pillow-empty_gps_ifd.jpg"}},
      {{"camera:e950"}, {"exiv2-nikon-e950.jpg"}},
      {{"camera:pixel", "lens:back camera"}, {"exiftool-Google.jpg"}},
      {{"lens:iphone"}, {"exiftool-Apple.jpg", "exiv2-IMG_1361.dng", "pillow-frame_size.mpo"}},  // a RAW file too
      {{"taken:2004-03"}, {"exiv2-nikon-d70.jpg", "exiv2-sigma-d10.jpg"}},
      {{"taken:2023..", "kind:image"}, {"exiftool-Google.jpg", "pillow-frame_size.mpo"}},
      // Sheffield: the iPhone's photo is 1.5 km from the centre.
      {{"near:53.38,-1.47,5"}, {"exiftool-Apple.jpg"}},
      {{"near:53.38N,1.47W,5km"}, {"exiftool-Apple.jpg"}},
      {{"near:53.38,-1.47,0.1"}, {}},
      {{"exposure:1/250..1/200", "aperture:7..8"}, {"exiftool-Sony.jpg"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query.front());
    EXPECT_EQ(names(c.query), c.expected);
  }
}

TEST_F(PhotoLibrary, ValuesAreShownAsPhotographersWriteThem) {
  std::string photo = corpusImages() + "/exiv2-canon-eos-20d.jpg";
  ToolRun formatted = home_->run({"ls", "-f", "$camera, $exposure, $aperture, $focal, ISO $iso", "name:canon-eos-20d"});
  EXPECT_EQ(formatted.out, "Canon EOS 20D, 1/60 s, f/5.6, 95 mm, ISO 100\n") << formatted.err;
  ToolRun shown = home_->run({"show", photo});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  for (const char *value : {"1/60 s", "f/5.6"}) EXPECT_NE(shown.out.find(value), std::string::npos) << shown.out;
  // 1/60 is 0.01666..., so finding these digits would mean that show printed the stored number
  // somewhere instead of the fraction.
  EXPECT_EQ(shown.out.find("0.01666"), std::string::npos) << shown.out;
  ToolRun place = home_->run({"show", corpusImages() + "/exiftool-Apple.jpg"});
  // The sign becomes a letter: the positive latitude reads N and the negative longitude W, with no
  // minus sign left.
  EXPECT_NE(place.out.find("53.3828\u00b0 N"), std::string::npos) << place.out;
  EXPECT_NE(place.out.find("1.4567\u00b0 W"), std::string::npos) << place.out;
  // JSON keeps the numbers.
  ToolRun json = home_->run({"ls", "--json", "name:canon-eos-20d"});
  nlohmann::json item = nlohmann::json::parse(json.out)[0];
  // A tolerance is needed because 1/60 has no exact binary form, while the focal length of 95 can
  // be compared exactly.
  EXPECT_NEAR(item["exposure"].get<double>(), 1.0 / 60, 1e-9);
  EXPECT_EQ(item["focal"], 95.0);
  EXPECT_EQ(item["camera"], "Canon EOS 20D");
}

TEST_F(PhotoLibrary, MalformedPhotoTermsAreRefused) {
  // The near terms fail for different reasons: the first has no distance, 95 is beyond the 90
  // degrees a latitude can reach, and 1N puts a latitude's letter on the longitude. 35cm has a
  // number but the wrong unit.
  const std::pair<const char *, const char *> cases[] = {
      {"exposure:fast", "an exposure time such as 1/60"},
      {"aperture:wide", "an f-number"},
      {"focal:35cm", "a focal length"},
      {"near:53.38,-1.47", "near needs LATITUDE,LONGITUDE,KILOMETRES"},
      {"near:95,0,1", "near needs"},
      {"near:53N,1N,5", "near needs"},
      {"latitude:north", "a latitude"},
  };
  for (auto [term, message] : cases) {
    SCOPED_TRACE(term);
    ToolRun run = home_->run({"ls", term});
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
}

// An exposure whose reciprocal is whole becomes a fraction: 1 / 0.008 is 125. For 0.6 the
// reciprocal is about 1.67, so the decimal stays. A focal length of 3.99 is rounded to 4 mm, and a
// longitude of exactly 0 counts as east.
TEST(PhotoValues, FormatAsPhotographersWrite) {
  EXPECT_EQ(formatExposure(1.0 / 60), "1/60 s");
  EXPECT_EQ(formatExposure(0.008), "1/125 s");
  EXPECT_EQ(formatExposure(0.6), "0.6 s");
  EXPECT_EQ(formatExposure(4), "4 s");
  EXPECT_EQ(formatAperture(2.8), "f/2.8");
  EXPECT_EQ(formatAperture(11), "f/11");
  EXPECT_EQ(formatFocal(35), "35 mm");
  EXPECT_EQ(formatFocal(3.99), "4 mm");
  EXPECT_EQ(formatLatitude(51.5), "51.5\u00b0 N");
  EXPECT_EQ(formatLatitude(-33.8688), "33.8688\u00b0 S");
  EXPECT_EQ(formatLongitude(-0.1278), "0.1278\u00b0 W");
  EXPECT_EQ(formatLongitude(0), "0\u00b0 E");
}

}  // namespace
}  // namespace velquin::testing
