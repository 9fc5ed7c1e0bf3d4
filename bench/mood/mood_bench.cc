// Tracks per second: the mood analyser over three-minute MP3s against one
// ffmpeg process decoding the same one-minute excerpts to nothing, so that
// the process start is paid once. Decoding should dominate the analysis.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "extractors/sibling_entry_points.h"

namespace {

// Used both to make the tracks and to compute the rates, so the two cannot drift apart.
constexpr int kTracks = 6;

// Stereo 44.1 kHz, 192 kbit/s: chords over noise beats, a different tempo
// and key for each track.
const std::vector<std::string> &tracks() {
  // The lambda runs once, on the first call, and later calls return the same list. The vector is
  // never deleted, so references to it stay valid until exit.
  static const std::vector<std::string> &made = *new std::vector<std::string>([] {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/velquin-bench-mood-XXXXXX";
    std::string directory = mkdtemp(pattern);
    std::vector<std::string> paths;
    for (int i = 0; i < kTracks; ++i) {
      std::string path = directory + "/track" + std::to_string(i) + ".mp3";
      // With the integer products below, track 0 sounds 196, 245 and 294 Hz, a major triad; each
      // later track starts 20 Hz higher.
      int root = 196 + 20 * i;
      // The silence after each 0.05 s burst: track 0 repeats every 0.35 s, about 171 beats a
      // minute, and track 5 every 0.75 s, or 80.
      double beat = 0.3 + 0.08 * i;
      std::string chord = directory + "/chord.wav";
      std::string beats = directory + "/beats.wav";
      // The repeat count is rounded down, but sox plays the sound once before repeating: for track
      // 0, 514 repeats make 515 beats, or 180.25 s, which the trim cuts to 180.
      std::string command =
          "sox -n -r 44100 -c 2 '" + chord + "' synth 180 sine " + std::to_string(root) + " sine " +
          std::to_string(root * 5 / 4) + " sine " + std::to_string(root * 3 / 2) + " vol 0.2 && " +
          "sox -n -r 44100 -c 2 '" + beats + "' synth 0.05 pinknoise vol 0.6 pad 0 " + std::to_string(beat) +
          " repeat " + std::to_string(static_cast<int>(180 / (beat + 0.05))) + " && " +
          "sox -m '" + chord + "' '" + beats + "' -t wav - trim 0 180 2>/dev/null | " +
          "ffmpeg -v error -y -i - -c:a libmp3lame -b:a 192k '" + path + "'";
      if (std::system(command.c_str()) != 0) std::abort();
      paths.push_back(path);
    }
    return paths;
  }());
  return made;
}

void BM_MoodAnalyser(benchmark::State &state) {
  // Fetched before the loop, so making the tracks is not timed.
  const std::vector<std::string> &files = tracks();
  for (auto _ : state) {
    for (const std::string &track : files) {
      int32_t mood = 5;
      QelMoodExtractor(track.c_str(), &mood);
      if (mood < 1 || mood > 5) state.SkipWithError("no mood");
    }
  }
  state.counters["tracks_per_s"] = benchmark::Counter(kTracks * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_FfmpegDecodeExcerpts(benchmark::State &state) {
  std::string command = "ffmpeg -v error -threads 1";
  // Placed before its -i, each -ss and -t applies to that input alone: seconds 30 to 90 of every
  // track.
  for (const std::string &track : tracks()) command += " -ss 30 -t 60 -i '" + track + "'";
  // Gives each input its own null output, so that all of them are decoded in full.
  for (int i = 0; i < kTracks; ++i) command += " -map " + std::to_string(i) + ":a -f null -";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
  state.counters["tracks_per_s"] = benchmark::Counter(kTracks * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// Wall time is needed for a fair comparison, since ffmpeg's work is done in a child process and
// would not show in this process's CPU time.
BENCHMARK(BM_MoodAnalyser)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FfmpegDecodeExcerpts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
