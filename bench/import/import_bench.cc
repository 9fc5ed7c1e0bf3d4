// Files per second of the import with the fake extractors (which write the
// rows a real audio extractor writes), in three ways: command 0 per file,
// command 9 per file with command 10 after every 500, and a plain loop that
// writes the same rows on one connection in one transaction.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_control.h"
#include "store/schema.h"
#include "velquin.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Every file holds the same 2048 bytes and differs only in its name, and all three ways of
// importing get this one list in the same order.
std::vector<std::string> makeFiles(const fs::path &dir, int count) {
  fs::create_directories(dir);
  std::string content(2048, 'x');
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back((dir / ("track " + std::to_string(i) + ".mp3")).string());
    std::ofstream(paths.back(), std::ios::binary) << content;
  }
  return paths;
}

// Creating the thumbnail folder also creates the run's own folder above it, which must exist
// before the config file can be written there.
fs::path configure(const fs::path &dir) {
  fs::create_directories(dir / "thumbs");
  fs::path config = dir / "velquin.conf";
  std::ofstream(config) << "DB_PATH=" << (dir / "lib.db").string() << "\nTHUMBNAIL_PATH=" << (dir / "thumbs").string() << "\n";
  return config;
}

// Returns the seconds spent in the import commands alone: writing the config, starting and
// terminating the library fall outside the clock. A failing start or import ends the whole
// program, so no figure is printed for a partial run.
double importAll(const fs::path &dir, const std::vector<std::string> &paths, bool batched) {
  if (VelquinInit(configure(dir).c_str(), nullptr) != 0) std::exit(1);
  auto start = Clock::now();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The first slot carries the integer 1 in the pointer itself, not an address. The cast drops
    // const only because the slot type is not const.
    CommandArguments args[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), const_cast<char *>(paths[i].c_str())};
    if (VelquinAPI(batched ? 9 : 0, args) != 0) std::exit(2);
    // Counting from i + 1 puts the first commit after the file with index 499, the 500th.
    if (batched && (i + 1) % 500 == 0) VelquinAPI(10, nullptr);
  }
  // Commits the files left over after the last full 500: with 1200 files, the final 200. It runs
  // before the clock stops so that the batched time includes all its commits.
  if (batched) VelquinAPI(10, nullptr);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  VelquinTerminate();
  return seconds;
}

// The baseline without the library's command layer: the fake extractors' row writer is called
// directly on one connection.
double plainLoop(const fs::path &dir, const std::vector<std::string> &paths) {
  fs::create_directories(dir);
  sqlite3 *db = nullptr;
  sqlite3_open((dir / "plain.db").c_str(), &db);
  // The schema is created before the clock starts, so only the rows and their commit are timed.
  for (const auto &text : velquin::kCreationTexts) sqlite3_exec(db, text.sql, nullptr, nullptr, nullptr);
  auto start = Clock::now();
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  for (const std::string &path : paths) {
    CommandArguments args[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), const_cast<char *>(path.c_str())};
    velquin::fakes::writeDefaultRows(VELQUIN_KIND_AUDIO, args, db);
  }
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_close(db);
  return seconds;
}

}  // namespace

int main(int argc, char **argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  // The process id keeps simultaneous runs apart, and each way gets its own folder below, so none
  // starts on another's rows.
  fs::path root = fs::temp_directory_path() / ("velquin-bench-import-" + std::to_string(getpid()));
  std::vector<std::string> paths = makeFiles(root / "media", count);
  // Analysis is not what is measured: the fake analysers answer at once.
  std::fflush(stdout);
  double perFile = importAll(root / "per-file", paths, false);
  double batched = importAll(root / "batched", paths, true);
  double plain = plainLoop(root / "plain", paths);
  std::printf("files: %d\n", count);
  std::printf("command 0 per file:        %.3f s (%.0f files/s)\n", perFile, count / perFile);
  std::printf("command 9, 10 every 500:   %.3f s (%.0f files/s)\n", batched, count / batched);
  std::printf("plain loop, one commit:    %.3f s (%.0f files/s)\n", plain, count / plain);
  // A ratio of times, not of rates: 1.5 s against 1.0 s prints 1.50, so above 1 the batched import
  // is slower.
  std::printf("ratio batched/plain: %.2f\n", batched / plain);
  fs::remove_all(root);
  return 0;
}
