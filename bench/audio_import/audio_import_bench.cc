// Files per second of importing real tagged audio files through the
// framework with the real audio extractor (command 9 per file, command 10
// after every 500 and at the end), against the floor: a loop that reads the
// same files' tags and audio properties with TagLib and stores nothing.
// Between the two, the extractor alone: its entry point called per file on
// a connection of the bench's own, all in one transaction, which shows the
// framework's share (selection, freshness, commits, analysis) as the rest.
// Medians of several runs; the page cache is warmed first. The peak
// resident size is taken after the imports, before the TagLib loop.
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <taglib/fileref.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extractors/sibling_entry_points.h"
#include "support/library_files.h"
#include "velquin.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velquin::bench::filesUnder;
using velquin::bench::warmPageCache;

namespace {

double importAll(const fs::path &dir, const std::vector<std::string> &paths) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path config = dir / "velquin.conf";
  std::ofstream(config) << "DB_PATH=" << (dir / "lib.db").string() << "\nTHUMBNAIL_PATH=" << (dir / "thumbs").string()
                        << "\n";
  if (VelquinInit(config.c_str(), nullptr) != 0) std::exit(1);
  int failed = 0;
  auto start = Clock::now();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    CommandArguments args[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), const_cast<char *>(paths[i].c_str())};
    ResultCode result = VelquinAPI(9, args);
    failed += result != 0 && result != 20;
    if ((i + 1) % 500 == 0) VelquinAPI(10, nullptr);
  }
  VelquinAPI(10, nullptr);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  VelquinTerminate();
  if (failed > 0) std::fprintf(stderr, "%d imports failed\n", failed);
  return seconds;
}

// The database file with the framework's schema, made by one start.
void makeLibrary(const fs::path &dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path config = dir / "velquin.conf";
  std::ofstream(config) << "DB_PATH=" << (dir / "lib.db").string() << "\nTHUMBNAIL_PATH=" << (dir / "thumbs").string()
                        << "\n";
  if (VelquinInit(config.c_str(), nullptr) != 0) std::exit(1);
  VelquinTerminate();
}

double extractorAlone(const fs::path &dir, const std::vector<std::string> &paths) {
  makeLibrary(dir);
  sqlite3 *db = nullptr;
  if (sqlite3_open((dir / "lib.db").c_str(), &db) != SQLITE_OK) std::exit(1);
  std::string thumbnails = (dir / "thumbs").string();
  InitAudioExtractor();
  int failed = 0;
  auto start = Clock::now();
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  for (const std::string &path : paths) {
    CommandArguments args[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), const_cast<char *>(path.c_str())};
    int32_t result = AudioImport(args, db, thumbnails.c_str());
    failed += result != 0 && result != 20;
  }
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // As the framework does: close first, then let the extractor finalize.
  sqlite3_close_v2(db);
  TerminateAudioExtractor();
  if (failed > 0) std::fprintf(stderr, "%d extractor imports failed\n", failed);
  return seconds;
}

double tagLibLoop(const std::vector<std::string> &paths) {
  std::size_t characters = 0;  // keeps the reads from being optimised away
  auto start = Clock::now();
  for (const std::string &path : paths) {
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull()) continue;
    TagLib::Tag *tag = ref.tag();
    characters += tag->title().size() + tag->artist().size() + tag->album().size() + tag->genre().size() + tag->track();
    if (const TagLib::AudioProperties *properties = ref.audioProperties())
      characters += static_cast<std::size_t>(properties->lengthInMilliseconds() + properties->bitrate());
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (characters == 0) std::fprintf(stderr, "no tags read\n");
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  fs::path corpus = argc > 1 ? argv[1] : "/tmp/velquin-audio-bench-corpus";
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (!fs::is_directory(corpus)) {
    std::fprintf(stderr, "no corpus at %s (see bench/audio_import/CMakeLists.txt)\n", corpus.c_str());
    return 1;
  }
  std::vector<std::string> paths = filesUnder(corpus, {".mp3", ".flac", ".ogg", ".m4a", ".wav", ".wma"});
  if (paths.empty()) return 1;
  warmPageCache(paths);
  fs::path work = fs::temp_directory_path() / ("velquin-bench-audio-" + std::to_string(getpid()));

  std::vector<double> imports, alone, floors;
  for (int run = 0; run < runs; ++run) imports.push_back(importAll(work / "library", paths));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  for (int run = 0; run < runs; ++run) alone.push_back(extractorAlone(work / "alone", paths));
  for (int run = 0; run < runs; ++run) floors.push_back(tagLibLoop(paths));
  fs::remove_all(work);

  double import = median(imports), extractor = median(alone), floor = median(floors);
  std::printf("files: %zu, runs: %d (medians)\n", paths.size(), runs);
  std::printf("import, command 9, 10 every 500: %.3f s (%.0f files/s)\n", import, paths.size() / import);
  std::printf("extractor alone, one transaction: %.3f s (%.0f files/s)\n", extractor, paths.size() / extractor);
  std::printf("TagLib read loop (the floor):    %.3f s (%.0f files/s)\n", floor, paths.size() / floor);
  std::printf("ratio import/floor: %.2f (extractor alone/floor: %.2f)\n", import / floor, extractor / floor);
  std::printf("peak resident size after the imports: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
