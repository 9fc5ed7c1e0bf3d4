// The background analysis of a whole library, one thread a kind against
// eight (or the thread counts given), in one process and one run.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>
#include <vector>

#include "support/library_files.h"
#include "velquin.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps the database and the thumbnails inside `dir`, so each directory is a library of its own.
// `dir` must already exist, since opening the stream does not create it; both callers make
// `dir/thumbs` first.
void writeConfig(const fs::path &dir, int threads) {
  std::ofstream config(dir / "velquin.conf");
  config << "DB_PATH=" << (dir / "library.db").string() << "\nTHUMBNAIL_PATH=" << (dir / "thumbs").string()
         << "\nANALYSIS_THREADS=" << threads << "\n";
}

// Needs the configuration already written in `dir`. The level travels as the slot's own value,
// cast to pointer width, not as a pointer to an integer.
bool startExtended(const fs::path &dir) {
  if (VelquinInit((dir / "velquin.conf").c_str(), nullptr) != 0) return false;
  CommandArguments level[1] = {reinterpret_cast<CommandArguments>(intptr_t{VELQUIN_CONTRACT_EXTENDED})};
  return VelquinAPI(VELQUIN_CMD_SET_CONTRACT_LEVEL, level) == 0;
}

// The suffix is appended to the whole name, so `a.mp4` gives `a.mp4.mta`. A sidecar that does not
// exist is no error, as the result of the removal is ignored.
void removeSidecars(const std::vector<std::string> &videos) {
  for (const std::string &video : videos) std::remove((video + ".mta").c_str());
}

// Imports the library once into `base` and clears every analysis result,
// so that each run starts from the same database.
bool makeBase(const fs::path &base, const std::vector<std::string> &paths, const std::vector<std::string> &videos) {
  fs::create_directories(base / "thumbs");
  writeConfig(base, 1);
  if (VelquinInit((base / "velquin.conf").c_str(), nullptr) != 0) return false;
  // `files` holds raw pointers into these slot pairs, so they must live until the batch command
  // returns. A deque leaves its existing elements in place as it grows.
  std::deque<std::vector<CommandArguments>> vectors;
  std::vector<CommandArguments *> files;
  for (const std::string &path : paths) {
    vectors.push_back({reinterpret_cast<CommandArguments>(intptr_t{1}), const_cast<char *>(path.c_str())});
    files.push_back(vectors.back().data());
  }
  std::vector<ResultCode> results(paths.size(), -1);
  VelquinImportBatch request{static_cast<int32_t>(paths.size()), files.data(), results.data(), 0};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &request};
  bool imported = VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots) == 0;
  VelquinTerminate();  // the queued analysis is discarded
  sqlite3 *db = nullptr;
  if (sqlite3_open((base / "library.db").c_str(), &db) != SQLITE_OK) return false;
  // Audio and image results are columns and are set back to NULL here. The video results are files
  // beside the videos, which is why the sidecars are removed as well.
  bool cleared = sqlite3_exec(db, "UPDATE Audios SET mood = NULL; UPDATE Images SET color = NULL, composition = NULL;",
                              nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  removeSidecars(videos);
  return imported && cleared;
}

// Times are in seconds from the queueing, and -1 means that the point was not reached. `analysed`
// counts the work of this run alone.
struct RunFigures {
  double whole = -1;
  double kinds[3] = {-1, -1, -1};  // video, audio, image
  int analysed[3] = {0, 0, 0};
};

RunFigures analyseOnce(const fs::path &base, const fs::path &dir, int threads, const std::vector<std::string> &videos) {
  RunFigures figures;
  // Every thread count uses the same directory, and `copy_file` with its default options fails
  // when the target exists, so the previous run has to go first.
  fs::remove_all(dir);
  fs::create_directories(dir / "thumbs");
  fs::copy_file(base / "library.db", dir / "library.db");
  writeConfig(dir, threads);
  // The sidecars lie in the media library, outside `dir`, so removing the directory leaves those
  // of the previous run behind.
  removeSidecars(videos);
  if (!startExtended(dir)) return figures;
  // Three rows of five counters, in the order video, audio, image: audio starts at index 5 and
  // image at 10. This reading is the baseline, so it must come before the queueing.
  int32_t before[15] = {};
  CommandArguments progressSlots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), before};
  VelquinAPI(VELQUIN_CMD_ANALYSIS_PROGRESS, progressSlots);
  auto start = Clock::now();
  VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr);
  for (;;) {
    int32_t progress[15] = {};
    progressSlots[1] = progress;
    VelquinAPI(VELQUIN_CMD_ANALYSIS_PROGRESS, progressSlots);
    double now = std::chrono::duration<double>(Clock::now() - start).count();
    for (int kind = 0; kind < 3; ++kind) {
      const int32_t *row = progress + kind * 5;
      // Only the first poll that finds both counters at zero sets the time; later polls leave it
      // alone. The 10 ms sleep between polls limits how fine the figure can be.
      if (figures.kinds[kind] < 0 && row[0] + row[1] == 0) figures.kinds[kind] = now;
      // With a baseline of 12 and a counter now at 212, the run analysed 200.
      figures.analysed[kind] = row[3] - before[kind * 5 + 3];
    }
    // Starting at -1 makes the sum -3, so counts that were not filled in cannot pass for finished
    // work.
    int32_t pending[3] = {-1, -1, -1};
    CommandArguments pendingSlots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), pending};
    VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
    if (VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, pendingSlots) == 0 && pending[0] + pending[1] + pending[2] == 0) {
      figures.whole = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  VelquinTerminate();
  return figures;
}

}  // namespace

int main(int argc, char **argv) {
  fs::path library = argc > 1 ? argv[1] : "/tmp/velquin-batch-bench-corpus";
  std::vector<int> threadCounts;
  for (int i = 2; i < argc; ++i) threadCounts.push_back(std::atoi(argv[i]));
  if (threadCounts.empty()) threadCounts = {1, 8};
  std::vector<std::string> paths = velquin::bench::filesUnder(
      library, {".mp3", ".flac", ".ogg", ".m4a", ".wav", ".jpg", ".jpeg", ".png", ".mp4", ".mkv", ".avi"});
  std::vector<std::string> videos = velquin::bench::filesUnder(library, {".mp4", ".mkv", ".avi"});
  if (paths.empty()) {
    std::fprintf(stderr, "no media under %s (make it with ../shared/bench/make-corpus.sh)\n", library.c_str());
    return 1;
  }
  velquin::bench::warmPageCache(paths);
  fs::path work = fs::temp_directory_path() / ("velquin-analysis-bench-" + std::to_string(::getpid()));
  if (!makeBase(work / "base", paths, videos)) {
    std::fprintf(stderr, "the library could not be imported\n");
    return 1;
  }
  std::printf("%zu files under %s\n", paths.size(), library.c_str());
  std::printf("threads  whole s  video s  audio s  image s  analysed (video/audio/image)  speed-up\n");
  double first = -1;
  for (int threads : threadCounts) {
    RunFigures figures = analyseOnce(work / "base", work / "run", threads, videos);
    // The first count listed is the reference for the speed-up: if it took 40 s, a later run of 8
    // s prints 5.00.
    if (first < 0) first = figures.whole;
    std::printf("%7d  %7.2f  %7.2f  %7.2f  %7.2f  %d/%d/%d  %.2f\n", threads, figures.whole, figures.kinds[0],
                figures.kinds[1], figures.kinds[2], figures.analysed[0], figures.analysed[1], figures.analysed[2],
                first / figures.whole);
    std::fflush(stdout);
  }
  removeSidecars(videos);
  fs::remove_all(work);
  return 0;
}
