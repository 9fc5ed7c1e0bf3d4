// The one database context of the process and its three connections.
#ifndef VELQUIN_STORE_METADATA_DB_H
#define VELQUIN_STORE_METADATA_DB_H

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "common/statement_cache.h"

namespace velquin {

// The database file name used when the configuration names none: a bare file
// name, so the file lies in the process's current directory.
inline constexpr const char kDefaultDatabaseName[] = "mirel.db";

struct MetadataDb {
  std::optional<std::string> dbPath;  // DB_PATH= value, or kDefaultDatabaseName
  const char *configPath = nullptr;   // the host's text; used only inside VelquinInit
  // THUMBNAIL_PATH= of the configuration, handed to the extractors; also the
  // only directory in which the framework removes files named by the
  // database. Set before the context is published, unchanged after.
  std::optional<std::string> thumbnailDir;
  // Every write and transaction of the framework, the extractors' rows, reads
  // and updates, and the host's SQL of VelquinExeQuery(Ret). Shared by the
  // host's thread and the result writer (SQLite's serialized mode).
  sqlite3 *mainConnection = nullptr;
  // Reads made while the main connection may hold a transaction: the writer's
  // id lookups and the sweep's listings. Sees only committed rows.
  sqlite3 *lookupConnection = nullptr;
  // Handed to the host by VelquinGetDBInst; the framework runs nothing on it.
  sqlite3 *hostConnection = nullptr;
  // SQLite's primary result code of the framework's most recent failed call
  // on the main connection, 0 while none failed (VELQUIN_CMD_LAST_SQLITE_ERROR). Written by
  // whichever thread saw the failure.
  std::atomic<int> lastMainFailure{0};
  // Failures of the main connection that came from the storage (a full disk,
  // an I/O error, a lock, memory), not from a statement: see sqlite_failures.h.
  std::atomic<uint64_t> storageFailures{0};
  // Set while a foreground write's own transaction is open: its statement
  // sequences stop rather than go on in autocommit mode once SQLite has
  // rolled that transaction back. Host's thread only.
  bool keepsToItsTransaction = false;
  // Transactions rolled back on the main connection (explicitly or by SQLite
  // after an error), counted by its rollback hook. A transaction whose
  // count moved was lost, even when a new one is open by now.
  std::atomic<uint64_t> mainRollbacks{0};
  // The reads' compiled statements on the main connection, finalized before
  // it closes.
  StatementCache readStatements;
  // The framework's file state (store/file_state.h) is attached to the main
  // connection; its compiled statements, finalized before it closes.
  bool fileStateAttached = false;
  StatementCache stateStatements;
};

}  // namespace velquin

#endif  // VELQUIN_STORE_METADATA_DB_H
