// What the image and video benchmarks share: a media directory of the
// run's own, test photos made with ffmpeg, a database holding the real
// schema, the import command's arguments for one file, and a main that
// removes the media directory after the run.
#ifndef VELQUIN_BENCH_SUPPORT_BENCH_MEDIA_H
#define VELQUIN_BENCH_SUPPORT_BENCH_MEDIA_H

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace velquin::bench {

// A fresh directory "/tmp/velquin-bench-<name>-XXXXXX".
inline std::string newMediaDirectory(const std::string &name) {
  std::string pattern = "/tmp/velquin-bench-" + name + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

struct Photos {
  std::string directory;
  std::vector<std::string> files;
};

// `count` 4000 x 3000 test pictures with noise, so that the entropy coder
// has a photograph's amount of work, in a new directory named after `name`.
inline Photos makeNoisyPhotos(const std::string &name, int count) {
  Photos photos;
  photos.directory = newMediaDirectory(name);
  std::string command = "ffmpeg -v error -f lavfi -i testsrc2=s=4000x3000:r=1 -vf noise=alls=24:allf=t "
                        "-frames:v " + std::to_string(count) + " -q:v 3 '" + photos.directory + "/photo%02d.jpg'";
  if (std::system(command.c_str()) != 0) std::abort();
  for (int i = 1; i <= count; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "/photo%02d.jpg", i);
    photos.files.push_back(photos.directory + file);
  }
  return photos;
}

// The import command's arguments for one file: media id 1 and its path.
inline std::array<void *, 2> importSlots(const std::string &path) {
  return {reinterpret_cast<void *>(static_cast<intptr_t>(1)), const_cast<char *>(path.c_str())};
}

// Google Benchmark's main; then the directory that `directory()` answers
// is removed.
template <typename Directory>
int runThenRemove(int argc, char **argv, Directory directory) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(directory(), ignored);
  return 0;
}

}  // namespace velquin::bench

#endif  // VELQUIN_BENCH_SUPPORT_BENCH_MEDIA_H
