// The framework's write transactions on the main connection: begun so that
// they hold the write lock from the start, committed with a checked result,
// and known to be open from SQLite itself rather than from flags.
#ifndef VELQUIN_STORE_WRITE_TRANSACTION_H
#define VELQUIN_STORE_WRITE_TRANSACTION_H

#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// True while a transaction is open on the main connection. SQLite rolls a
// whole transaction back by itself on some errors (SQLITE_FULL, SQLITE_IOERR,
// SQLITE_BUSY, SQLITE_NOMEM inside a statement), also in the middle of an
// extractor's savepoint, so a flag that says "we began" proves nothing.
[[nodiscard]] bool transactionOpen(const MetadataDb &db);

// "BEGIN IMMEDIATE;": takes the write lock now, so that a second process
// waits here for its turn (up to writeLockWaitMs()) instead of failing at
// its first write, where SQLite does not wait for a reader's upgrade.
// 0 begun; 15 not begun (the lock stayed taken, the database is read-only,
// or a transaction was open already).
[[nodiscard]] ResultCode beginWriteTransaction(MetadataDb &db);

// The same with the calling thread's own budget: the result writer begins
// its batch without waiting and tries again at its next pass.
[[nodiscard]] ResultCode beginWriteTransactionNow(MetadataDb &db);

// "COMMIT;": 0 committed; 15 not. A transaction that the failed COMMIT
// left open is rolled back, so that nobody commits it later by accident and
// the next BEGIN can run; its work is lost either way and the caller reports it.
[[nodiscard]] ResultCode commitOrAbandon(MetadataDb &db);

// Counts the main connection's rollbacks into db.mainRollbacks from now on.
void countRollbacks(MetadataDb &db);

// The count so far; compared before and after work to learn whether the
// transaction it ran in was rolled back.
[[nodiscard]] uint64_t rollbackCount(const MetadataDb &db);

// "ROLLBACK" when a transaction is open; 0 or 15.
[[nodiscard]] ResultCode rollbackIfOpen(MetadataDb &db);

}  // namespace velquin

#endif  // VELQUIN_STORE_WRITE_TRANSACTION_H
