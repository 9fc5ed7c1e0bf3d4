#include "analysis/control.h"

#include "analysis/drain.h"
#include "common/log.h"
#include "framework/runtime.h"
#include "store/database.h"

namespace velquin {

WorkerSync &syncOf(AnalysisControl &control, WorkerKind kind) {
  switch (kind) {
    case WorkerKind::Video: return control.video;
    case WorkerKind::Audio: return control.audio;
    case WorkerKind::Image: break;
  }
  return control.image;
}

std::atomic<bool> &activeFlagOf(AnalysisControl &control, WorkerKind kind) {
  switch (kind) {
    case WorkerKind::Video: return control.videoWorkerActive;
    case WorkerKind::Audio: return control.audioWorkerActive;
    case WorkerKind::Image: break;
  }
  return control.imageWorkerActive;
}

PathQueue &pathQueueOf(AnalysisQueues &queues, WorkerKind kind) {
  switch (kind) {
    case WorkerKind::Video: return queues.videoPaths;
    case WorkerKind::Audio: return queues.audioPaths;
    case WorkerKind::Image: break;
  }
  return queues.imagePaths;
}

void wakeWorker(AnalysisControl &control, WorkerKind kind) {
  WorkerSync &sync = syncOf(control, kind);
  std::lock_guard lock(sync.wakeMutex);
  sync.wakeCondition.notify_one();
}

void wakeWriter(AnalysisControl &control) {
  std::lock_guard lock(control.writer.writerWakeMutex);
  ++control.writerWakeCount;
  control.writer.writerWakeCondition.notify_one();
}

void wakeAllThreads(AnalysisControl &control) {
  wakeWorker(control, WorkerKind::Video);
  wakeWorker(control, WorkerKind::Audio);
  wakeWorker(control, WorkerKind::Image);
  wakeWriter(control);
}

void requestTermination(AnalysisControl &control) {
  control.writerPaused = false;
  control.terminateRequested = true;
  logLine("@# Execute Framework Termination Process @#\n");
  wakeAllThreads(control);
}

void queuePathForAnalysis(AnalysisQueues &queues, AnalysisControl &control, WorkerKind kind,
                          const char *path) {
  WorkerSync &sync = syncOf(control, kind);
  std::lock_guard lock(sync.wakeMutex);
  PathQueue &queue = pathQueueOf(queues, kind);
  pushPath(queue, path);
  if (queue.count() < 2) {
    activeFlagOf(control, kind) = true;
    sync.wakeCondition.notify_one();
  }
}

void applyControlCommand(int32_t code) {
  Runtime &rt = runtime();
  AnalysisControl &control = *rt.control;
  MetadataDb &db = database();
  if (code == 7) {
    {
      std::lock_guard transaction(control.writer.transactionLock);
      control.writerSuspended = true;
      control.writerPaused = true;
    }
    drainAllQueues();
    return;
  }
  if (code == 11) {
    requestTermination(control);
    return;
  }
  std::unique_lock transaction(control.writer.transactionLock);
  switch (code) {
    case 0:
      control.writerPaused = true;
      control.terminateRequested = false;
      // Join the writer's batch only while it is still open: an earlier
      // import may have committed it, and the writer's pass then goes on in
      // autocommit mode, which this import must not share.
      if (!control.writerBatchOpen || sqlite3_get_autocommit(db.mainConnection)) executeStatement("BEGIN;", db);
      break;
    case 1:
      control.writerPaused = false;
      executeStatement("COMMIT;", db);
      break;
    case 5:
      control.writerPaused = true;
      break;
    case 6:
      control.writerPaused = false;
      transaction.unlock();
      wakeWriter(control);
      break;
    case 8:
      control.writerPaused = false;
      control.writerSuspended = false;
      break;
    case 9:
      control.terminateRequested = false;
      if (!control.hostTransactionOpen) {
        control.hostTransactionOpen = true;
        executeStatement("BEGIN;", db);
      }
      break;
    case 10:
      control.writerPaused = false;
      if (control.hostTransactionOpen) {
        control.hostTransactionOpen = false;
        executeStatement("COMMIT;", db);
      }
      transaction.unlock();
      wakeAllThreads(control);
      break;
    default:
      break;
  }
}

bool checkWorkersFinished(AnalysisQueues &queues, AnalysisControl &control, int32_t &watchdogCount) {
  bool finished = true;
  if (control.videoWorkerActive || control.audioWorkerActive || control.imageWorkerActive) {
    ++watchdogCount;
    finished = false;
  }
  if (watchdogCount > 10) {
    if (control.terminateRequested) {
      logLine("@#@#@#@# Some Thread is still running, Send Signal to Threads to Check~~~!!!!!!!!!\n");
      for (WorkerKind kind : {WorkerKind::Video, WorkerKind::Audio, WorkerKind::Image}) {
        if (!activeFlagOf(control, kind)) continue;
        WorkerSync &sync = syncOf(control, kind);
        std::lock_guard lock(sync.wakeMutex);
        if (!pathQueueOf(queues, kind).empty()) sync.wakeCondition.notify_one();
      }
    }
    watchdogCount = 0;
  }
  return finished;
}

}  // namespace velquin
