#include "analysis/analysis_pools.h"

#include <algorithm>

#include "analysis/workers.h"
#include "common/platform.h"
#include "extractors/sibling_entry_points.h"

namespace velquin {
namespace {

constexpr WorkerKind kKinds[] = {WorkerKind::Video, WorkerKind::Audio, WorkerKind::Image};

// The analyser's answer, when it has the function at all.
template <typename EntryPoint>
bool allowsConcurrentCalls(EntryPoint entryPoint, const char *name) {
  auto function =
      reinterpret_cast<VelquinThreadSafeFunction>(functionBeside(reinterpret_cast<const void *>(entryPoint), name));
  return function != nullptr && function() != 0;
}

}  // namespace

bool AnalyserConcurrency::of(WorkerKind kind) const {
  switch (kind) {
    case WorkerKind::Video: return video;
    case WorkerKind::Audio: return audio;
    case WorkerKind::Image: break;
  }
  return image;
}

AnalyserConcurrency loadedAnalyserConcurrency() {
  AnalyserConcurrency allowed;
  allowed.video = allowsConcurrentCalls(&QelAutoChapterExtractor, "QelAutoChapterExtractorThreadSafe");
  allowed.audio = allowsConcurrentCalls(&QelMoodExtractor, "QelMoodExtractorThreadSafe");
  allowed.image = allowsConcurrentCalls(&QelImageExtractor, "QelImageExtractorThreadSafe");
  return allowed;
}

void startAnalysisPools(AnalysisControl &control, AnalysisQueues &queues, int32_t threads,
                        std::vector<std::thread> &into) {
  if (control.poolsActive.exchange(true)) return;
  AnalyserConcurrency allowed = loadedAnalyserConcurrency();
  // The workers waiting now take up the pool's rules at their next file.
  wakeAllThreads(control);
  // Each further thread has a crash record of its own, handed out in start
  // order across the kinds.
  std::size_t journalSlot = 0;
  for (WorkerKind kind : kKinds) {
    WorkerSync &sync = syncOf(control, kind);
    int32_t wanted = allowed.of(kind) ? std::max(threads, 1) : 1;
    for (int32_t started = 1; started < wanted; ++started) {
      // Counted before it runs, so that the kind's last thread to end is
      // known whichever ends first.
      sync.threadsRunning.fetch_add(1);
      try {
        into.emplace_back(
            [kind, journalSlot, &control, &queues] { poolWorkerMain(kind, journalSlot, control, queues); });
      } catch (...) {  // std::system_error (no thread) or std::bad_alloc
        sync.threadsRunning.fetch_sub(1);
        break;
      }
      sync.threads.fetch_add(1);
      ++journalSlot;
    }
  }
}

BatchAnalysisPause::BatchAnalysisPause(AnalysisControl &control) : control_(control) {
  MutexLock gate(control_.poolGate.lock);
  ++control_.poolGate.batchesRunning;
}

BatchAnalysisPause::~BatchAnalysisPause() {
  MutexLock gate(control_.poolGate.lock);
  --control_.poolGate.batchesRunning;
  control_.poolGate.opened.notify_all();
}

int32_t defaultAnalysisThreads() {
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? static_cast<int32_t>(cores - 1) : 1;
}

}  // namespace velquin
