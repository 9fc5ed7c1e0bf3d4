// Scene detection speed in multiples of real time: the chapter analyser
// (key-frame samples, refined between differing samples) against
// `ffmpeg -vf select='gt(scene,0.3)'`, which decodes and compares every
// frame. Both on one thread; the video is made once per run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "extractors/sibling_entry_points.h"

namespace {

constexpr double kSeconds = 180;

// Six 30-second scenes at 1920x1080, 25 fps, with temporal noise so that
// the encoder has a camera's amount of detail to code.
const std::string &video() {
  static const std::string &made = *new std::string([] {
    char pattern[] = "/tmp/velquin-bench-chapters-XXXXXX";
    std::string path = std::string(mkdtemp(pattern)) + "/scenes.mp4";
    std::string sources;
    const char *scenes[] = {"testsrc2", "smptehdbars", "testsrc", "rgbtestsrc", "color=c=navy", "yuvtestsrc"};
    for (const char *scene : scenes) {
      sources += std::string(" -f lavfi -i ") + scene + (std::string(scene).find('=') == std::string::npos ? "=" : ":") +
                 "s=1920x1080:r=25:d=30";
    }
    std::string command = "ffmpeg -v error -y" + sources +
                          " -filter_complex 'concat=n=6:v=1:a=0,noise=alls=8:allf=t,format=yuv420p' "
                          "-c:v libx264 -preset veryfast -crf 23 '" + path + "'";
    if (std::system(command.c_str()) != 0) std::abort();
    return path;
  }());
  return made;
}

void report(benchmark::State &state) {
  state.counters["x_real_time"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ChapterAnalyser(benchmark::State &state) {
  const std::string &path = video();
  std::u16string wide(path.begin(), path.end());
  for (auto _ : state) {
    if (QelAutoChapterExtractor(wide.c_str()) != 0) state.SkipWithError("analysis failed");
  }
  report(state);
}

void BM_FfmpegSceneFilter(benchmark::State &state) {
  std::string command = "ffmpeg -v error -threads 1 -filter_threads 1 -i '" + video() +
                        "' -vf \"select='gt(scene,0.3)'\" -f null -";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
  report(state);
}

BENCHMARK(BM_ChapterAnalyser)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegSceneFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
