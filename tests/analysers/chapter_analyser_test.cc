// Automatic chapters: cuts of generated videos are found where they were
// made, a shot without cuts stays one chapter, and nothing but a readable
// video produces a sidecar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "analyser_media.h"
#include "chapter_analyser/chapter_analysis.h"
#include "sibling_support/chapter_sidecar.h"
#include "support/test_library.h"

namespace velquin::testing {
namespace {

using sibling::ChapterSidecar;
using sibling::readChapterSidecar;

// Looks up the analyser's entry point before each test and drives it with small videos generated
// by ffmpeg, whose cut times are therefore known. A test makes its media in the fixture's
// temporary directory, calls analyse() on the path, and reads the result back from the file named
// after the video plus ".mta". Times are compared in milliseconds with a tolerance, while counts,
// names and result codes must match exactly. The last test needs no video and looks up its own
// entry point without the fixture.
class ChapterAnalyser : public ::testing::Test {
 protected:
  void SetUp() override {
    extract_ = analyserEntry<ChapterExtractor>("chapter_analyser", "QelAutoChapterExtractor");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so analyse() is never reached
    // with a null function pointer.
    ASSERT_NE(extract_, nullptr);
  }
  // The temporary UTF-16 string lives until the end of the full expression, so the pointer stays
  // valid for the whole call but must not be kept afterwards.
  int32_t analyse(const std::string &path) { return extract_(utf16(path).c_str()); }

  TempDir dir_;
  ChapterExtractor extract_ = nullptr;
};

// Red 3.4 s, green 2.8 s, blue 4 s. Key frames every 2 s with scene-cut
// placement off, so the cuts at 3.4 s and 6.2 s fall between key frames
// and must be found frame by frame.
std::string threeScenes(const std::string &out, const std::string &codecOptions) {
  // codecOptions goes in unquoted so that the shell splits it into arguments; the output path is
  // in single quotes, so it may hold spaces but no single quote.
  return "ffmpeg -y -f lavfi -i color=c=red:s=320x180:r=25:d=3.4 -f lavfi -i color=c=green:s=320x180:r=25:d=2.8 "
         "-f lavfi -i color=c=blue:s=320x180:r=25:d=4 -filter_complex concat=n=3:v=1:a=0 " +
         codecOptions + " '" + out + "'";
}

TEST_F(ChapterAnalyser, CutsOfThreeScenesBecomeThreeChapters) {
  // At 25 frames a second, -g 50 puts key frames at 0, 2, 4 and 6 s, while the cuts fall on frames
  // 85 and 155. In the MJPEG file every picture is a key frame, which covers the opposite case.
  const std::pair<const char *, const char *> encodings[] = {
      {"h264.mp4", "-c:v libx264 -g 50 -keyint_min 50 -x264-params scenecut=0 -pix_fmt yuv420p"},
      {"mpeg4.avi", "-c:v mpeg4 -g 50 -sc_threshold 1000000000 -bf 2"},
      {"mjpeg.mkv", "-c:v mjpeg -pix_fmt yuvj422p"},
  };
  for (const auto &[name, options] : encodings) {
    SCOPED_TRACE(name);
    std::string video = dir_.file(name);
    ASSERT_TRUE(makeMedia(threeScenes(video, options)));
    ASSERT_EQ(analyse(video), 0);
    std::optional<ChapterSidecar> sidecar = readChapterSidecar(video + ".mta");
    ASSERT_TRUE(sidecar.has_value());
    // Fatal, because the loop below indexes three chapters.
    ASSERT_EQ(sidecar->chapters.size(), 3u);
    const int64_t cuts[] = {0, 3400, 6200};
    for (std::size_t i = 0; i < 3; ++i) {
      // 500 ms is about twelve frames of 40 ms: the second cut may be reported anywhere from 5700
      // to 6700.
      EXPECT_NEAR(static_cast<double>(sidecar->chapters[i].startMs), cuts[i], 500.0) << i;
      EXPECT_EQ(sidecar->chapters[i].name, "Chapter " + std::to_string(i + 1));
      if (i > 0) {
        // Exact on purpose: a cut may be placed slightly off, but each chapter must end where the
        // next begins, without gap or overlap.
        EXPECT_EQ(sidecar->chapters[i - 1].startMs + sidecar->chapters[i - 1].durationMs,
                  sidecar->chapters[i].startMs);
      }
    }
    // The last chapter runs to the end of the video: 3.4 + 2.8 + 4 = 10.2 s.
    EXPECT_NEAR(static_cast<double>(sidecar->chapters[2].startMs + sidecar->chapters[2].durationMs), 10200.0, 200.0);
    ASSERT_FALSE(sidecar->summaries.empty());
    EXPECT_LE(sidecar->summaries.size(), 3u);
    for (const sibling::SidecarSegment &summary : sidecar->summaries) {
      EXPECT_GE(summary.startMs, 0);
      EXPECT_GT(summary.durationMs, 0);
      EXPECT_LE(summary.startMs + summary.durationMs, 10200 + 200);
    }
  }
}

TEST_F(ChapterAnalyser, AShotWithoutCutsIsOneChapter) {
  const std::pair<const char *, const char *> shots[] = {
      {"still.mp4", "-f lavfi -i smptebars=s=320x180:r=25:d=8 -c:v libx264 -pix_fmt yuv420p"},
      // Moving parts, but one scene throughout.
      {"moving.mp4", "-f lavfi -i testsrc2=s=320x180:r=25:d=8 -c:v libx264 -pix_fmt yuv420p"},
  };
  for (const auto &[name, source] : shots) {
    SCOPED_TRACE(name);
    std::string video = dir_.file(name);
    ASSERT_TRUE(makeMedia(std::string("ffmpeg -y ") + source + " '" + video + "'"));
    ASSERT_EQ(analyse(video), 0);
    std::optional<ChapterSidecar> sidecar = readChapterSidecar(video + ".mta");
    ASSERT_TRUE(sidecar.has_value());
    ASSERT_EQ(sidecar->chapters.size(), 1u);
    EXPECT_EQ(sidecar->chapters[0].startMs, 0);
    EXPECT_NEAR(static_cast<double>(sidecar->chapters[0].durationMs), 8000.0, 200.0);
    // A single chapter still gets a highlight, and just one.
    EXPECT_EQ(sidecar->summaries.size(), 1u);
  }
}

TEST_F(ChapterAnalyser, CutsCloserThanTheMinimumMergeIntoOneChapter) {
  // Flashes of 0.4 s inside a 6 s shot: each is a real change of picture,
  // none long enough to be a chapter of its own.
  std::string video = dir_.file("flashes.mp4");
  // The pieces change at 3.0, 3.4, 3.8 and 4.2 s, and the video ends at 7.2 s.
  ASSERT_TRUE(makeMedia(
      "ffmpeg -y -f lavfi -i color=c=gray:s=320x180:r=25:d=3 -f lavfi -i color=c=white:s=320x180:r=25:d=0.4 "
      "-f lavfi -i color=c=gray:s=320x180:r=25:d=0.4 -f lavfi -i color=c=white:s=320x180:r=25:d=0.4 "
      "-f lavfi -i color=c=navy:s=320x180:r=25:d=3 -filter_complex concat=n=5:v=1:a=0 -c:v libx264 "
      "-pix_fmt yuv420p '" + video + "'"));
  ASSERT_EQ(analyse(video), 0);
  std::optional<ChapterSidecar> sidecar = readChapterSidecar(video + ".mta");
  ASSERT_TRUE(sidecar.has_value());
  // Four cuts within 1.2 s leave one boundary. The tolerance below starts at 3700, so keeping the
  // first or second cut instead would fail.
  ASSERT_EQ(sidecar->chapters.size(), 2u);
  // The strongest of the close cuts, white to navy, wins.
  EXPECT_NEAR(static_cast<double>(sidecar->chapters[1].startMs), 4200.0, 500.0);
}

TEST_F(ChapterAnalyser, ANonAsciiPathReachesTheFileAndItsSidecar) {
  // Each of ö, ü and ß takes two bytes in UTF-8 and one UTF-16 unit: for ö, utf16() turns C3 B6
  // into (3 << 6) | 0x36 = 0xF6.
  std::string video = dir_.file("Schöne Grüße.mp4");
  ASSERT_TRUE(makeMedia(threeScenes(video, "-c:v libx264 -pix_fmt yuv420p")));
  ASSERT_EQ(analyse(video), 0);
  // The sidecar is looked for under the UTF-8 name, so the analyser has to arrive at the same
  // bytes from its UTF-16 argument.
  EXPECT_TRUE(readChapterSidecar(video + ".mta").has_value());
}

TEST_F(ChapterAnalyser, WhatIsNotAReadableVideoFailsAndWritesNothing) {
  std::string text = dir_.file("notes.mp4");
  writeText(text, std::string(5000, 'x'));
  std::string audio = dir_.file("tone.wav");
  ASSERT_TRUE(makeMedia("sox -n '" + audio + "' synth 2 sine 440"));
  std::string truncated = dir_.file("truncated.mp4");
  // +faststart moves the index to the front of the file, so the cut to 2000 bytes below keeps only
  // the beginning, where the index lies.
  ASSERT_TRUE(makeMedia(threeScenes(truncated, "-c:v libx264 -pix_fmt yuv420p -movflags +faststart")));
  std::filesystem::resize_file(truncated, 2000);
  // 2 is expected where no media can be opened (plain text, a cut-off file, a missing one, a
  // directory), 3 for the WAV file, which is sound media but has no video stream.
  const std::pair<std::string, int32_t> cases[] = {
      {text, 2}, {audio, 3}, {truncated, 2}, {dir_.file("absent.mp4"), 2}, {dir_.path(), 2},
  };
  for (const auto &[path, expected] : cases) {
    EXPECT_EQ(analyse(path), expected) << path;
    EXPECT_FALSE(pathExists(path + ".mta")) << path;
  }
  // A null path has its own code; it is passed directly because analyse() takes a string.
  EXPECT_EQ(extract_(nullptr), 1);
}

TEST_F(ChapterAnalyser, ADirectoryAtTheSidecarNameIsLeftAloneWithNoFilesBeside) {
  std::string video = dir_.file("clip.mp4");
  ASSERT_TRUE(makeMedia(threeScenes(video, "-c:v libx264 -pix_fmt yuv420p")));
  // A directory where the sidecar would go is nothing the analyser wrote.
  std::filesystem::create_directory(video + ".mta");
  // The video itself is fine, so this code can only come from what occupies the sidecar's name.
  EXPECT_EQ(analyse(video), kChapterForeignSidecar);
  EXPECT_TRUE(std::filesystem::is_directory(video + ".mta"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 2u);  // the video and the directory, no temporary file
}

TEST(ChapterAnalyserTerminate, AnswersZeroAndLeavesTheAnalyserUsable) {
  auto terminate = analyserEntry<decltype(&QelAutoChapterTerminate)>("chapter_analyser", "QelAutoChapterTerminate");
  ASSERT_NE(terminate, nullptr);
  EXPECT_EQ(terminate(), 0);
  // The second call finds the library already terminated and must answer 0 all the same.
  EXPECT_EQ(terminate(), 0);
}

}  // namespace
}  // namespace velquin::testing
