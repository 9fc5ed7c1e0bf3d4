// Photos per second: the image analyser over 12-megapixel JPEGs against one
// vipsthumbnail process (shrink-on-load) making 256-pixel thumbnails of the
// same files. The photos are made once per run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "extractors/sibling_entry_points.h"

namespace {

constexpr int kPhotos = 8;

struct Photos {
  std::string directory;
  std::vector<std::string> files;
};

// 4000 x 3000 test pictures with noise: a photograph's amount of work for
// the entropy decoder.
const Photos &photos() {
  static const Photos &made = *new Photos([] {
    Photos p;
    char pattern[] = "/tmp/velquin-bench-image-analysis-XXXXXX";
    p.directory = mkdtemp(pattern);
    std::string command = "ffmpeg -v error -f lavfi -i testsrc2=s=4000x3000:r=1 -vf noise=alls=24:allf=t "
                          "-frames:v " + std::to_string(kPhotos) + " -q:v 3 '" + p.directory + "/photo%02d.jpg'";
    if (std::system(command.c_str()) != 0) std::abort();
    for (int i = 1; i <= kPhotos; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/photo%02d.jpg", i);
      p.files.push_back(p.directory + name);
    }
    return p;
  }());
  return made;
}

void report(benchmark::State &state) {
  state.counters["photos_per_s"] =
      benchmark::Counter(kPhotos * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ImageAnalyser(benchmark::State &state) {
  const std::vector<std::string> &files = photos().files;
  for (auto _ : state) {
    for (const std::string &file : files) {
      int32_t values[4] = {};
      if (QelImageExtractor(file.c_str(), &values[0], &values[1], &values[2], &values[3]) != 0) {
        state.SkipWithError("analysis failed");
      }
    }
  }
  report(state);
}

void BM_Vipsthumbnail(benchmark::State &state) {
  // One worker thread, as the analyser uses.
  std::string command = "VIPS_CONCURRENCY=1 vipsthumbnail -s 256 -o '" + photos().directory + "/%s_thumb.jpg'";
  for (const std::string &file : photos().files) command += " '" + file + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("vipsthumbnail failed");
  }
  report(state);
}

BENCHMARK(BM_ImageAnalyser)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
