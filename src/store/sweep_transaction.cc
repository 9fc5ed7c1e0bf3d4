#include "store/sweep_transaction.h"

#include <mutex>
#include <utility>

#include "common/host_events.h"
#include "store/database.h"
#include "store/write_transaction.h"

namespace velquin {

void notifySweepEvent(bool tellsHost, int32_t event, const char *path) {
  if (tellsHost) notifyHost(event, path);
}

SweepTransaction::SweepTransaction(MetadataDb &db, WriterGate &writer, bool tellsHost)
    : db_(db), writer_(writer), hostOwned_(writer.hostTransactionOpen), tellsHost_(tellsHost) {
  MutexLock transaction(writer_.transactionLock);
  writer_.writerPaused = true;
  // A batch of the writer's still open is committed first, so that the
  // sweep's chunks are its own. When that fails the deletions join the open
  // batch and the first chunk's COMMIT tries again.
  if (!hostOwned_ && !sqlite3_get_autocommit(db_.mainConnection) && executeOn(db_, "COMMIT;") != VELQUIN_OK)
    commitFailed_ = true;
}

SweepTransaction::~SweepTransaction() { commitPending(); }

bool SweepTransaction::beginDeletion() {
  if (hostOwned_) {
    // Never in autocommit mode once the host's batch is lost.
    if (writer_.checkHostTransaction(db_) == VELQUIN_OK) return true;
    commitFailed_ = true;
    return false;
  }
  if (chunkOpen_ && rollbackCount(db_) != chunkRollbacks_) {
    // SQLite rolled the chunk back under a failed statement: its deletions
    // are undone, so they are neither told nor followed by their files, and
    // the next deletion must not run statement by statement in autocommit.
    chunkOpen_ = false;
    commitFailed_ = true;
    unreported_.clear();
    chunkFiles_.forget();
  } else if (chunkOpen_ && sqlite3_get_autocommit(db_.mainConnection)) {
    // Somebody committed it meanwhile (the host's callback through an update
    // or its own "COMMIT;"): its deletions are kept.
    commitPending();
  }
  if (chunkOpen_) return true;
  // The write lock is taken at once, within the busy budget: a deferred
  // transaction that first reads could not wait for it later.
  // One that somebody's statement opened meanwhile is joined.
  if (sqlite3_get_autocommit(db_.mainConnection) && executeOn(db_, "BEGIN IMMEDIATE;") != VELQUIN_OK) {
    commitFailed_ = true;  // the entry stays for a later sweep, as after a failed COMMIT
    return false;
  }
  chunkOpen_ = true;
  chunkRollbacks_ = rollbackCount(db_);
  chunkDeletions_ = 0;
  chunkStart_ = std::chrono::steady_clock::now();
  return true;
}

void SweepTransaction::deletionDone(const char *removedPath) {
  if (hostOwned_) {
    notifySweepEvent(tellsHost_, VELQUIN_EVENT_SWEPT, removedPath);
    return;
  }
  unreported_.emplace_back(removedPath);
  ++chunkDeletions_;
  if (chunkDeletions_ >= kChunkDeletions || std::chrono::steady_clock::now() - chunkStart_ >= kChunkAge)
    commitPending();
}

void SweepTransaction::removeWithChunk(FileRemovals &&files) {
  if (hostOwned_) {
    files.removeNow(db_);
    return;
  }
  chunkFiles_.add(std::move(files));
}

void SweepTransaction::commitPending() {
  if (hostOwned_ || !chunkOpen_) return;
  chunkOpen_ = false;
  bool committed;
  {
    MutexLock transaction(writer_.transactionLock);
    if (rollbackCount(db_) != chunkRollbacks_) {
      // Rolled back under a failed statement; a transaction open now is
      // somebody else's.
      committed = false;
      commitFailed_ = true;
    } else if (sqlite3_get_autocommit(db_.mainConnection)) {
      committed = true;  // by somebody else, with nothing rolled back since it began
    } else {
      committed = executeOn(db_, "COMMIT;") == VELQUIN_OK;
      // A COMMIT that failed on a lock leaves the transaction open.
      if (!committed) {
        commitFailed_ = true;
        // A failed ROLLBACK is printed; SQLite then ends the transaction itself.
        if (!sqlite3_get_autocommit(db_.mainConnection)) (void)executeOn(db_, "ROLLBACK;");
      }
    }
  }
  std::vector<std::string> removed;
  removed.swap(unreported_);
  if (!committed) {
    chunkFiles_.forget();
    return;
  }
  chunkFiles_.removeNow(db_);
  // No lock is held: the host's callback may call into the framework.
  for (const std::string &path : removed) notifySweepEvent(tellsHost_, VELQUIN_EVENT_SWEPT, path.c_str());
}

}  // namespace velquin
