#include "analysis/workers.h"

#include <mutex>
#include <optional>
#include <string>

#include "analysis/control.h"
#include "analysis/face_results.h"
#include "analysis/pending_analysis.h"
#include "common/chapter_sidecars.h"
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

// The analyser's entry point that writes the sidecar where it is told, if
// its build has one.
VelquinChapterToPathFunction chapterToPath() {
  static const VelquinChapterToPathFunction function = reinterpret_cast<VelquinChapterToPathFunction>(
      functionBeside(reinterpret_cast<const void *>(&QelAutoChapterExtractor), "QelAutoChapterExtractorTo"));
  return function;
}

}  // namespace

bool chapterAnalyserTakesPath() { return chapterToPath() != nullptr; }

namespace {

void processVideo(AnalysisControl &, AnalysisQueues &, const std::string &path) {
  auto wide = utf8ToWide(path.c_str());
  if (!wide || wide->empty()) return notifyAnalysisFailed(path);
  // Paths of up to three characters cannot name a video file.
  if (wide->size() <= 3) return notifyAnalysisFailed(path);
  int32_t result = 0;
  if (chapterSidecarFolder()) {
    // The library's own folder (level 2): the sidecar under the video's path there.
    std::optional<std::string> sidecar = chapterSidecarPathOf(path.c_str());
    if (!sidecar || !makeSidecarFolders(*sidecar)) return notifyAnalysisFailed(path);
    result = chapterToPath()(wide->c_str(), sidecar->c_str());
  } else {
    result = QelAutoChapterExtractor(wide->c_str());
  }
  if (result != 0) return notifyAnalysisFailed(path);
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

const WorkerPlan kPlans[] = {
    {WorkerKind::Video, JournalRole::Video, "@# (Video) Request has been finalized, breaking loop process\n",
     processVideo},
    {WorkerKind::Audio, JournalRole::Audio, "@# (Audio) Request has been finalized, breaking loop process\n",
     processAudio},
    {WorkerKind::Image, JournalRole::Image, "@# (Image) Request has been finalized, breaking loop process\n",
     processImage},
};

const WorkerPlan &planOf(WorkerKind kind) {
  for (const WorkerPlan &plan : kPlans) {
    if (plan.kind == kind) return plan;
  }
  return kPlans[0];
}

// Level 2: before each path, the pool waits while a batch import runs.
// False once termination is requested.
bool waitForPoolTurn(AnalysisControl &control) {
  PoolGate &gate = control.poolGate;
  MutexLock lock(gate.lock);
  while (gate.batchesRunning > 0 && !control.terminateRequested) gate.opened.wait(lock.native());
  return !control.terminateRequested;
}

// The oldest queued path, now in hand. In a pool, a path whose earlier
// analysis still runs on another thread is held back until that one has
// queued its result, and the next thread is woken while paths are left.
std::optional<std::string> popPath(AnalysisControl &control, WorkerSync &sync, PathQueue &queue) {
  MutexLock lock(sync.wakeMutex);
  std::unique_ptr<PathRecord> record = queue.popFront();
  if (!record) return std::nullopt;
  sync.pathsInHand.insert(record->path);
  if (control.poolsActive) {
    if (!queue.empty()) sync.wakeCondition.notify_one();
    while (sync.pathsAnalysing.count(record->path) != 0 && !control.terminateRequested)
      sync.pathSettled.wait(lock.native());
    if (sync.pathsAnalysing.count(record->path) != 0) {
      // Termination came first: the path goes the way of the queued ones.
      sync.pathsInHand.erase(sync.pathsInHand.find(record->path));
      return std::nullopt;
    }
  }
  sync.pathsAnalysing.insert(record->path);
  return std::move(record->path);
}

// The kind's worker keeps its kind's crash record; each further thread of a
// pool has a record of its own (`poolSlot`), so that a crash in any of them
// quarantines the file that thread was analysing.
struct ThreadRole {
  bool kindsWorker;
  std::size_t poolSlot;
};

bool analyseRecorded(const WorkerPlan &plan, const ThreadRole &thread, const std::string &path,
                     AnalysisControl &control, AnalysisQueues &queues) {
  auto analyse = [&] { plan.process(control, queues, path); };
  if (thread.kindsWorker) return analyseUnlessQuarantined(plan.role, path, analyse);
  return analyseUnlessQuarantined(plan.role, thread.poolSlot, path, analyse);
}

// One thread's drain cycle: paths until the queue is empty or termination.
void drainQueue(const WorkerPlan &plan, const ThreadRole &thread, AnalysisControl &control, AnalysisQueues &queues,
                bool &lowered) {
  WorkerSync &sync = syncOf(control, plan.kind);
  PathQueue &queue = pathQueueOf(queues, plan.kind);
  for (;;) {
    if (control.poolsActive) {
      if (!lowered) {
        lowerCurrentThreadPriority();  // an import or a request of serve goes first
        lowered = true;
      }
      if (!waitForPoolTurn(control)) return;
    }
    std::optional<std::string> path = popPath(control, sync, queue);
    if (!path) return;
    // A quarantined file gives no result either: the host hears so, and
    // command 17 keeps its promise that every queued file was told.
    if (!analyseRecorded(plan, thread, *path, control, queues)) notifyAnalysisFailed(*path);
    settlePathInHand(sync, *path);
    if (control.terminateRequested) return;
  }
}

// Every thread of a kind runs this loop: the worker of level 1 holds its
// processingLock for each whole drain cycle, as ever; a pool's further
// threads take no such lock, which would make them one worker again.
void runWorker(const WorkerPlan &plan, const ThreadRole &thread, AnalysisControl &control, AnalysisQueues &queues) {
  WorkerSync &sync = syncOf(control, plan.kind);
  PathQueue &queue = pathQueueOf(queues, plan.kind);
  bool lowered = false;
  for (;;) {
    {
      MutexLock lock(sync.wakeMutex);
      // One wait; the drain cycle copes with a spurious or early return.
      if (queue.empty() && !control.terminateRequested) sync.wakeCondition.wait(lock.native());
    }
    if (thread.kindsWorker) {
      MutexLock processing(sync.processingLock);
      drainQueue(plan, thread, control, queues, lowered);
    } else {
      drainQueue(plan, thread, control, queues, lowered);
    }
    if (control.terminateRequested) break;
  }
  // The writer waits at termination until the kind's last thread has ended;
  // that one says the kind is finished.
  if (sync.threadsRunning.fetch_sub(1) == 1) {
    logLine("%s", plan.endMessage);
    activeFlagOf(control, plan.kind) = false;
  }
  wakeWriter(control);
}

}  // namespace

void videoWorkerMain(AnalysisControl &control, AnalysisQueues &queues) {
  runWorker(planOf(WorkerKind::Video), ThreadRole{true, 0}, control, queues);
}

void audioWorkerMain(AnalysisControl &control, AnalysisQueues &queues) {
  runWorker(planOf(WorkerKind::Audio), ThreadRole{true, 0}, control, queues);
}

void imageWorkerMain(AnalysisControl &control, AnalysisQueues &queues) {
  runWorker(planOf(WorkerKind::Image), ThreadRole{true, 0}, control, queues);
}

void poolWorkerMain(WorkerKind kind, std::size_t journalSlot, AnalysisControl &control, AnalysisQueues &queues) {
  runWorker(planOf(kind), ThreadRole{false, journalSlot}, control, queues);
}

}  // namespace velquin
