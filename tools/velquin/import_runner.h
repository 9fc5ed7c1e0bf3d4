// `velquin import`: gives every media file to the framework, by default in
// batch imports of command 20 (a batch of files per commit, read on several
// threads), with -j 1 in host transactions of commands 9 and 10, or with
// one command 0 per file, counts the outcomes as they were committed, then
// queues what still lacks its analysis (command 16) and waits until none is
// pending. `velquin analyse` is the second half alone.
#ifndef VELQUIN_TOOL_IMPORT_RUNNER_H
#define VELQUIN_TOOL_IMPORT_RUNNER_H

#include <cstddef>
#include <string>
#include <vector>

#include "classify.h"
#include "run_report.h"
#include "session.h"

namespace velquin::tool {

// Files per commit unless --batch-size says otherwise. Each command 20 ends
// with its read-ahead drained (threads idle while the last files finish)
// and a commit, so the batch import takes many more files per call than
// the host transactions of the serial path.
constexpr int kSerialBatchFiles = 200;
constexpr int kParallelBatchFiles = 2000;

struct ImportOptions {
  std::vector<std::string> paths;
  int batchSize = 0;  // files per commit; 0: kParallelBatchFiles, or kSerialBatchFiles on the serial path
  int threads = 0;    // -j: 0 the framework's default, 1 the serial path
  bool perFile = false;
  bool noWait = false;
  int waitTimeoutSeconds = 0;  // 0: as long as analysis is pending
  OutputFormat format = OutputFormat::Human;
};

enum class ImportOutcome { Imported, Unchanged, Unsupported, TooSmall, Failed, Unreadable };

// What a result of commands 0 and 9 means for a file of the given kind (as
// the tool classifies it): 0 and 20 imported, 19 unchanged, 12 unsupported
// for a file without a supported extension and too small (or empty) for one
// with it, anything else a failure.
ImportOutcome outcomeOf(ResultCode result, MediaKind kind);
// For people ("too small") and for records ("tooSmall").
const char *outcomeName(ImportOutcome outcome);

// The sidecar of a stored video holds a kind of segment (chapters,
// summaries) that the library lacks for it: importing the video again with
// the sidecar stores them.
bool sidecarAddsSegments(const std::string &videoPath, const std::string &sidecar);
const char *outcomeKey(ImportOutcome outcome);

struct ImportCounts {
  std::size_t files = 0, imported = 0, unchanged = 0, unsupported = 0, tooSmall = 0, failed = 0, unreadable = 0;
  void add(ImportOutcome outcome);
  void remove(ImportOutcome outcome);
};

// Runs the import in an initialised session; answers the exit code.
int runImport(const ImportOptions &options, Session &session);

struct AnalyseOptions {
  int waitTimeoutSeconds = 0;
  OutputFormat format = OutputFormat::Human;
};

// Queues what lacks its analysis and waits for it; answers the exit code
// (1 when a file's analysis failed).
int runAnalyse(const AnalyseOptions &options, Session &session);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_IMPORT_RUNNER_H
