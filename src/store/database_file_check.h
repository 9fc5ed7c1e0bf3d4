// Whether an existing file at the database path may be used as the
// framework's database. Start-up opens only files that pass, so a file that
// is not a database, or cannot be opened just now, is left as it was.
#ifndef VELQUIN_STORE_DATABASE_FILE_CHECK_H
#define VELQUIN_STORE_DATABASE_FILE_CHECK_H

#include <string>

#include "velquin.h"

namespace velquin {

// 0 the path names a regular file that is empty (used as it is, without
// tables) or a SQLite database that opens for reading and writing and reads
// its schema; 10 nothing has the name; 15 anything else (a directory, a FIFO,
// a device, a file that is not a database, one that cannot be opened for
// writing (read-only), or a file that
// cannot be opened or read now: too many open files, a permission, a lock
// held past the busy wait). Prints one "@# " line naming the reason for 15.
// Reads only: the file is never written, created or removed.
[[nodiscard]] ResultCode checkDatabaseFile(const std::string &path);

}  // namespace velquin

#endif  // VELQUIN_STORE_DATABASE_FILE_CHECK_H
