// Opening, creating and closing the database file, and the statement
// executor through which the framework runs single SQL texts.
#ifndef VELQUIN_STORE_DATABASE_H
#define VELQUIN_STORE_DATABASE_H

#include "store/busy_wait.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// 0 the three connections are open; 15 no configuration path, creation
// failed, a connection failed to open, or SQLite is not in serialized mode;
// otherwise the probe's non-zero result (14, or SQLite's own code).
[[nodiscard]] ResultCode openDatabase(MetadataDb &db);

// 0 the file opens read-write; 10 it does not (as a rule it is missing); 14
// no path, an empty one, or a path ending with a separator; SQLite's code
// when it could not even make a connection object. Creates one missing
// directory level.
[[nodiscard]] ResultCode probeDatabaseFile(MetadataDb &db);

// Creates the file with the schema: 0 created (also when texts other than the
// last failed); 15 no path or the last text failed (the file is deleted
// again); SQLite's code when the file failed to open.
[[nodiscard]] ResultCode createDatabase(MetadataDb &db);

// Closes main, lookup and host connection in this order; every field is null
// afterwards. 0, or 15 when a close failed.
ResultCode closeDatabase(MetadataDb &db);

// Runs one SQL text on the main connection: 0 done; 11 no text; 15 SQLite
// failed (printed as "@# SQLite3 Execute Error : %s\n").
[[nodiscard]] ResultCode executeStatement(const char *sql, MetadataDb &db);

// The same with an explicit connection, for callers that run a sequence of
// texts on the main connection with the same message.
[[nodiscard]] ResultCode executeOn(sqlite3 *connection, const char *sql);

}  // namespace velquin

#endif  // VELQUIN_STORE_DATABASE_H
