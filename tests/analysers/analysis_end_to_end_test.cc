// The analysers behind the framework: imported files reach them on the
// workers' threads, their answers reach the database through the writer,
// and the host hears of each through events 1, 2 and 4. The chapter
// sidecar then comes back through the video extractor as rows.
#include <gtest/gtest.h>

#include <string>

#include "analyser_media.h"
#include "image_analyser/image_values.h"
#include "mood_analyser/mood_classes.h"
#include "support/test_library.h"
#include "velquin.h"

namespace velquin::testing {
namespace {

bool eventFor(int32_t code, const std::string &path) {
  for (const EventRecorder::Event &event : EventRecorder::events()) {
    if (event.code == code && event.path == path) return true;
  }
  return false;
}

ResultCode importPaths(int32_t command, std::initializer_list<std::string> paths) {
  ArgVector args(paths);
  return VelquinAPI(command, args.get());
}

TEST(AnalysisEndToEnd, ImportedFilesAreAnalysedStoredAndAnnounced) {
  TestLibrary library;
  std::string song = library.file("music/drums.mp3");
  std::string clip = library.file("videos/three scenes.mp4");
  std::string photo = library.file("photos/left.jpg");
  ASSERT_TRUE(makeMedia("mkdir -p '" + library.file("music") + "' '" + library.file("videos") + "' '" +
                        library.file("photos") + "'"));
  ASSERT_TRUE(makeMedia("sox -n -r 44100 -t wav - synth 0.04 whitenoise vol 0.9 pad 0 0.085 repeat 159 | "
                        "ffmpeg -y -i - -c:a libmp3lame '" + song + "'"));
  // Noise keeps the file above the import's size threshold for videos.
  ASSERT_TRUE(makeMedia(
      "ffmpeg -y -f lavfi -i color=c=red:s=320x180:r=25:d=3.4 -f lavfi -i color=c=green:s=320x180:r=25:d=2.8 "
      "-f lavfi -i color=c=blue:s=320x180:r=25:d=4 -filter_complex 'concat=n=3:v=1:a=0,noise=alls=8:allf=t' "
      "-c:v libx264 -pix_fmt yuv420p '" + clip + "'"));
  ASSERT_TRUE(makeMedia("convert -size 600x400 xc:red -fill white -draw 'circle 100,200 100,260' '" + photo + "'"));

  ASSERT_EQ(library.init(), 0);
  EXPECT_EQ(importPaths(0, {song}), 0);
  EXPECT_EQ(importPaths(0, {clip}), 0);
  EXPECT_EQ(importPaths(0, {photo}), 0);

  // Event 2 comes from the video worker once the sidecar is written.
  EXPECT_TRUE(waitUntil([&] { return eventFor(2, clip); }, std::chrono::seconds(60)));
  EXPECT_TRUE(pathExists(clip + ".mta"));
  VelquinAPI(6, nullptr);
  EXPECT_TRUE(waitUntil([&] { return eventFor(1, song) && eventFor(4, photo); }, std::chrono::seconds(60)));
  EXPECT_EQ(library.queryValue("SELECT mood FROM Audios"), std::to_string(kMoodEnergetic));
  EXPECT_EQ(library.queryValue("SELECT color FROM Images"), std::to_string(kColourRed));
  EXPECT_EQ(library.queryValue("SELECT composition FROM Images"), std::to_string(kCompositionLeftThird));

  // Imported again with its sidecar, the video gets the analyser's chapters
  // and highlights as rows.
  ArgVector video{clip};
  ASSERT_EQ(VelquinAPI(4, video.get()), 0);
  EXPECT_EQ(importPaths(0, {clip, clip + ".mta"}), 0);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Chapters"), 3);
  EXPECT_GE(library.queryCount("SELECT count(*) FROM Summaries"), 1);
  const int64_t cuts[] = {0, 3400, 6200};
  for (int i = 0; i < 3; ++i) {
    int64_t start = library.queryCount("SELECT startPoint FROM Chapters WHERE name = 'Chapter " +
                                       std::to_string(i + 1) + "'");
    EXPECT_NEAR(static_cast<double>(start), cuts[i], 500.0) << i;
  }
  EXPECT_EQ(VelquinTerminate(), 0);
}

}  // namespace
}  // namespace velquin::testing
