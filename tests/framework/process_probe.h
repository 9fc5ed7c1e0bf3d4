// What a test can see of the framework from outside: the process's threads,
// its open files, the current directory, and the order of the sibling
// libraries' start and end calls.
#ifndef VELQUIN_TESTS_FRAMEWORK_PROCESS_PROBE_H
#define VELQUIN_TESTS_FRAMEWORK_PROCESS_PROBE_H

#include <string>
#include <vector>

namespace velquin::testing {

// Threads of this process right now (/proc/self/task).
std::size_t threadCount();

// Open file descriptors of this process whose file lies under `directory`.
std::size_t openFilesUnder(const std::string &directory);

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> directoryListing(const std::string &directory);
// As directoryListing, without the crash journal ("<database>.inflight") and
// the file state ("<database>.velquin-state") that a successful start keeps
// beside the database.
std::vector<std::string> libraryListing(const std::string &directory);

// The real, absolute form of a path that exists.
std::string realPathOf(const std::string &path);

// Makes `directory` the current directory for the scope's life. The
// framework resolves relative database paths against it.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string &directory);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory &) = delete;
  WorkingDirectory &operator=(const WorkingDirectory &) = delete;

 private:
  std::string saved_;
};

// The fakes' log reduced to the extractors' start and end calls, in order.
std::vector<std::string> lifecycleCalls();

inline const std::vector<std::string> kStartCalls = {"InitAudioExtractor", "InitVideoExtractor"};
inline const std::vector<std::string> kStartAndEndCalls = {
    "InitAudioExtractor", "InitVideoExtractor", "TerminateAudioExtractor", "TerminateVideoExtractor",
    "QelAutoChapterTerminate"};

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_FRAMEWORK_PROCESS_PROBE_H
