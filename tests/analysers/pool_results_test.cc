// The real analysers on the pools of the extended contract: what one thread
// a kind stores, eight threads a kind store too, file for file. The files
// are made here (tones, noise, pictures, a video with cuts), and the
// corpus's audio and images join them where it is present.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analyser_media.h"
#include "support/test_library.h"
#include "velquin.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// Made once for the whole suite: both runs analyse the very same files.
class PoolMedia {
 public:
  PoolMedia() {
    fs::create_directories(dir_.file("m"));
    const char *waves[] = {"sine", "square", "triangle", "sawtooth"};
    for (int i = 0; i < 12; ++i) {
      std::string song = dir_.file("m/tone" + std::to_string(i) + (i % 2 ? ".flac" : ".mp3"));
      std::string command = "sox -n -r 22050 -c 2 -t wav - synth " + std::to_string(4 + i % 5) + " " + waves[i % 4] +
                            " " + std::to_string(110 * (i + 2)) + " " +
                            (i % 3 == 0 ? "whitenoise vol 0.3" : "vol 0.7") + " | ffmpeg -y -i - '" + song + "'";
      if (makeMedia(command)) paths_.push_back(song);
    }
    const char *colours[] = {"red", "navy", "gold", "white", "green", "gray40"};
    for (int i = 0; i < 6; ++i) {
      std::string photo = dir_.file("m/photo" + std::to_string(i) + ".jpg");
      if (makeMedia("convert -size 640x" + std::to_string(360 + 40 * i) + " xc:" + colours[i] +
                    " -fill black -draw 'circle " + std::to_string(80 + 90 * i) + ",180 " +
                    std::to_string(120 + 90 * i) + ",200' '" + photo + "'"))
        paths_.push_back(photo);
    }
    for (int i = 0; i < 2; ++i) {
      std::string clip = dir_.file("m/clip" + std::to_string(i) + ".mp4");
      if (makeMedia("ffmpeg -y -f lavfi -i color=c=red:s=320x180:r=25:d=" + std::to_string(2 + i) +
                    " -f lavfi -i color=c=blue:s=320x180:r=25:d=3 -filter_complex "
                    "'concat=n=2:v=1:a=0,noise=alls=8:allf=t' -c:v libx264 -pix_fmt yuv420p '" +
                    clip + "'"))
        paths_.push_back(clip);
    }
    if (const char *corpus = std::getenv("VELQUIN_CORPUS_DIR")) {
      for (const char *folder : {"audio", "image"}) {
        fs::path root = fs::path(corpus) / folder;
        if (!fs::is_directory(root)) continue;
        for (const auto &entry : fs::recursive_directory_iterator(root)) {
          if (entry.is_regular_file() && entry.file_size() > 1000) paths_.push_back(entry.path().string());
        }
      }
    }
  }
  const std::vector<std::string> &paths() const { return paths_; }

 private:
  TempDir dir_;
  std::vector<std::string> paths_;
};

const PoolMedia &poolMedia() {
  static const PoolMedia media;
  return media;
}

// Every path's stored mood, colour and composition, and the chapter
// sidecar of every video, after the library analysed them all at level 2
// on `threads` threads a kind.
std::map<std::string, std::string> analyseAll(int threads) {
  TestLibrary library;
  writeText(library.configPath(),
            readText(library.configPath()) + "ANALYSIS_THREADS=" + std::to_string(threads) + "\n");
  EXPECT_EQ(library.initExtended(), 0);
  for (const std::string &path : poolMedia().paths()) {
    std::remove((path + ".mta").c_str());
    ArgVector args{path};
    VelquinAPI(VELQUIN_CMD_IMPORT, args.get());  // a corpus file may be refused; it is left out below
  }
  int32_t values[15] = {};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), values};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_ANALYSIS_PROGRESS, slots), 0);
  EXPECT_EQ(values[5 + 4], threads);  // the mood analyser's pool
  EXPECT_TRUE(waitUntil(
      [] {
        int32_t counts[3] = {-1, -1, -1};
        CommandArguments pending[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), counts};
        VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
        return VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, pending) == 0 && counts[0] + counts[1] + counts[2] == 0;
      },
      std::chrono::seconds(120)));
  std::map<std::string, std::string> stored;
  for (const char *query : {"SELECT e.filePath, ifnull(a.mood, '-') FROM Audios a JOIN AudioExtraInfo e "
                            "ON a.id = e.audio_id",
                            "SELECT e.filePath, ifnull(i.color, '-') || ',' || ifnull(i.composition, '-') "
                            "FROM Images i JOIN ImageExtraInfo e ON i.id = e.image_id"}) {
    ResultTable table = nullptr;
    int32_t rows = 0, columns = 0;
    if (VelquinExeQueryRet(query, &table, &rows, &columns) != 0) continue;
    for (std::ptrdiff_t row = 1; row <= rows; ++row) stored[table[row * columns]] = table[row * columns + 1];
    sqlite3_free_table(table);
  }
  for (const std::string &path : poolMedia().paths()) {
    if (path.ends_with(".mp4")) stored[path + ".mta"] = pathExists(path + ".mta") ? readText(path + ".mta") : "-";
  }
  EXPECT_EQ(VelquinTerminate(), 0);
  return stored;
}

TEST(PoolResults, EightThreadsStoreWhatOneThreadStores) {
  ASSERT_GE(poolMedia().paths().size(), 16u) << "sox, ffmpeg or ImageMagick made too few files";
  std::map<std::string, std::string> one = analyseAll(1);
  std::map<std::string, std::string> eight = analyseAll(8);
  ASSERT_GE(one.size(), 16u);
  EXPECT_EQ(one, eight);
  for (const auto &[path, value] : one) {
    if (path.ends_with(".mta")) {
      EXPECT_NE(value, "-") << path;
    }
  }
}

}  // namespace
}  // namespace velquin::testing
