/*
 * Gives the analysis threads and their callers common ways to find a kind's state, queue paths,
 * wake sleeping threads and keep the host's batch transaction alive. A path queue changes under
 * its kind's wakeMutex and a result queue under its resultLock. The host's batch runs from begin
 * through repeated checks to commit, and a changed rollback count reveals that it was lost on the
 * way.
 */
#include "analysis/control.h"

#include "analysis/drain.h"
#include "common/log.h"
#include "store/database.h"
#include "store/sqlite_failures.h"
#include "store/write_transaction.h"

namespace velquin {

// Image leaves the switch for the final return, so every path returns a reference. The two lookups
// below work the same way.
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

// Hands out the bare queue without locking; take the kind's wakeMutex before using it.
PathQueue &pathQueueOf(AnalysisQueues &queues, WorkerKind kind) {
  switch (kind) {
    case WorkerKind::Video: return queues.videoPaths;
    case WorkerKind::Audio: return queues.audioPaths;
    case WorkerKind::Image: break;
  }
  return queues.imagePaths;
}

// Notifying under the lock keeps a thread that tests its condition under wakeMutex from missing
// the signal between its test and its wait. All are notified, since a kind may have several
// threads.
void wakeWorker(AnalysisControl &control, WorkerKind kind) {
  WorkerSync &sync = syncOf(control, kind);
  MutexLock lock(sync.wakeMutex);
  sync.wakeCondition.notify_all();
}

void wakeWriter(AnalysisControl &control) {
  MutexLock lock(control.writer.writerWakeMutex);
  // The count stays changed even when nobody is waiting at the time of the notification.
  ++control.writerWakeCount;
  control.writer.writerWakeCondition.notify_one();
}

// Each lock is released before the next is taken, so no lock order arises here.
void wakeAllThreads(AnalysisControl &control) {
  wakeWorker(control, WorkerKind::Video);
  wakeWorker(control, WorkerKind::Audio);
  wakeWorker(control, WorkerKind::Image);
  {
    // The pools' threads held back by a batch test terminateRequested too.
    MutexLock gate(control.poolGate.lock);
    control.poolGate.opened.notify_all();
  }
  // pathSettled is a condition of its own, which the wake-ups above do not reach.
  for (WorkerKind kind : {WorkerKind::Video, WorkerKind::Audio, WorkerKind::Image}) {
    WorkerSync &sync = syncOf(control, kind);
    MutexLock lock(sync.wakeMutex);
    sync.pathSettled.notify_all();
  }
  wakeWriter(control);
}

// The flags are set before the wake-up; a thread woken earlier could find nothing changed and go
// back to sleep.
void requestTermination(AnalysisControl &control) {
  control.writerPaused = false;
  control.terminateRequested = true;
  logLine("@# Execute Framework Termination Process @#\n");
  wakeAllThreads(control);
}

void queuePathForAnalysis(AnalysisQueues &queues, AnalysisControl &control, WorkerKind kind,
                          const char *path) {
  WorkerSync &sync = syncOf(control, kind);
  MutexLock lock(sync.wakeMutex);
  PathQueue &queue = pathQueueOf(queues, kind);
  pushPath(queue, path);
  // Counted after the push: the first path into an empty queue gives 1, sets the active flag and
  // wakes one thread; the next gives 2 and does neither.
  if (queue.count() < 2) {
    activeFlagOf(control, kind) = true;
    sync.wakeCondition.notify_one();
  }
}

// Reaches only results still queued, not those the writer has already taken. The audio lock is
// released before the image lock is taken, and results without a path stay.
void dropQueuedResultsFor(AnalysisQueues &queues, AnalysisControl &control, const std::string &path) {
  {
    WorkerSync &sync = syncOf(control, WorkerKind::Audio);
    MutexLock lock(sync.resultLock);
    queues.moodResults.removeIf([&](const MoodResult &result) { return result.path && *result.path == path; });
  }
  WorkerSync &sync = syncOf(control, WorkerKind::Image);
  MutexLock lock(sync.resultLock);
  queues.imageResults.removeIf([&](const ImageResult &result) { return result.path && *result.path == path; });
}

// Both callbacks refer to `control`, so it must outlive the gate.
WriterGate writerGateOf(AnalysisControl &control) {
  return WriterGate{control.writer.transactionLock, control.writerPaused, control.hostTransactionOpen,
                    [&control] { wakeWriter(control); },
                    [&control](MetadataDb &db) { return checkHostTransaction(control, db); }};
}

namespace {

// An open transaction alone proves nothing, as another may have begun after a rollback. If the
// count was 7 at the start and is 8 now, the batch is lost even with a transaction open.
bool hostTransactionIntact(AnalysisControl &control, MetadataDb &db) {
  return !control.hostTransactionLost && rollbackCount(db) == control.hostTransactionRollbacks;
}

}  // namespace

// Joins a transaction that is already open. The count is noted again after a begin, so that a
// rollback during it is not held against the import.
ResultCode beginImportTransaction(AnalysisControl &control, MetadataDb &db) {
  control.importRollbacks = rollbackCount(db);
  if (transactionOpen(db)) return VELQUIN_OK;
  ResultCode begun = beginWriteTransaction(db);
  control.importRollbacks = rollbackCount(db);
  return begun;
}

// The batch counts as open even when the begin fails; the lost mark then makes later checks and
// the commit answer failure.
ResultCode beginHostTransaction(AnalysisControl &control, MetadataDb &db) {
  control.hostTransactionOpen = true;
  control.hostTransactionLost = false;
  control.hostTransactionRollbacks = rollbackCount(db);
  if (transactionOpen(db)) return VELQUIN_OK;
  ResultCode begun = beginWriteTransaction(db);
  control.hostTransactionRollbacks = rollbackCount(db);
  if (begun != VELQUIN_OK) control.hostTransactionLost = true;
  return begun;
}

ResultCode commitHostTransaction(AnalysisControl &control, MetadataDb &db) {
  control.hostTransactionOpen = false;
  // Must be read before the lost mark is cleared below, because the test depends on it.
  const bool intact = hostTransactionIntact(control, db);
  control.hostTransactionLost = false;
  if (!transactionOpen(db)) {
    // Committed by somebody (an update, the host's own "COMMIT;") with the
    // batch before it, or lost. The stray COMMIT fails and prints as it
    // always has, but is no reason for VELQUIN_CMD_LAST_SQLITE_ERROR to
    // report: the loss's own reason stays.
    int reason = db.lastMainFailure.load();
    (void)executeOn(db, "COMMIT;");
    db.lastMainFailure = reason;
    return intact ? VELQUIN_OK : VELQUIN_DB_FAILURE;
  }
  if (intact) return commitOrAbandon(db);
  // Whatever began after the loss is not the host's batch.
  (void)rollbackIfOpen(db);  // a failure is printed; the answer is VELQUIN_DB_FAILURE already
  return VELQUIN_DB_FAILURE;
}

// Takes transactionLock itself. Once set, the lost mark stays until the next host begin or commit
// clears it, so repeated checks keep failing.
ResultCode checkHostTransaction(AnalysisControl &control, MetadataDb &db) {
  MutexLock transaction(control.writer.transactionLock);
  if (!hostTransactionIntact(control, db)) {
    // At the first sight of the loss, the code of the statement that lost
    // the transaction is still the connection's latest: it is the reason
    // that VELQUIN_CMD_LAST_SQLITE_ERROR gives.
    if (!control.hostTransactionLost) noteConnectionFailure(db.mainConnection);
    control.hostTransactionLost = true;
    return VELQUIN_DB_FAILURE;
  }
  if (transactionOpen(db)) return VELQUIN_OK;
  // Nothing is open, yet no rollback happened: the batch so far was committed, so a new
  // transaction carries it on.
  if (beginWriteTransaction(db) != VELQUIN_OK) {
    control.hostTransactionLost = true;
    return VELQUIN_DB_FAILURE;
  }
  control.hostTransactionRollbacks = rollbackCount(db);
  return VELQUIN_OK;
}

// Made for repeated calls with the caller's own counter, which rises by one on each call that
// finds a kind active.
bool checkWorkersFinished(AnalysisQueues &queues, AnalysisControl &control, int32_t &watchdogCount) {
  bool finished = true;
  if (control.videoWorkerActive || control.audioWorkerActive || control.imageWorkerActive) {
    ++watchdogCount;
    finished = false;
  }
  // The eleventh such call brings the counter to 11 and starts it again from 0; threads are woken
  // only if termination was requested.
  if (watchdogCount > 10) {
    if (control.terminateRequested) {
      logLine("@#@#@#@# Some Thread is still running, Send Signal to Threads to Check~~~!!!!!!!!!\n");
      for (WorkerKind kind : {WorkerKind::Video, WorkerKind::Audio, WorkerKind::Image}) {
        if (!activeFlagOf(control, kind)) continue;
        WorkerSync &sync = syncOf(control, kind);
        MutexLock lock(sync.wakeMutex);
        // Only active kinds with paths still queued are woken, in case an earlier signal went
        // unheard.
        if (!pathQueueOf(queues, kind).empty()) sync.wakeCondition.notify_all();
      }
    }
    watchdogCount = 0;
  }
  return finished;
}

}  // namespace velquin
