// Command 22: which of many files are stored and unchanged, told without
// importing any of them, for the daily rescan of a library. Each file costs
// one status call, made on several threads at once so that a slow or
// network file system's latency is paid in parallel, and the stored facts
// of the request's files are read by one statement per table (per folder
// and table for scattered paths), not one lookup per file, while the status
// calls go on. Nothing is written and no event is sent.
#ifndef VELQUIN_IMPORT_UNCHANGED_CHECK_H
#define VELQUIN_IMPORT_UNCHANGED_CHECK_H

#include <cstdint>

#include "analysis/control.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// Command 22: 0 every file has its answer (19 unchanged, 0 to be imported);
// 11 a malformed vector or request.
[[nodiscard]] ResultCode unchangedCheckCommand(CommandArguments *arguments, MetadataDb &db, AnalysisControl &control,
                                               int32_t configuredThreads);

}  // namespace velquin

#endif  // VELQUIN_IMPORT_UNCHANGED_CHECK_H
