// Coordination of the background threads: the flags that decide who may
// begin and commit on the shared main connection, the locks and condition
// variables, the wake-ups, the control effects of every VelquinAPI code, the
// termination request and the writer's watchdog.
#ifndef VELQUIN_ANALYSIS_CONTROL_H
#define VELQUIN_ANALYSIS_CONTROL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "analysis/queues.h"
#include "common/mutex.h"
#include "common/thread_annotations.h"
#include "store/metadata_db.h"
#include "store/writer_gate.h"
#include "velquin.h"

namespace velquin {

enum class WorkerKind { Video, Audio, Image };

struct WorkerSync {
  Mutex processingLock;  // held by the worker for each whole drain cycle
  // Guards the kind's result queue.
  Mutex resultLock VELQUIN_ACQUIRED_AFTER(processingLock);
  // Guards the kind's PathQueue and the worker's wait.
  Mutex wakeMutex VELQUIN_ACQUIRED_AFTER(processingLock);
  std::condition_variable wakeCondition;
  // The paths the kind's threads are analysing (one at level 1, up to the
  // pool's size at level 2): each added in the same step as its pop and
  // removed only after its result was queued, so a file is always either
  // queued, in hand or waiting for the writer. A path queued twice is in
  // hand twice while the second pop waits for the first analysis to end.
  std::unordered_multiset<std::string> pathsInHand VELQUIN_GUARDED_BY(wakeMutex);
  // Of those, the paths whose analyser call is running. A pool thread that
  // pops a path being analysed on another thread (the file was queued
  // again, say after a change) waits on `pathSettled` until that analysis
  // has queued its result: the later analysis, of the newer content, then
  // reaches the writer last, as one worker would have it.
  std::unordered_set<std::string> pathsAnalysing VELQUIN_GUARDED_BY(wakeMutex);
  std::condition_variable pathSettled;
  // Threads of the kind not ended yet (the worker, and its pool's threads
  // at level 2): the last one to end clears the kind's active flag.
  // Counts the worker from the start: createFramework starts it at once.
  std::atomic<int32_t> threadsRunning{1};
  // Threads of the kind (1 at level 1; the pool's size once it started).
  std::atomic<int32_t> threads{1};
  // Files whose analysis ended (its result queued, or its failure told)
  // since VelquinInit: progress for VELQUIN_CMD_ANALYSIS_PROGRESS.
  std::atomic<int32_t> analysed{0};
  // Paths of the kind's results that the writer took off the result queue
  // and has not settled yet: in hand, or written and waiting for the fate of
  // their batch. Added in the same step as the pop and removed in the same
  // step as a re-queue, so that a result is always queued, with the writer,
  // or settled (told, or dropped).
  std::unordered_multiset<std::string> resultsWithWriter VELQUIN_GUARDED_BY(resultLock);
};

struct WriterSync {
  Mutex batchLock;        // held by the writer for each whole pass
  Mutex writerWakeMutex;  // guards writerWakeCount and the writer's timed wait
  std::condition_variable writerWakeCondition;
  // Makes "test the flags, then BEGIN or COMMIT" one step for the writer and
  // "set the flag, then BEGIN or COMMIT" one step for the host's thread.
  // Without it the writer can commit its batch just after a foreground
  // operation decided to join it, leaving that operation in autocommit mode.
  // Taken after batchLock, never with any other lock held; nothing but the
  // flags and the one statement are done under it.
  Mutex transactionLock VELQUIN_ACQUIRED_AFTER(batchLock, recordLock);
  // Held by the writer around one result's statements and by the host's
  // thread for a whole import (selection, extractor, commit): the extractors
  // write inside savepoints of their own, and a result written in the middle
  // of one would be undone by its rollback. Taken with no other lock held,
  // except transactionLock inside it by the import's commit.
  Mutex recordLock;
};

// Level 2: the pools' hold on new work. Each thread of a pool, before it
// takes its next path, waits here while a batch import of this process
// runs (VELQUIN_CMD_IMPORT_BATCH), so that the batch has the cores and the
// connection to itself; the analyses in hand are finished meanwhile.
struct PoolGate {
  Mutex lock;  // innermost: nothing else is taken under it
  std::condition_variable opened;
  int32_t batchesRunning VELQUIN_GUARDED_BY(lock) = 0;
};

// Lock order: a worker takes its wakeMutex (pop) or resultLock (push) while
// holding its processingLock; the writer takes the resultLocks one at a time
// while holding batchLock. wakeMutex, resultLock and writerWakeMutex are
// innermost; processingLock and batchLock are never taken under another lock.
// The flags are read and written without a lock and tested between records.
// Clang's analysis checks the GUARDED_BY and REQUIRES annotations here; the
// queues of AnalysisQueues are guarded by these locks too, from outside.
struct AnalysisControl {
  int32_t writerWakeCount VELQUIN_GUARDED_BY(writer.writerWakeMutex) = 0;
  std::atomic<bool> videoWorkerActive{false};
  std::atomic<bool> audioWorkerActive{false};
  std::atomic<bool> imageWorkerActive{false};
  std::atomic<bool> writerBatchOpen{false};      // the writer's BEGIN of this pass ran
  // Results the writer wrote in a transaction that a foreground operation
  // took over and committed, not yet decided and told: set by the writer at
  // the end of each pass, with writer.batchLock held, and read under it.
  std::atomic<int32_t> resultsAwaitingDecision{0};
  std::atomic<bool> writerPaused{false};         // a foreground operation holds the main connection
  std::atomic<bool> terminateRequested{false};
  // VELQUIN_CMD_IMPORT_IN_TRANSACTION began it, VELQUIN_CMD_COMMIT_TRANSACTION
  // will commit it.
  std::atomic<bool> hostTransactionOpen{false};
  std::atomic<bool> writerSuspended{false};  // VELQUIN_CMD_CLEAR until VELQUIN_CMD_CLEAR_DONE
  // The host's transaction of VELQUIN_CMD_IMPORT_IN_TRANSACTION failed to begin or was rolled back
  // (by SQLite after an error, or explicitly): the imports of the batch
  // answer VELQUIN_DB_FAILURE until VELQUIN_CMD_COMMIT_TRANSACTION, which
  // answers VELQUIN_DB_FAILURE too and clears it.
  std::atomic<bool> hostTransactionLost{false};
  // The main connection's rollback count when the host's transaction, or
  // the transaction of a command-0 import, began or was joined. Host's
  // thread only.
  uint64_t hostTransactionRollbacks = 0;
  uint64_t importRollbacks = 0;
  WorkerSync video;
  WorkerSync audio;
  WorkerSync image;
  WriterSync writer;
  // Level 2: the kinds' pools run (set once, by the host's thread, before
  // their threads start; never cleared while the framework lives). Every
  // thread of a kind then takes its paths through `poolGate`, at a lower
  // scheduling priority, and each pop wakes a further thread while paths
  // are left.
  std::atomic<bool> poolsActive{false};
  PoolGate poolGate;
};

WorkerSync &syncOf(AnalysisControl &control, WorkerKind kind);
std::atomic<bool> &activeFlagOf(AnalysisControl &control, WorkerKind kind);
PathQueue &pathQueueOf(AnalysisQueues &queues, WorkerKind kind);

// Wakes every thread of the kind (one at level 1, the pool at level 2).
void wakeWorker(AnalysisControl &control, WorkerKind kind);
void wakeWriter(AnalysisControl &control);
void wakeAllThreads(AnalysisControl &control);
// writerPaused := 0, terminateRequested := 1, the termination line, and every
// thread woken (each signal under the lock its waiter tests its predicate in).
void requestTermination(AnalysisControl &control);

// The import's hand-over of a chosen path to a worker: pushed under the
// kind's wakeMutex; the worker is woken (and marked active) only when the
// queue was empty, since otherwise it is already draining. A pool's thread
// that pops a path and leaves more queued wakes the next one in turn.
void queuePathForAnalysis(AnalysisQueues &queues, AnalysisControl &control, WorkerKind kind,
                          const char *path);

// Drops the mood and image results queued for the writer for `path`: they
// were made from content that the file no longer has (it was read again in
// place and is queued for a new analysis). Takes each kind's resultLock.
void dropQueuedResultsFor(AnalysisQueues &queues, AnalysisControl &control, const std::string &path);

// The writer's side of the main connection as the store and the records
// see it: this control's transactionLock, writerPaused, hostTransactionOpen,
// wakeWriter and checkHostTransaction.
[[nodiscard]] WriterGate writerGateOf(AnalysisControl &control);

// The transaction steps of the import and host-transaction commands; each
// is called with writer.transactionLock held.
//
// VELQUIN_CMD_IMPORT: joins the writer's batch while it is still open (the
// import's COMMIT then commits both), or any other transaction open on the
// connection, as every user of the shared connection does; otherwise
// begins its own and takes the write lock with it. VELQUIN_OK, or
// VELQUIN_DB_FAILURE when it could not begin.
[[nodiscard]] ResultCode beginImportTransaction(AnalysisControl &control, MetadataDb &db)
    VELQUIN_REQUIRES(control.writer.transactionLock);
// VELQUIN_CMD_IMPORT_IN_TRANSACTION, the first of a batch: a transaction
// already open (the writer's batch) becomes part of the host's, which the
// writer leaves to VELQUIN_CMD_COMMIT_TRANSACTION. VELQUIN_OK, or
// VELQUIN_DB_FAILURE when it could not begin (the transaction is lost then).
[[nodiscard]] ResultCode beginHostTransaction(AnalysisControl &control, MetadataDb &db)
    VELQUIN_REQUIRES(control.writer.transactionLock);
// VELQUIN_CMD_COMMIT_TRANSACTION: VELQUIN_OK committed (or nothing was
// open); VELQUIN_DB_FAILURE lost or not committed.
[[nodiscard]] ResultCode commitHostTransaction(AnalysisControl &control, MetadataDb &db)
    VELQUIN_REQUIRES(control.writer.transactionLock);

// For an import inside the host's transaction: VELQUIN_OK while the
// transaction is whole; VELQUIN_DB_FAILURE once it was lost (then it stays
// lost until VELQUIN_CMD_COMMIT_TRANSACTION). Takes writer.transactionLock. A
// transaction that somebody committed in the middle of the batch (an update,
// the host's own "COMMIT;") is followed by a new one, so that the batch
// never goes on in autocommit mode.
[[nodiscard]] ResultCode checkHostTransaction(AnalysisControl &control, MetadataDb &db)
    VELQUIN_EXCLUDES(control.writer.transactionLock);

// The writer's test at termination: true when no worker is active any more.
// Every 11th failed test prints the watchdog line and re-signals workers
// that are active and still have queued paths.
[[nodiscard]] bool checkWorkersFinished(AnalysisQueues &queues, AnalysisControl &control, int32_t &watchdogCount);

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_CONTROL_H
