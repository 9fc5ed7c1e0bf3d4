// A 1080p video's import: the video extractor's whole work (container
// facts, one key-frame thumbnail, rows in an in-memory database) against
// what a tool-based importer runs for the same file, ffprobe and one
// `ffmpeg -ss ... -frames:v 1` grab. The clip (30 s of H.264 and AAC) is
// made once per run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <string>

#include "extractors/sibling_entry_points.h"
#include "support/bench_media.h"
#include "support/schema_database.h"

namespace {

struct Clip {
  std::string directory;
  std::string file;
};

const Clip &clip() {
  static const Clip &made = *new Clip([] {
    Clip c;
    c.directory = velquin::bench::newMediaDirectory("video");
    c.file = c.directory + "/clip1080.mp4";
    std::string command = "ffmpeg -v error -f lavfi -i testsrc2=s=1920x1080:r=25:d=30 -f lavfi -i sine=d=30 "
                          "-c:v libx264 -preset veryfast -c:a aac '" + c.file + "'";
    if (std::system(command.c_str()) != 0) std::abort();
    return c;
  }());
  return made;
}

void BM_VideoImport(benchmark::State &state) {
  const Clip &c = clip();
  sqlite3 *db = velquin::bench::databaseWithSchema();
  InitVideoExtractor();
  std::string thumbnails = c.directory + "/velquin";
  std::array<void *, 2> slots = velquin::bench::importSlots(c.file);
  for (auto _ : state) {
    if (VideoImport(slots.data(), db, thumbnails.c_str()) != 0) state.SkipWithError("import failed");
  }
  sqlite3_close(db);
}
BENCHMARK(BM_VideoImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfprobeAndFrameGrab(benchmark::State &state) {
  const Clip &c = clip();
  std::string command = "ffprobe -v error -show_format -show_streams -show_chapters '" + c.file +
                        "' >/dev/null && ffmpeg -v error -y -ss 3 -i '" + c.file +
                        "' -frames:v 1 -vf scale=320:-2 '" + c.directory + "/grab.jpg'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffprobe or ffmpeg failed");
  }
}
BENCHMARK(BM_FfprobeAndFrameGrab)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  return velquin::bench::runThenRemove(argc, argv, [] { return clip().directory; });
}
