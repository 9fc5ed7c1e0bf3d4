// VELQUIN_CMD_ANALYSIS_PROGRESS: the background analysis kind by kind, for a
// host that shows its progress.
#ifndef VELQUIN_ANALYSIS_ANALYSIS_PROGRESS_H
#define VELQUIN_ANALYSIS_ANALYSIS_PROGRESS_H

#include "analysis/control.h"
#include "analysis/queues.h"
#include "velquin.h"

namespace velquin {

// Slot 1 of the vector (count at least 1) points to an int32_t[15] that
// receives, for video, audio and image in turn: paths queued, paths in hand,
// results waiting for the writer, files analysed since VelquinInit, and the
// kind's analysis threads. Answers 0; 11 for a null vector, a count below 1
// or a null slot 1.
[[nodiscard]] ResultCode reportAnalysisProgress(AnalysisControl &control, AnalysisQueues &queues,
                                                CommandArguments *arguments);

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_ANALYSIS_PROGRESS_H
