// The reason of the framework's most recent failed SQLite call on the main
// connection, kept so that a host can say why an import failed ("disk
// full", "database locked", "read-only") after it answered 15.
#ifndef VELQUIN_STORE_SQLITE_FAILURES_H
#define VELQUIN_STORE_SQLITE_FAILURES_H

#include <sqlite3.h>

namespace velquin {

// Remembers the primary code of `rc` (an extended code is reduced to its low
// byte) when it is a failure and `connection` is the main connection;
// SQLITE_OK, SQLITE_ROW and SQLITE_DONE are not failures. Answers `rc`.
int noteSqliteResult(sqlite3 *connection, int rc);

// The same with the connection's own latest result code.
void noteConnectionFailure(sqlite3 *connection);

// The code remembered since start-up, 0 when none; 0 while not initialised.
[[nodiscard]] int lastMainConnectionFailure();

}  // namespace velquin

#endif  // VELQUIN_STORE_SQLITE_FAILURES_H
