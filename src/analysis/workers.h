// The three analysis workers: each takes paths from its queue and hands them
// to its analyser library; mood and image results go to the result writer.
#ifndef VELQUIN_ANALYSIS_WORKERS_H
#define VELQUIN_ANALYSIS_WORKERS_H

#include "analysis/control.h"
#include "analysis/queues.h"

namespace velquin {

void videoWorkerMain(AnalysisControl &control, AnalysisQueues &queues);

// Whether the chapter analyser's build can write its sidecar at a path it
// is given (its optional QelAutoChapterExtractorTo).
bool chapterAnalyserTakesPath();
void audioWorkerMain(AnalysisControl &control, AnalysisQueues &queues);
void imageWorkerMain(AnalysisControl &control, AnalysisQueues &queues);

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_WORKERS_H
