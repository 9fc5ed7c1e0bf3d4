// The files of a benchmark library, found and read the same way by every
// bench that imports a generated library.
#ifndef VELQUIN_BENCH_SUPPORT_LIBRARY_FILES_H
#define VELQUIN_BENCH_SUPPORT_LIBRARY_FILES_H

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace velquin::bench {

// The regular files under `root` whose extension (compared without regard
// to case) is one of `extensions` (".mp3"), in path order; none when `root`
// is no directory.
std::vector<std::string> filesUnder(const std::filesystem::path &root, std::initializer_list<const char *> extensions);

// Reads every file once, so that each run starts from a warm page cache.
void warmPageCache(const std::vector<std::string> &paths);

}  // namespace velquin::bench

#endif  // VELQUIN_BENCH_SUPPORT_LIBRARY_FILES_H
