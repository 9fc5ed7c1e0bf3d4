// Opening, creating and closing the database file, and the statement
// executor through which the framework runs single SQL texts.
#ifndef VELQUIN_STORE_DATABASE_H
#define VELQUIN_STORE_DATABASE_H

#include "store/busy_wait.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// 0 the three connections are open; 15 no configuration path, the file is
// missing and cannot be created, the file at the path cannot be used (see
// checkDatabaseFile), a connection failed to open, or SQLite is not in
// serialized mode; 14 for a path the probe refuses. An existing file is
// never written, replaced or removed here; only a path that nothing has is
// created.
[[nodiscard]] ResultCode openDatabase(MetadataDb &db);

// 0 the path names a usable database file or an empty file; 10 nothing has
// the name (and only then); 15 something that cannot be used; 14 no path, an
// empty one, or a path ending with a separator. Creates one missing
// directory level.
[[nodiscard]] ResultCode probeDatabaseFile(MetadataDb &db);

// Builds the schema in a staging file beside the path and gives it the
// path's name unless a file has that name by then (a concurrent start's new
// database, which is then used instead): 0 either way; 15 no path, the
// staging file cannot be made, the last creation text failed or SQLite could
// not write the file (the staging file is removed after "Deleting Abnormally
// Generated DB"). Nothing at the path itself is ever removed.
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
