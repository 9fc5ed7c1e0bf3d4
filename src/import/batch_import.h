// Commands 20 and 21: many files imported at once, their reads spread over
// extraction threads and their rows written on the host's thread, in the
// batch's order, through the main connection.
#ifndef VELQUIN_IMPORT_BATCH_IMPORT_H
#define VELQUIN_IMPORT_BATCH_IMPORT_H

#include <cstdint>

#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

struct AnalysisControl;
struct AnalysisQueues;
struct SplitSiblings;
class Quarantine;

// Everything a batch works with, handed in by the command's dispatch.
struct BatchEnvironment {
  MetadataDb &db;
  AnalysisControl &control;
  AnalysisQueues &queues;
  Quarantine *quarantine;  // null: no crash records, nothing quarantined
  const SplitSiblings &siblings;
  int32_t configuredThreads;  // IMPORT_THREADS=, or the cores
};

// Extraction threads at most, whatever the request: one crash-journal
// record each.
int32_t maximumImportThreads();

// Command 20: 0 every file has its answer; 25 the batch was cancelled (the
// files not reached answer 25); 11 a malformed vector.
[[nodiscard]] ResultCode batchImportCommand(CommandArguments *arguments, const BatchEnvironment &environment);

// Command 21, from any thread: 0 the running batch stops at its next file;
// 10 no batch is running.
[[nodiscard]] ResultCode cancelBatchImport();

}  // namespace velquin

#endif  // VELQUIN_IMPORT_BATCH_IMPORT_H
