/*
 * Writes a two-line configuration into an emptied directory, starts the framework on it and hands
 * over all paths as one batch request. The clock covers that single command only: start, argument
 * building, shutdown and clean-up stay outside it.
 */
#include "batch_import/in_process_batch.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace velquin::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double batchImportInProcess(const std::vector<std::string> &paths, int32_t kind, const fs::path &dir, int32_t threads) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path config = dir / "velquin.conf";
  std::ofstream(config) << "DB_PATH=" << (dir / "lib.db").string() << "\nTHUMBNAIL_PATH=" << (dir / "thumbs").string()
                        << "\n";
  if (VelquinInit(config.c_str(), nullptr) != 0) return -1;
  std::vector<std::vector<CommandArguments>> vectors;
  std::vector<CommandArguments *> files;
  vectors.reserve(paths.size());
  for (const std::string &path : paths) {
    vectors.push_back({reinterpret_cast<CommandArguments>(intptr_t{kind}), const_cast<char *>(path.c_str())});
    files.push_back(vectors.back().data());
  }
  // Each result starts at -1, so a file the batch gives no answer for still counts as failed
  // below.
  std::vector<ResultCode> results(files.size(), -1);
  // The request holds bare pointers into files and results, so both vectors, and the paths behind
  // them, have to stay in place until the command returns.
  VelquinImportBatch request{static_cast<int32_t>(files.size()), files.data(), results.data(), threads};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &request};
  auto start = Clock::now();
  ResultCode answer = VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  VelquinTerminate();
  std::size_t failed = 0;
  for (ResultCode result : results) failed += result != 0 && result != VELQUIN_IMPORTED_PARTLY;
  if (answer != 0 || failed > 0) std::fprintf(stderr, "batch import: %d, %zu files failed\n", answer, failed);
  fs::remove_all(dir);
  return seconds;
}

}  // namespace velquin::bench
