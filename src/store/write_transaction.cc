#include "store/write_transaction.h"

#include "common/log.h"
#include "store/busy_wait.h"
#include "store/database.h"
#include "store/sqlite_failures.h"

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
  // A database file that opened read-only (a read-only file system, a file
  // without write permission) still lets BEGIN IMMEDIATE through; the
  // writes would fail one by one inside the extractors, where the framework
  // cannot see why. Refused here, with the reason for VELQUIN_CMD_LAST_SQLITE_ERROR.
  if (sqlite3_db_readonly(db.mainConnection, "main") == 1) {
    noteSqliteResult(db.mainConnection, SQLITE_READONLY);
    logLine("@# SQLite3 Execute Error : %s\n", sqlite3_errstr(SQLITE_READONLY));
    return VELQUIN_DB_FAILURE;
  }
  return executeOn(db, "BEGIN IMMEDIATE;");
}

ResultCode commitOrAbandon(MetadataDb &db) {
  if (executeOn(db, "COMMIT;") == VELQUIN_OK) return VELQUIN_OK;
  // A failing ROLLBACK is printed by the executor; the work is lost either way.
  (void)rollbackIfOpen(db);
  return VELQUIN_DB_FAILURE;
}

ResultCode rollbackIfOpen(MetadataDb &db) {
  if (!transactionOpen(db)) return VELQUIN_OK;
  return executeOn(db, "ROLLBACK;");
}

}  // namespace velquin
