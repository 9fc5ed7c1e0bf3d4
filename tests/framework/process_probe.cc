#include "process_probe.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "fake_control.h"

namespace velquin::testing {

namespace fs = std::filesystem;

std::size_t threadCount() {
  // ThreadSanitizer starts a background thread of its own when the process
  // makes its first thread; make that happen before the first count, so that
  // counts taken before and after the framework's threads compare.
  static const bool sanitizerThreadStarted = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)sanitizerThreadStarted;
  std::size_t count = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

std::size_t openFilesUnder(const std::string &directory) {
  std::string prefix = realPathOf(directory) + "/";
  std::size_t count = 0;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::string target = fs::read_symlink(entry.path(), error).string();
    // The slash at the end of prefix keeps "/tmp/lib" from matching "/tmp/library/a.db". A
    // descriptor whose link can't be read is skipped.
    if (!error && target.compare(0, prefix.size(), prefix) == 0) ++count;
  }
  return count;
}

std::vector<std::string> directoryListing(const std::string &directory) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> libraryListing(const std::string &directory) {
  std::vector<std::string> names = directoryListing(directory);
  // The framework's own files beside the database: the crash journal and
  // the file state, which a start makes and which hold nothing of the host's.
  std::erase_if(names, [&](const std::string &name) {
    for (const std::string suffix : {".inflight", ".velquin-state"}) {
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    }
    return false;
  });
  return names;
}

std::string realPathOf(const std::string &path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

WorkingDirectory::WorkingDirectory(const std::string &directory) : saved_(fs::current_path().string()) {
  fs::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
  // The error_code form keeps a failed change back from throwing out of the destructor.
  std::error_code ignored;
  fs::current_path(saved_, ignored);
}

std::vector<std::string> lifecycleCalls() {
  const std::set<std::string> names(kStartAndEndCalls.begin(), kStartAndEndCalls.end());
  std::vector<std::string> calls;
  for (const auto &call : fakes::fakeCalls()) {
    // Repeated calls stay in, in log order; the set serves for lookup alone.
    if (names.count(call.entry)) calls.push_back(call.entry);
  }
  return calls;
}

}  // namespace velquin::testing
