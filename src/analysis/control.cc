#include "analysis/control.h"

#include "analysis/drain.h"
#include "common/log.h"
#include "framework/runtime.h"
#include "store/database.h"
#include "store/sqlite_failures.h"
#include "store/write_transaction.h"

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

namespace {

// Command 0: joins the writer's batch while it is still open (the import's
// COMMIT then commits both), or any other transaction open on the
// connection, as every user of the shared connection does; otherwise begins
// its own and takes the write lock with it.
ResultCode beginImportTransaction(AnalysisControl &control, MetadataDb &db) {
  control.importRollbacks = rollbackCount(db);
  if (transactionOpen(db)) return 0;
  ResultCode begun = beginWriteTransaction(db);
  control.importRollbacks = rollbackCount(db);
  return begun;
}

// Command 9. A transaction already open (the writer's batch) becomes part
// of the host's: the writer leaves it to command 10.
ResultCode beginHostTransaction(AnalysisControl &control, MetadataDb &db) {
  control.hostTransactionOpen = true;
  control.hostTransactionLost = false;
  control.hostTransactionRollbacks = rollbackCount(db);
  if (transactionOpen(db)) return 0;
  ResultCode begun = beginWriteTransaction(db);
  control.hostTransactionRollbacks = rollbackCount(db);
  if (begun != 0) control.hostTransactionLost = true;
  return begun;
}

bool hostTransactionIntact(AnalysisControl &control, MetadataDb &db) {
  return !control.hostTransactionLost && rollbackCount(db) == control.hostTransactionRollbacks;
}

// Command 10: 0 committed (or nothing was open); 15 lost or not committed.
ResultCode commitHostTransaction(AnalysisControl &control, MetadataDb &db) {
  control.hostTransactionOpen = false;
  const bool intact = hostTransactionIntact(control, db);
  control.hostTransactionLost = false;
  if (!transactionOpen(db)) {
    // Committed by somebody (an update, the host's own "COMMIT;") with the
    // batch before it, or lost. The stray COMMIT fails and prints as it
    // always has, but is no reason for command 18 to report: the loss's
    // own reason stays.
    int reason = db.lastMainFailure.load();
    (void)executeStatement("COMMIT;", db);
    db.lastMainFailure = reason;
    return intact ? 0 : 15;
  }
  if (intact) return commitOrAbandon(db);
  // Whatever began after the loss is not the host's batch.
  (void)rollbackIfOpen(db);  // a failure is printed; the answer is 15 already
  return 15;
}

}  // namespace

ResultCode checkHostTransaction(AnalysisControl &control, MetadataDb &db) {
  std::lock_guard transaction(control.writer.transactionLock);
  if (!hostTransactionIntact(control, db)) {
    // At the first sight of the loss, the code of the statement that lost
    // the transaction is still the connection's latest: it is the reason
    // that command 18 gives.
    if (!control.hostTransactionLost) noteConnectionFailure(db.mainConnection);
    control.hostTransactionLost = true;
    return 15;
  }
  if (transactionOpen(db)) return 0;
  if (beginWriteTransaction(db) != 0) {
    control.hostTransactionLost = true;
    return 15;
  }
  control.hostTransactionRollbacks = rollbackCount(db);
  return 0;
}

ResultCode applyControlCommand(int32_t code) {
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
    return 0;
  }
  if (code == 11) {
    requestTermination(control);
    return 0;
  }
  ResultCode verdict = 0;
  std::unique_lock transaction(control.writer.transactionLock);
  switch (code) {
    case 0:
      control.writerPaused = true;
      control.terminateRequested = false;
      verdict = beginImportTransaction(control, db);
      break;
    case 1:
      control.writerPaused = false;
      if (transactionOpen(db)) {
        verdict = commitOrAbandon(db);
      } else {
        // Nothing to commit; the executor prints the stray COMMIT as ever,
        // and nothing is lost by it.
        (void)executeStatement("COMMIT;", db);
      }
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
      if (!control.hostTransactionOpen) verdict = beginHostTransaction(control, db);
      break;
    case 10:
      control.writerPaused = false;
      if (control.hostTransactionOpen) verdict = commitHostTransaction(control, db);
      transaction.unlock();
      wakeAllThreads(control);
      break;
    default:
      break;
  }
  return verdict;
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
