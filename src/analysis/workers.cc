#include "analysis/workers.h"

#include <mutex>
#include <optional>
#include <string>

#include "analysis/control.h"
#include "analysis/face_results.h"
#include "analysis/pending_analysis.h"
#include "common/host_events.h"
#include "common/log.h"
#include "common/platform.h"
#include "extractors/sibling_entry_points.h"
#include "quarantine/quarantine.h"

namespace velquin {
namespace {

struct WorkerPlan {
  WorkerKind kind;
  JournalRole role;
  const char *endMessage;
  void (*process)(AnalysisControl &control, AnalysisQueues &queues, const std::string &path);
};

void processVideo(AnalysisControl &, AnalysisQueues &, const std::string &path) {
  auto wide = utf8ToWide(path.c_str());
  if (!wide || wide->empty()) return notifyAnalysisFailed(path);
  // Paths of up to three characters cannot name a video file.
  if (wide->size() <= 3) return notifyAnalysisFailed(path);
  if (QelAutoChapterExtractor(wide->c_str()) != 0) return notifyAnalysisFailed(path);
  notifyHost(VELQUIN_EVENT_CHAPTERS_READY, path.c_str());
}

void processAudio(AnalysisControl &control, AnalysisQueues &queues, const std::string &path) {
  // The ANSI code page form on Windows (by way of UTF-16); UTF-8 here.
  auto narrow = narrowPathOf(path.c_str());
  if (!narrow) return notifyAnalysisFailed(path);
  // An analyser that leaves the value untouched yields 5; its return value
  // is not consulted, only the mood.
  int32_t mood = 5;
  QelMoodExtractor(narrow->c_str(), &mood);
  if (static_cast<uint32_t>(mood - 1) > 4u) return notifyAnalysisFailed(path);  // 0, negatives and values above 5
  MutexLock lock(control.audio.resultLock);
  pushMoodResult(queues.moodResults, mood, path.c_str());
}

void processImage(AnalysisControl &control, AnalysisQueues &queues, const std::string &path) {
  std::string copy = path;
  int32_t values[4] = {0, 0, 0, 0};
  if (QelImageExtractor(copy.c_str(), &values[0], &values[1], &values[2], &values[3]) != 0)
    return notifyAnalysisFailed(path);
  // Decoded a second time, for the detector's larger picture; only when
  // detection is deferred here.
  FaceResults faces = deferredFacesOf(path);
  MutexLock lock(control.image.resultLock);
  pushImageResult(queues.imageResults, path.c_str(), values[0], values[1], values[2], values[3], nullptr,
                  std::move(faces));
}

std::optional<std::string> popPath(WorkerSync &sync, PathQueue &queue) {
  MutexLock lock(sync.wakeMutex);
  std::unique_ptr<PathRecord> record = queue.popFront();
  if (!record) return std::nullopt;
  sync.pathInHand = record->path;
  return std::move(record->path);
}

void runWorker(const WorkerPlan &plan, AnalysisControl &control, AnalysisQueues &queues) {
  WorkerSync &sync = syncOf(control, plan.kind);
  PathQueue &queue = pathQueueOf(queues, plan.kind);
  for (;;) {
    {
      MutexLock lock(sync.wakeMutex);
      // One wait; the drain cycle copes with a spurious or early return.
      if (queue.empty() && !control.terminateRequested) sync.wakeCondition.wait(lock.native());
    }
    {
      MutexLock processing(sync.processingLock);
      while (auto path = popPath(sync, queue)) {
        // A quarantined file gives no result either: the host hears so, and
        // command 17 keeps its promise that every queued file was told.
        if (!analyseUnlessQuarantined(plan.role, *path, [&] { plan.process(control, queues, *path); }))
          notifyAnalysisFailed(*path);
        settlePathInHand(sync);
        if (control.terminateRequested) break;
      }
    }
    if (control.terminateRequested) break;
  }
  logLine("%s", plan.endMessage);
  activeFlagOf(control, plan.kind) = false;
  wakeWriter(control);
}

}  // namespace

void videoWorkerMain(AnalysisControl &control, AnalysisQueues &queues) {
  runWorker({WorkerKind::Video, JournalRole::Video, "@# (Video) Request has been finalized, breaking loop process\n",
             processVideo},
            control, queues);
}

void audioWorkerMain(AnalysisControl &control, AnalysisQueues &queues) {
  runWorker({WorkerKind::Audio, JournalRole::Audio, "@# (Audio) Request has been finalized, breaking loop process\n",
             processAudio},
            control, queues);
}

void imageWorkerMain(AnalysisControl &control, AnalysisQueues &queues) {
  runWorker({WorkerKind::Image, JournalRole::Image, "@# (Image) Request has been finalized, breaking loop process\n",
             processImage},
            control, queues);
}

}  // namespace velquin
