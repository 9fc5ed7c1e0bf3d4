// The reason of the framework's most recent failed SQLite call on the main
// connection, kept so that a host can say why an import failed ("disk
// full", "database locked", "read-only") after it answered VELQUIN_DB_FAILURE.
#ifndef VELQUIN_STORE_SQLITE_FAILURES_H
#define VELQUIN_STORE_SQLITE_FAILURES_H

#include <sqlite3.h>

#include "store/metadata_db.h"

namespace velquin {

// The database whose main connection's failures are remembered and whose
// long lock waits are told to the host (busy_wait.h). The framework sets it
// once the database is open and withdraws it (null) before closing it;
// failures during start-up are therefore not remembered. Any thread may read
// it: a failure is noted by whichever thread saw it, inside SQLite's calls
// that carry no context of ours.
void setReportedDatabase(MetadataDb *db);
[[nodiscard]] MetadataDb *reportedDatabase();

// Remembers the primary code of `rc` (an extended code is reduced to its low
// byte) when it is a failure and `connection` is the reported database's
// main connection; SQLITE_OK, SQLITE_ROW and SQLITE_DONE are not failures.
// Answers `rc`.
int noteSqliteResult(sqlite3 *connection, int rc);

// The same with the connection's own latest result code.
void noteConnectionFailure(sqlite3 *connection);

// How many failures of the main connection came from the storage rather than
// from a statement's text or the schema: SQLITE_FULL, SQLITE_IOERR,
// SQLITE_BUSY, SQLITE_LOCKED, SQLITE_NOMEM, SQLITE_READONLY, SQLITE_CORRUPT,
// SQLITE_CANTOPEN, SQLITE_PROTOCOL, SQLITE_NOTADB. A sequence of statements
// that must be all or nothing compares the count before and after.
[[nodiscard]] uint64_t storageFailureCount(const MetadataDb &db);

// The code remembered since start-up, 0 when none (command
// VELQUIN_CMD_LAST_SQLITE_ERROR).
[[nodiscard]] int lastMainConnectionFailure(const MetadataDb &db);

}  // namespace velquin

#endif  // VELQUIN_STORE_SQLITE_FAILURES_H
