#include "analysis/result_writer.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "analysis/control.h"
#include "analysis/pending_results.h"
#include "common/host_events.h"
#include "common/log.h"
#include "common/sqlite_owners.h"
#include "store/database.h"
#include "store/lookups.h"
#include "store/sqlite_failures.h"
#include "store/write_transaction.h"

namespace velquin {
namespace {

// More re-queues than this without a stored result end a loop at termination.
constexpr int32_t kTerminationCutOff = 10;

// State of the writer thread across its passes.
struct WriterState {
  WriterState(AnalysisControl &c, AnalysisQueues &q, const std::atomic<MetadataDb *> &published)
      : control(c), queues(q), publishedDb(published) {}
  AnalysisControl &control;
  AnalysisQueues &queues;
  const std::atomic<MetadataDb *> &publishedDb;
  MetadataDb *db = nullptr;
  int32_t consecutiveFailures = 0;
  int32_t watchdogCount = 0;
  // Written, not yet known to be committed; the host hears of them later.
  PendingResults pending;
  // The main connection's rollback count when the batch began: a change
  // means the batch's transaction was rolled back.
  uint64_t batchRollbacks = 0;
  // The batch's transaction ended under the writer (committed by somebody
  // else, or rolled back by SQLite): nothing more is written in this pass,
  // since it would run in autocommit mode.
  bool batchEnded = false;
};

bool heldByForeground(const AnalysisControl &control) {
  return control.writerPaused || control.hostTransactionOpen;
}

// Before each record and at the loops' exits: a foreground operation holds
// the connection, or the batch is gone.
bool passStopped(const WriterState &state) { return heldByForeground(state.control) || state.batchEnded; }

bool cutOffReached(WriterState &state) {
  if (state.consecutiveFailures > kTerminationCutOff && state.control.terminateRequested) {
    state.consecutiveFailures = 0;
    return true;
  }
  return false;
}

// Sent after the locks are released: a callback may call into the framework.
void notifyHostOfAll(const std::vector<HostEvent> &events) {
  for (const HostEvent &event : events) notifyHost(event.code, event.path.c_str());
}

// A batch that a foreground operation committed may have removed the rows
// its results were written to (the file deleted, or imported again as a
// changed file): such a result is in no row, and only a new analysis of the
// file is told. A lookup that fails leaves the event as it is.
void notifyHostOfThoseStillStored(WriterState &state, const std::vector<HostEvent> &events) {
  for (const HostEvent &event : events) {
    MediaKind kind = event.code == VELQUIN_EVENT_MOOD_STORED ? VELQUIN_KIND_AUDIO : VELQUIN_KIND_IMAGE;
    auto id = lookupIdByPath(*state.db, event.path.c_str(), kind, ReadOn::LookupConnection);
    if (!id || (!isDbLockedMarker(id) && *id != event.id)) continue;
    notifyHost(event.code, event.path.c_str());
  }
}

// With transactionLock held, once the batch's transaction is over: its
// results are stored when no rollback happened since the batch began.
std::vector<HostEvent> decidePending(WriterState &state) {
  if (rollbackCount(*state.db) == state.batchRollbacks) return state.pending.takeCommitted(state.control);
  state.pending.requeueLost(state.queues, state.control);
  return {};
}

// The results of a batch that a foreground operation took over (an import
// joined it and committed it) or that ended under the writer: decided once
// no transaction is open any more.
void settlePending(WriterState &state) {
  if (state.pending.empty() || state.db == nullptr) return;
  std::vector<HostEvent> events;
  {
    MutexLock transaction(state.control.writer.transactionLock);
    if (transactionOpen(*state.db)) return;  // its owner has yet to commit it
    events = decidePending(state);
  }
  notifyHostOfThoseStillStored(state, events);
}

// The batch ends with COMMIT unless a foreground operation holds the main
// connection: then the open transaction is the foreground's to commit (the
// import's, the sweep's, or the host's transaction from
// VELQUIN_CMD_IMPORT_IN_TRANSACTION to VELQUIN_CMD_COMMIT_TRANSACTION), and
// its results are decided at a later pass.
void commitUnlessHeld(WriterState &state) {
  BusyWaitBudget wait(kMainConnectionBusyTimeoutMs);  // a commit waits for readers
  std::vector<HostEvent> events;
  bool committedHere = false;
  {
    MutexLock transaction(state.control.writer.transactionLock);
    if (heldByForeground(state.control)) return;
    // An import that joined the batch may have committed it already; a
    // second COMMIT would only fail and print.
    committedHere = transactionOpen(*state.db);
    if (committedHere && commitOrAbandon(*state.db) != VELQUIN_OK) {
      state.pending.requeueLost(state.queues, state.control);
      return;
    }
    events = decidePending(state);
  }
  if (committedHere) {
    notifyHostOfAll(events);
  } else {
    notifyHostOfThoseStillStored(state, events);  // somebody else committed it
  }
}

// The batch takes the write lock as it begins, without waiting: another
// process's import may hold it for a whole batch, and the results wait
// queued for the next pass rather than holding the shared connection. A
// transaction already open on the connection is joined, as ever.
bool beginBatch(WriterState &state) {
  MutexLock transaction(state.control.writer.transactionLock);
  AnalysisControl &control = state.control;
  if (control.writerPaused || control.hostTransactionOpen || control.writerSuspended) return false;
  if (!transactionOpen(*state.db) && beginWriteTransactionNow(*state.db) != 0) return false;
  // Results still pending from an earlier batch share this transaction's fate.
  if (state.pending.empty()) state.batchRollbacks = rollbackCount(*state.db);
  state.batchEnded = false;
  control.writerBatchOpen = true;
  return true;
}

void drainVideoResults(WriterState &state) {
  for (;;) {
    if (passStopped(state)) return;
    std::unique_ptr<VideoResult> record;
    {
      MutexLock lock(state.control.video.resultLock);
      record = state.queues.videoResults.popFront();
    }
    if (!record) return;
    record.reset();  // nothing of a video result is stored
    if (cutOffReached(state)) return;
  }
}

// What became of one result: stored, dropped (its file has no row), or
// re-queued for a later try.
enum class Outcome { Stored, Dropped, Requeued };

// True when every record now queued has failed once since the last stored
// result of this loop: trying on at once would only spin on a busy database,
// so the loop is left and the results wait for the next pass.
bool wholeRoundFailed(int32_t failuresInRound, Mutex &lock, int32_t (*queued)(AnalysisQueues &),
                      AnalysisQueues &queues) {
  if (failuresInRound == 0) return false;
  MutexLock guard(lock);
  return failuresInRound >= queued(queues);
}

// One result's statements run under recordLock, so that they never land
// inside an import's own savepoint, whose rollback would take them along.
// Nothing is written once the batch's transaction is gone: the statement
// would commit by itself, outside the batch whose fate decides the event.
bool writeUnderRecordLock(WriterState &state, const std::function<ResultCode()> &write) {
  MutexLock record(state.control.writer.recordLock);
  if (!transactionOpen(*state.db) || rollbackCount(*state.db) != state.batchRollbacks) {
    state.batchEnded = true;
    return false;
  }
  return write() == 0;
}

// A result taken off its queue is the writer's until it is settled.
Outcome dropResult(WorkerSync &sync, const std::optional<std::string> &path) {
  MutexLock lock(sync.resultLock);
  releaseResultPath(sync, path);
  return Outcome::Dropped;
}

Outcome storeMood(WriterState &state, MoodResult &record) {
  auto id = lookupIdByPath(*state.db, record.path ? record.path->c_str() : nullptr, VELQUIN_KIND_AUDIO,
                           ReadOn::LookupConnection);
  if (!id) return dropResult(state.control.audio, record.path);
  if (!isDbLockedMarker(id) &&
      writeUnderRecordLock(state, [&] { return writeMoodResult(*state.db, id->c_str(), &record); })) {
    state.consecutiveFailures = 0;
    state.pending.addMood(record, *id);
    return Outcome::Stored;
  }
  {
    MutexLock lock(state.control.audio.resultLock);
    pushMoodResult(state.queues.moodResults, record.mood, record.path ? record.path->c_str() : nullptr);
    releaseResultPath(state.control.audio, record.path);
  }
  ++state.consecutiveFailures;
  return Outcome::Requeued;
}

void drainMoodResults(WriterState &state) {
  int32_t failuresInRound = 0;
  while (!passStopped(state)) {
    std::unique_ptr<MoodResult> record;
    {
      MutexLock lock(state.control.audio.resultLock);
      record = state.queues.moodResults.popFront();
      if (record) holdResultPath(state.control.audio, record->path);
    }
    if (record) {
      Outcome outcome = storeMood(state, *record);
      failuresInRound = outcome == Outcome::Stored ? 0 : failuresInRound + (outcome == Outcome::Requeued);
    }
    if (cutOffReached(state) || !record) return;
    if (wholeRoundFailed(failuresInRound, state.control.audio.resultLock,
                         [](AnalysisQueues &q) { return q.moodResults.count(); }, state.queues))
      return;
  }
}

Outcome storeImage(WriterState &state, std::unique_ptr<ImageResult> record) {
  if (!record->path) return Outcome::Dropped;
  auto id = lookupIdByPath(*state.db, record->path->c_str(), VELQUIN_KIND_IMAGE, ReadOn::LookupConnection);
  if (!id) return dropResult(state.control.image, record->path);
  std::unique_ptr<ThumbnailPair> written = copyThumbnails(record->thumbnails.get());
  if (!isDbLockedMarker(id) &&
      writeUnderRecordLock(state, [&] { return writeImageResult(*state.db, id->c_str(), record.get()); })) {
    state.consecutiveFailures = 0;
    state.pending.addImage(*record, *id, std::move(written));
    return Outcome::Stored;
  }
  {
    MutexLock lock(state.control.image.resultLock);
    pushImageResult(state.queues.imageResults, record->path->c_str(), record->analysisValue1, record->analysisValue2,
                    record->color, record->composition, std::move(record->thumbnails), std::move(record->faces));
    releaseResultPath(state.control.image, record->path);
  }
  ++state.consecutiveFailures;
  return Outcome::Requeued;
}

void drainImageResults(WriterState &state) {
  int32_t failuresInRound = 0;
  for (;;) {
    bool empty;
    {
      MutexLock lock(state.control.image.resultLock);
      empty = state.queues.imageResults.empty();
    }
    if (empty) {
      commitUnlessHeld(state);
      return;
    }
    // Held by a foreground operation: leave without COMMIT. For the host's
    // transaction too, so that everything from
    // VELQUIN_CMD_IMPORT_IN_TRANSACTION to VELQUIN_CMD_COMMIT_TRANSACTION
    // stays one transaction, committed by the latter.
    if (passStopped(state)) return;
    std::unique_ptr<ImageResult> record;
    {
      MutexLock lock(state.control.image.resultLock);
      record = state.queues.imageResults.popFront();
      if (record) holdResultPath(state.control.image, record->path);
    }
    if (record) {
      Outcome outcome = storeImage(state, std::move(record));
      failuresInRound = outcome == Outcome::Stored ? 0 : failuresInRound + (outcome == Outcome::Requeued);
    }
    if (cutOffReached(state) ||
        wholeRoundFailed(failuresInRound, state.control.image.resultLock,
                         [](AnalysisQueues &q) { return q.imageResults.count(); }, state.queues)) {
      commitUnlessHeld(state);
      return;
    }
  }
}

// A pass with nothing to store begins no batch: an empty batch would hold no
// write lock, and an import that joined it could then meet another
// process's lock in the middle of its file, where SQLite does not wait.
bool resultsQueued(WriterState &state) {
  auto queued = [](Mutex &lock, const auto &queue) {
    MutexLock guard(lock);
    return !queue.empty();
  };
  return queued(state.control.video.resultLock, state.queues.videoResults) ||
         queued(state.control.audio.resultLock, state.queues.moodResults) ||
         queued(state.control.image.resultLock, state.queues.imageResults);
}

void waitForWake(AnalysisControl &control) {
  MutexLock lock(control.writer.writerWakeMutex);
  if (control.writerWakeCount < 1) {
    // An absolute wall-clock deadline, at millisecond precision.
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    control.writer.writerWakeCondition.wait_until(lock.native(), now + kWriterPassInterval);
  }
  control.writerWakeCount = 0;
}

void runPass(WriterState &state) {
  MutexLock batch(state.control.writer.batchLock);
  state.db = state.publishedDb.load(std::memory_order_acquire);
  settlePending(state);
  if (state.db != nullptr && resultsQueued(state) && beginBatch(state)) {
    drainVideoResults(state);
    drainMoodResults(state);
    drainImageResults(state);
  }
  state.control.writerBatchOpen = false;
  // A batch that ended under the writer is decided at once.
  if (state.batchEnded) settlePending(state);
  // Counted as waiting by VELQUIN_CMD_PENDING_ANALYSIS until they are told:
  // otherwise the host could see nothing pending before their events.
  state.control.resultsAwaitingDecision = static_cast<int32_t>(state.pending.size());
}

}  // namespace

void writerMain(AnalysisControl &control, AnalysisQueues &queues, const std::atomic<MetadataDb *> &publishedDb) {
  WriterState state{control, queues, publishedDb};
  // Lookups fail at once on their own connection; result writes on the main
  // connection do not wait for locks either, so that a busy database costs a
  // re-queue and not seconds of a connection the host's thread shares.
  BusyWaitBudget noWait(0);
  for (;;) {
    waitForWake(state.control);
    runPass(state);
    if (state.control.terminateRequested &&
        checkWorkersFinished(state.queues, state.control, state.watchdogCount))
      break;
  }
  // The last results' batch may have been committed by an import since.
  settlePending(state);
  state.control.resultsAwaitingDecision = static_cast<int32_t>(state.pending.size());
}

}  // namespace velquin
