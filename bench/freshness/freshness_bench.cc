// The cost of finding out that a stored file is unchanged, per file: the
// freshness check under the original contract (the whole-second time text
// and the size, as before the file state) and under the extended one (the
// noted size, times at full resolution, inode and device), on the same
// library of files imported through the fake extractors. Medians of rounds
// over every file, warm caches.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/contract_level.h"
#include "store/database.h"
#include "store/freshness.h"
#include "velquin.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 31;

std::vector<std::string> makeFiles(const fs::path &dir, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    fs::path folder = dir / "music" / ("album " + std::to_string(i / 12));
    fs::create_directories(folder);
    paths.push_back((folder / ("track " + std::to_string(i) + ".mp3")).string());
    std::ofstream(paths.back(), std::ios::binary) << std::string(2048 + i % 97, 'x');
  }
  return paths;
}

fs::path configure(const fs::path &dir) {
  fs::create_directories(dir / "thumbs");
  fs::path config = dir / "velquin.conf";
  std::ofstream(config) << "DB_PATH=" << (dir / "lib.db").string() << "\nTHUMBNAIL_PATH=" << (dir / "thumbs").string()
                        << "\n";
  return config;
}

void importAll(const fs::path &config, const std::vector<std::string> &paths) {
  if (VelquinInit(config.c_str(), nullptr) != 0) std::exit(1);
  for (const std::string &path : paths) {
    CommandArguments args[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), const_cast<char *>(path.c_str())};
    if (VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, args) != 0) std::exit(2);
  }
  VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
  VelquinTerminate();
}

// Microseconds per file of one check of every file at the current level.
double oneRound(velquin::MetadataDb &db, const std::vector<std::string> &paths) {
  auto start = Clock::now();
  for (const std::string &path : paths) {
    if (velquin::checkFreshness(db, VELQUIN_KIND_AUDIO, path.c_str(), true) != 1) std::exit(3);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(paths.size());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  fs::path dir = fs::temp_directory_path() / ("velquin-freshness-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::vector<std::string> paths = makeFiles(dir, count);
  fs::path config = configure(dir);
  importAll(config, paths);

  velquin::MetadataDb db;
  db.dbPath = (dir / "lib.db").string();
  std::string configText = config.string();
  db.configPath = configText.c_str();
  if (velquin::openDatabase(db) != 0) return 4;
  (void)velquin::executeOn(db, "BEGIN;");  // as inside an import's transaction
  // The two levels round by round, so that the machine's other load falls
  // on both alike.
  std::vector<double> originalRounds, extendedRounds;
  for (int round = 0; round < kRounds; ++round) {
    velquin::setContractLevel(velquin::ContractLevel::Original);
    originalRounds.push_back(oneRound(db, paths));
    velquin::setContractLevel(velquin::ContractLevel::Extended);
    extendedRounds.push_back(oneRound(db, paths));
  }
  velquin::setContractLevel(velquin::ContractLevel::Original);
  (void)velquin::executeOn(db, "COMMIT;");
  velquin::closeDatabase(db);

  double before = median(originalRounds);
  double extended = median(extendedRounds);
  std::printf("freshness check of an unchanged file, %d files, median of %d rounds\n", count, kRounds);
  std::printf("  original contract (whole-second text and size): %7.2f us\n", before);
  std::printf("  extended contract (noted state, exact):         %7.2f us\n", extended);
  std::printf("  difference:                                     %+7.2f us (target: at most +2 us)\n",
              extended - before);
  fs::remove_all(dir);
  return 0;
}
