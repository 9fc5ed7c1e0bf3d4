// Opening, creating and closing the database file, and the statement
// executor through which the framework runs single SQL texts.
#ifndef VELQUIN_STORE_DATABASE_H
#define VELQUIN_STORE_DATABASE_H

#include "store/busy_wait.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// The internal answer of probeDatabaseFile for a path that can name no file;
// openDatabase hands it on, and the start answers VELQUIN_DB_FAILURE.
inline constexpr ResultCode kNoFileAtPath = 14;

// 0 the three connections are open; 15 no configuration path, the file is
// missing and cannot be created, the file at the path cannot be used (see
// checkDatabaseFile), a connection failed to open, or SQLite is not in
// serialized mode; kNoFileAtPath for a path the probe refuses. An existing file is
// never written, replaced or removed here; only a path that nothing has is
// created.
[[nodiscard]] ResultCode openDatabase(MetadataDb &db);

// 0 the path names a usable database file or an empty file; 10 nothing has
// the name (and only then); 15 something that cannot be used; kNoFileAtPath
// no path, an empty one, or a path ending with a separator. Creates one missing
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

// Runs one SQL text on the connection: VELQUIN_OK done; VELQUIN_MISSING_ARGUMENT
// no text; VELQUIN_DB_FAILURE SQLite failed (printed as "@# SQLite3 Execute
// Error : %s\n", and remembered when it is the main connection).
[[nodiscard]] ResultCode executeOn(sqlite3 *connection, const char *sql);
// The same on the database's main connection.
[[nodiscard]] ResultCode executeOn(MetadataDb &db, const char *sql);

}  // namespace velquin

#endif  // VELQUIN_STORE_DATABASE_H
