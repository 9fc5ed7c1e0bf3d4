// The sweep's transactions: its deletions are committed in chunks, so that a
// sweep of a large library that is interrupted (the process killed, the
// machine off) keeps what it did, and other connections and processes get
// the database between chunks. Inside the host's transaction (VELQUIN_CMD_IMPORT_IN_TRANSACTION) it
// commits nothing: that transaction is the host's to commit or roll back.
#ifndef VELQUIN_STORE_SWEEP_TRANSACTION_H
#define VELQUIN_STORE_SWEEP_TRANSACTION_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "store/file_listings.h"
#include "store/metadata_db.h"
#include "store/writer_gate.h"

namespace velquin {

class SweepTransaction {
 public:
  // A chunk is committed after this many deletions or this long after its
  // first one, whichever comes first.
  static constexpr int32_t kChunkDeletions = 256;
  static constexpr std::chrono::milliseconds kChunkAge{1000};

  // Pauses the result writer and commits a transaction that is open on the
  // main connection without being the host's (the writer's batch, left
  // open when the writer gave way), so that the sweep's chunks hold only its
  // own deletions.
  // `tellsHost`: whether its removals are reported to the host at all.
  SweepTransaction(MetadataDb &db, WriterGate &writer, bool tellsHost);
  // Commits what is pending.
  ~SweepTransaction();
  SweepTransaction(const SweepTransaction &) = delete;
  SweepTransaction &operator=(const SweepTransaction &) = delete;

  // Before a deletion: opens a chunk when none is open. False when it cannot
  // be opened (the write lock not had within the busy budget) or the host's
  // transaction is lost: the deletion must then be skipped, so that no entry
  // is left half deleted.
  bool beginDeletion();
  // Whether a chunk could not begin, a COMMIT of the sweep failed or the
  // host's transaction was lost: deletions were not made or not kept, and
  // the sweep answers VELQUIN_DB_FAILURE.
  bool commitFailed() const { return commitFailed_; }
  // After a deletion: `removedPath` is reported with VELQUIN_EVENT_SWEPT once its chunk
  // is committed (at once inside the host's transaction); commits when the
  // chunk is full or old enough.
  void deletionDone(const char *removedPath);
  // After a deletion that answered 0: the files its rows named are removed
  // once its chunk is committed, and stay when that commit fails. Inside
  // the host's transaction they go at once: the host commits it later.
  void removeWithChunk(FileRemovals &&files);
  // Commits the open chunk, if any, removes its files and reports its
  // removals. A failed commit rolls the chunk back; its files stay and its
  // removals are not reported. A chunk that somebody else committed meanwhile
  // counts as committed, one that SQLite rolled back (the main connection's
  // rollback count moved) as failed.
  void commitPending();

 private:
  MetadataDb &db_;
  WriterGate &writer_;
  bool hostOwned_;
  bool tellsHost_;
  bool chunkOpen_ = false;
  bool commitFailed_ = false;
  uint64_t chunkRollbacks_ = 0;  // the main connection's rollback count when the chunk began
  int32_t chunkDeletions_ = 0;
  std::chrono::steady_clock::time_point chunkStart_{};
  std::vector<std::string> unreported_;
  FileRemovals chunkFiles_;
};

// Sends one sweep event to the host's callback, on the calling thread, when
// `tellsHost`.
void notifySweepEvent(bool tellsHost, int32_t event, const char *path);

}  // namespace velquin

#endif  // VELQUIN_STORE_SWEEP_TRANSACTION_H
