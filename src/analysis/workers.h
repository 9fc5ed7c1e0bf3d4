// The three analysis workers: each takes paths from its queue and hands them
// to its analyser library; mood and image results go to the result writer.
// At level 2 each kind's worker is joined by the threads of its pool
// (analysis/analysis_pools.h), which run the same loop.
#ifndef VELQUIN_ANALYSIS_WORKERS_H
#define VELQUIN_ANALYSIS_WORKERS_H

#include <cstddef>

#include "analysis/control.h"
#include "analysis/queues.h"

namespace velquin {

void videoWorkerMain(AnalysisControl &control, AnalysisQueues &queues);

// Whether the chapter analyser's build can write its sidecar at a path it
// is given (its optional QelAutoChapterExtractorTo).
bool chapterAnalyserTakesPath();
void audioWorkerMain(AnalysisControl &control, AnalysisQueues &queues);
void imageWorkerMain(AnalysisControl &control, AnalysisQueues &queues);

// A further thread of the kind's pool (level 2), with its own crash-journal
// record `journalSlot` (quarantine/crash_journal.h, kPoolSlots; one past
// them: no record). The kind's threadsRunning must count it before it
// starts.
void poolWorkerMain(WorkerKind kind, std::size_t journalSlot, AnalysisControl &control, AnalysisQueues &queues);

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_WORKERS_H
