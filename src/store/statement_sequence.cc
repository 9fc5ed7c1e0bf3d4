/*
 * Runs a list of statements one after another on the main connection, with the same transaction
 * guard in both runners; the keyed one first formats the key into each text.
 */
#include "store/statement_sequence.h"

#include "common/sqlite_owners.h"
#include "store/database.h"
#include "store/write_transaction.h"

namespace velquin {

ResultCode runKeyedSequence(MetadataDb &db, std::span<const char *const> statements, const char *key) {
  ResultCode result = VELQUIN_OK;
  // With keepsToItsTransaction set and no transaction open, the guard below stops the sequence
  // before its first statement.
  const bool beganInTransaction = transactionOpen(db) || db.keepsToItsTransaction;
  for (const char *statement : statements) {
    if (beganInTransaction && !transactionOpen(db)) return VELQUIN_DB_FAILURE;
    SqliteText sql = formatSql(statement, key);
    // A text that cannot be built is skipped; executeOn answers 11 for it.
    result = executeOn(db.mainConnection, sql.get());
  }
  return result;
}

ResultCode runFixedSequence(MetadataDb &db, std::span<const char *const> statements) {
  ResultCode result = VELQUIN_OK;
  const bool beganInTransaction = transactionOpen(db) || db.keepsToItsTransaction;
  for (const char *statement : statements) {
    // Checked only before a statement, so a rollback under the last one shows through that
    // statement's own result.
    if (beganInTransaction && !transactionOpen(db)) return VELQUIN_DB_FAILURE;
    result = executeOn(db.mainConnection, statement);
  }
  return result;
}

}  // namespace velquin
