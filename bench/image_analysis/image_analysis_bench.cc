// Photos per second: the image analyser over 12-megapixel JPEGs against one
// vipsthumbnail process (shrink-on-load) making 256-pixel thumbnails of the
// same files. The photos are made once per run and removed after it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "extractors/sibling_entry_points.h"
#include "support/bench_media.h"

namespace {

constexpr int kPhotos = 8;

using velquin::bench::Photos;

const Photos &photos() {
  static const Photos &made = *new Photos(velquin::bench::makeNoisyPhotos("image-analysis", kPhotos));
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

int main(int argc, char **argv) {
  return velquin::bench::runThenRemove(argc, argv, [] { return photos().directory; });
}
