// Files of one kind through command 20 in this process, into a fresh
// library: the framework's own share of a first scan, without the tool's
// start and walk.
#ifndef VELQUIN_BENCH_BATCH_IMPORT_IN_PROCESS_BATCH_H
#define VELQUIN_BENCH_BATCH_IMPORT_IN_PROCESS_BATCH_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "velquin.h"

namespace velquin::bench {

// The seconds command 20 took for `paths` (all of `kind`) on `threads`
// extraction threads, with a library made in `dir` and removed after; -1
// when the framework does not start. Files that fail are reported on
// standard error.
double batchImportInProcess(const std::vector<std::string> &paths, int32_t kind, const std::filesystem::path &dir,
                            int32_t threads);

}  // namespace velquin::bench

#endif  // VELQUIN_BENCH_BATCH_IMPORT_IN_PROCESS_BATCH_H
