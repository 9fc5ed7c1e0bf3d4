#include "analysis/analysis_progress.h"

#include <cstddef>
#include <cstdint>

namespace velquin {
namespace {

constexpr int kValuesPerKind = 5;

// A kind's results with the writer: queued for it, or taken and not yet
// told. Nothing of a video is waiting: its event comes from the worker.
template <typename ResultQueue>
int32_t waitingResults(WorkerSync &sync, const ResultQueue &queue) {
  MutexLock lock(sync.resultLock);
  return queue.count() + static_cast<int32_t>(sync.resultsWithWriter.size());
}

}  // namespace

ResultCode reportAnalysisProgress(AnalysisControl &control, AnalysisQueues &queues, CommandArguments *arguments) {
  if (arguments == nullptr) return VELQUIN_MISSING_ARGUMENT;
  if (static_cast<int32_t>(reinterpret_cast<intptr_t>(arguments[0])) < 1) return VELQUIN_MISSING_ARGUMENT;
  auto *out = static_cast<int32_t *>(arguments[1]);
  if (out == nullptr) return VELQUIN_MISSING_ARGUMENT;
  const WorkerKind kinds[] = {WorkerKind::Video, WorkerKind::Audio, WorkerKind::Image};
  for (std::size_t index = 0; index < 3; ++index) {
    WorkerKind kind = kinds[index];
    WorkerSync &sync = syncOf(control, kind);
    int32_t *row = out + index * kValuesPerKind;
    {
      // Queued, in hand and analysed in one step: a pop moves a file from
      // the first to the second, a settle from the second to the third.
      MutexLock lock(sync.wakeMutex);
      row[0] = pathQueueOf(queues, kind).count();
      row[1] = static_cast<int32_t>(sync.pathsInHand.size());
      row[3] = sync.analysed.load(std::memory_order_relaxed);
    }
    switch (kind) {
      case WorkerKind::Video: row[2] = waitingResults(sync, queues.videoResults); break;
      case WorkerKind::Audio: row[2] = waitingResults(sync, queues.moodResults); break;
      case WorkerKind::Image: row[2] = waitingResults(sync, queues.imageResults); break;
    }
    row[4] = sync.threads.load();
  }
  return VELQUIN_OK;
}

}  // namespace velquin
