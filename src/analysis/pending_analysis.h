// Analysis that always completes: queueing every stored file that still
// lacks its analysis result (VELQUIN_CMD_QUEUE_MISSING_ANALYSIS), telling the host how much
// analysis is pending (VELQUIN_CMD_PENDING_ANALYSIS), and the event for a file whose analysis
// failed (VELQUIN_EVENT_ANALYSIS_FAILED).
#ifndef VELQUIN_ANALYSIS_PENDING_ANALYSIS_H
#define VELQUIN_ANALYSIS_PENDING_ANALYSIS_H

#include <string>

#include "analysis/control.h"
#include "analysis/queues.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// VELQUIN_CMD_QUEUE_MISSING_ANALYSIS: queues for its worker every stored file that is on disk, is
// not already queued, in hand or waiting for the writer, and lacks its
// result: a track whose mood is not a class of 1 to 5 (NULL until the
// writer stores one), an image without colour or composition, a video
// (other than WMV) without its ".mta" sidecar. Answers 0 when it queued at
// least one file, 10 when nothing needed queueing, 15 when a listing failed
// (what was queued before it stays queued).
[[nodiscard]] ResultCode queueMissingAnalysis(MetadataDb &db, AnalysisControl &control, AnalysisQueues &queues);

// VELQUIN_CMD_PENDING_ANALYSIS: slot 1 of the vector (count at least 1) points to an
// int32_t[3] that receives (paths queued, paths in hand on a worker,
// results waiting for the writer). Answers 0; 11 for a null vector, a count
// below 1 or a null slot 1.
[[nodiscard]] ResultCode reportPendingAnalysis(AnalysisControl &control, AnalysisQueues &queues,
                                               CommandArguments *arguments);

// Event 32 with the path, on the calling worker's thread, when a callback is
// registered: the file's analysis gave no result.
void notifyAnalysisFailed(const std::string &path);

// Called by a worker once the file it popped is settled (its result queued
// or its failure told): from then on the file is no longer in hand.
void settlePathInHand(WorkerSync &sync, const std::string &path);

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_PENDING_ANALYSIS_H
