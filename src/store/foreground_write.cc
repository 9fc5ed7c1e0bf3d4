#include "store/foreground_write.h"

#include "store/sqlite_failures.h"
#include "store/write_transaction.h"

namespace velquin {

ResultCode runForegroundWrite(MetadataDb &db, WriterGate &writer,
                              const std::function<ResultCode(bool ownTransaction)> &write) {
  // Deciding and beginning are one step against the writer, which begins its
  // batch under the same lock: otherwise both could begin at once, or the
  // writer's COMMIT could end this transaction before the write.
  bool openedTransaction;
  bool writerWasPaused;
  {
    MutexLock transaction(writer.transactionLock);
    writerWasPaused = writer.writerPaused;
    writer.writerPaused = true;
    openedTransaction = !transactionOpen(db);
    if (openedTransaction && beginWriteTransaction(db) != VELQUIN_OK) {
      writer.writerPaused = writerWasPaused;
      return VELQUIN_DB_FAILURE;
    }
  }
  const uint64_t rollbacks = rollbackCount(db);
  ResultCode result = write(openedTransaction);
  MutexLock transaction(writer.transactionLock);
  // After a rollback by SQLite under a failed statement nothing of the write
  // (nor of a joined transaction) is stored.
  const bool lost = rollbackCount(db) != rollbacks || !transactionOpen(db);
  if (lost || commitOrAbandon(db) != VELQUIN_OK) result = VELQUIN_DB_FAILURE;
  writer.writerPaused = writerWasPaused;
  return result;
}

ResultCode runForegroundWriteOutsideHostBatch(MetadataDb &db, WriterGate &writer,
                                              const std::function<ResultCode()> &write) {
  if (writer.hostTransactionOpen) {
    // Once the batch is lost nothing of the write runs: it would commit
    // statement by statement.
    if (writer.checkHostTransaction(db) != VELQUIN_OK) return VELQUIN_DB_FAILURE;
    return write();
  }
  bool abandoned = false;
  ResultCode result = runForegroundWrite(db, writer, [&](bool ownTransaction) {
    const uint64_t faults = storageFailureCount(db);
    db.keepsToItsTransaction = ownTransaction;
    ResultCode written = write();
    db.keepsToItsTransaction = false;
    // SQLite undoes only the failed statement after a full disk or an I/O
    // error; the statements before it would be committed without it.
    if (ownTransaction && storageFailureCount(db) != faults) {
      (void)rollbackIfOpen(db);  // a failure is printed; the answer is 15 either way
      abandoned = true;
    }
    return written;
  });
  return abandoned ? VELQUIN_DB_FAILURE : result;
}

}  // namespace velquin
