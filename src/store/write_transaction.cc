#include "store/write_transaction.h"

#include "store/busy_wait.h"
#include "store/database.h"

namespace velquin {
namespace {

// SQLite's rollback hook: runs inside the rolling-back call, with the
// connection's mutex held, so it only counts.
void countRollback(void *counter) { static_cast<std::atomic<uint64_t> *>(counter)->fetch_add(1); }

}  // namespace

void countRollbacks(MetadataDb &db) { sqlite3_rollback_hook(db.mainConnection, countRollback, &db.mainRollbacks); }

uint64_t rollbackCount(const MetadataDb &db) { return db.mainRollbacks.load(); }

bool transactionOpen(const MetadataDb &db) {
  return db.mainConnection != nullptr && sqlite3_get_autocommit(db.mainConnection) == 0;
}

ResultCode beginWriteTransaction(MetadataDb &db) {
  BusyWaitBudget wait(writeLockWaitMs().load());
  return beginWriteTransactionNow(db);
}

ResultCode beginWriteTransactionNow(MetadataDb &db) {
  return executeStatement("BEGIN IMMEDIATE;", db);
}

ResultCode commitOrAbandon(MetadataDb &db) {
  if (executeStatement("COMMIT;", db) == 0) return 0;
  // A failing ROLLBACK is printed by the executor; the work is lost either way.
  (void)rollbackIfOpen(db);
  return 15;
}

ResultCode rollbackIfOpen(MetadataDb &db) {
  if (!transactionOpen(db)) return 0;
  return executeStatement("ROLLBACK;", db);
}

}  // namespace velquin
