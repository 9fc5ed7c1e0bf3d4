// `velquin import`: gives every media file to the framework, in host
// transactions of commands 9 and 10 (a batch of files per commit) or with
// one command 0 per file, and counts the outcomes.
#ifndef VELQUIN_TOOL_IMPORT_RUNNER_H
#define VELQUIN_TOOL_IMPORT_RUNNER_H

#include <cstddef>
#include <string>
#include <vector>

#include "classify.h"
#include "session.h"

namespace velquin::tool {

struct ImportOptions {
  std::vector<std::string> paths;
  int batchSize = 200;
  bool perFile = false;
  bool quiet = false;
  bool wait = false;
  int waitTimeoutSeconds = 120;
};

enum class ImportOutcome { Imported, Unchanged, Unsupported, TooSmall, Failed };

// What a result of commands 0 and 9 means for a file of the given kind (as
// the tool classifies it): 0 and 20 imported, 19 unchanged, 12 unsupported
// for a file without a supported extension and too small (or empty) for one
// with it, anything else a failure of the extractor.
ImportOutcome outcomeOf(ResultCode result, MediaKind kind);
const char *outcomeName(ImportOutcome outcome);

struct ImportCounts {
  std::size_t files = 0, imported = 0, unchanged = 0, unsupported = 0, tooSmall = 0, failed = 0;
  void add(ImportOutcome outcome);
};

// Runs the import in an initialised session; answers the exit code.
int runImport(const ImportOptions &options, Session &session);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_IMPORT_RUNNER_H
