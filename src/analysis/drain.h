// Emptying every queue, at shutdown and before the library is cleared.
#ifndef VELQUIN_ANALYSIS_DRAIN_H
#define VELQUIN_ANALYSIS_DRAIN_H

#include "analysis/control.h"
#include "analysis/queues.h"
#include "velquin.h"

namespace velquin {

// Discards queued paths and results. Thumbnail files named by a discarded
// result are removed when they lie inside `thumbnailDir` (none for null).
// Answers 0.
ResultCode drainAllQueues(AnalysisQueues &queues, AnalysisControl &control, const char *thumbnailDir);

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_DRAIN_H
