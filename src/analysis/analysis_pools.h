// Level 2: each kind's analysis on a pool of threads. The kind's worker of
// level 1 stays and is joined by further threads running the same loop
// (analysis/workers.h), as many as the configuration's ANALYSIS_THREADS=
// asks, when the kind's analyser says that it may be called from several
// threads at once (its optional "<entry point>ThreadSafe" function). The
// pools take the paths from the kinds' queues in queue order and hand their
// results to the one writer.
#ifndef VELQUIN_ANALYSIS_ANALYSIS_POOLS_H
#define VELQUIN_ANALYSIS_ANALYSIS_POOLS_H

#include <cstdint>
#include <thread>
#include <vector>

#include "analysis/control.h"
#include "analysis/queues.h"

namespace velquin {

// What the loaded analysers allow: looked up by name, asked afresh at each
// call (a host may load another build between two starts of the framework).
struct AnalyserConcurrency {
  bool video = false;
  bool audio = false;
  bool image = false;
  bool of(WorkerKind kind) const;
};
AnalyserConcurrency loadedAnalyserConcurrency();

// Starts the pools, once per framework, on the host's thread: a kind whose
// analyser allows it gets `threads` threads in all (its worker and
// threads - 1 more), appended to `into`, which the caller joins after
// termination was requested; the others keep their worker alone. From
// then on every analysis thread takes its work at a lower scheduling
// priority and waits while a batch import runs. A thread the system
// refuses is left out. Nothing when the pools run already.
void startAnalysisPools(AnalysisControl &control, AnalysisQueues &queues, int32_t threads,
                        std::vector<std::thread> &into);

// Held by a batch import (VELQUIN_CMD_IMPORT_BATCH) for its whole run: the
// pools start no further analysis meanwhile (at level 1 nothing changes).
class BatchAnalysisPause {
 public:
  explicit BatchAnalysisPause(AnalysisControl &control);
  ~BatchAnalysisPause();
  BatchAnalysisPause(const BatchAnalysisPause &) = delete;
  BatchAnalysisPause &operator=(const BatchAnalysisPause &) = delete;

 private:
  AnalysisControl &control_;
};

// The kinds' default pool size: the cores that the host's own thread (the
// import's writes, the result writer's commits) leaves, at least 1.
int32_t defaultAnalysisThreads();

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_ANALYSIS_POOLS_H
