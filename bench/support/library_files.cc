/*
 * Lists a benchmark's input files in a fixed order and reads them through once, so that timed runs
 * differ neither in their order nor in a first read from disk.
 */
#include "support/library_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace velquin::bench {
namespace fs = std::filesystem;

std::vector<std::string> filesUnder(const fs::path &root, std::initializer_list<const char *> extensions) {
  std::vector<std::string> paths;
  if (!fs::is_directory(root)) return paths;
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::any_of(extensions.begin(), extensions.end(), [&](const char *wanted) { return extension == wanted; }))
      paths.push_back(entry.path().string());
  }
  // Directory iteration has no fixed order; sorting gives every run the same one.
  std::sort(paths.begin(), paths.end());
  return paths;
}

void warmPageCache(const std::vector<std::string> &paths) {
  std::vector<char> buffer(1 << 16);
  for (const std::string &path : paths) {
    std::ifstream in(path, std::ios::binary);
    // The last, short read ends the loop, but its bytes have been read too.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

}  // namespace velquin::bench
