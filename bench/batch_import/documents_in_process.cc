// The documents of a first scan through command 20 in this process, on
// THREADS extraction threads (default 8), into a fresh library: the cost of
// one more document, without the tool's start (mostly the dynamic loading
// of the media libraries, paid once per process) and walk. Prints
// "documents <n>", "batch_import <s>" and "ms_per_document <ms>".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch_import/in_process_batch.h"
#include "support/library_files.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DOCUMENTS_DIR SCRATCH_DIR [THREADS]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> paths = velquin::bench::filesUnder(argv[1], {".txt"});
  if (paths.empty()) {
    std::fprintf(stderr, "no documents under %s\n", argv[1]);
    return 1;
  }
  velquin::bench::warmPageCache(paths);  // as for every other run
  int32_t threads = argc > 3 ? std::atoi(argv[3]) : 8;
  double seconds =
      velquin::bench::batchImportInProcess(paths, VELQUIN_KIND_TEXT, fs::path(argv[2]) / "documents-library", threads);
  std::printf("documents %zu\nbatch_import %.4f\nms_per_document %.3f\n", paths.size(), seconds,
              1000.0 * seconds / static_cast<double>(paths.size()));
  return seconds < 0 ? 1 : 0;
}
