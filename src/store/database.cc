#include "store/database.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/file_helpers.h"
#include "common/log.h"
#include "common/platform.h"
#include "common/sqlite_owners.h"
#include "media/file_facts.h"
#include "store/database_creation.h"
#include "store/database_file_check.h"
#include "store/extra_indexes.h"
#include "store/file_state.h"
#include "store/schema.h"
#include "store/sqlite_failures.h"
#include "store/write_transaction.h"

namespace velquin {
namespace {

// Opens an existing file only: a start-up never creates a file by opening it.
constexpr int kOpenReadWriteOnly = SQLITE_OPEN_READWRITE;  // flag value 2, no create flag

// Several threads share the main connection and the lookup connection, so
// each must serialise its own calls: SQLite gives a connection a mutex only
// in its serialized threading mode.
bool connectionIsSerialized(sqlite3 *connection) {
  return sqlite3_threadsafe() != 0 && sqlite3_db_mutex(connection) != nullptr;
}

// Names the database whose making failed; the staging file that held it is
// removed by its owner.
void reportAbnormalDatabase(const std::string &dbPath) {
  auto wide = utf8ToWide(dbPath.c_str());
  if (!wide) return;
  auto narrow = narrowPathOfWide(wide->c_str());
  if (!narrow) return;
  logLine("\n@#@# Deleting Abnormally Generated DB %s\n", narrow->c_str());
}

}  // namespace

ResultCode probeDatabaseFile(MetadataDb &db) {
  // An empty path names no file: SQLite would open a private temporary
  // database for each connection, and a start that looked successful would
  // keep nothing and give the host a database of its own.
  if (!db.dbPath || db.dbPath->empty()) return kNoFileAtPath;
  const std::string &path = *db.dbPath;
  std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string::npos) {
    auto name = fileNameOf(path.c_str());
    if (!name) return kNoFileAtPath;  // ends with a separator
    std::string directory = path.substr(0, separator);
    ensureDirectory(directory.c_str());
  }
  return checkDatabaseFile(path);
}

ResultCode createDatabase(MetadataDb &db) {
  if (!db.dbPath) return VELQUIN_DB_FAILURE;
  auto staging = StagingFile::besideDatabase(*db.dbPath);
  if (!staging) return VELQUIN_DB_FAILURE;
  // The creation connection is held in mainConnection while it lives.
  if (sqlite3_open_v2(staging->path().c_str(), &db.mainConnection, kOpenReadWriteOnly, nullptr) != SQLITE_OK) {
    sqlite3_close(db.mainConnection);
    db.mainConnection = nullptr;
    return VELQUIN_DB_FAILURE;
  }
  SchemaOutcome outcome = runCreationTexts(db.mainConnection);
  bool closed = sqlite3_close(db.mainConnection) == SQLITE_OK;
  db.mainConnection = nullptr;
  if (outcome == SchemaOutcome::complete && closed) {
    // Another process's new file may have taken the name meanwhile; it is
    // complete too, and the caller checks whichever file has the name.
    if (staging->publishAs(*db.dbPath) != NoReplaceRename::failed) return VELQUIN_OK;
  }
  reportAbnormalDatabase(*db.dbPath);
  return VELQUIN_DB_FAILURE;
}

ResultCode openDatabase(MetadataDb &db) {
  if (db.configPath == nullptr) return VELQUIN_DB_FAILURE;
  ResultCode probed = probeDatabaseFile(db);
  // Killed creations' leftovers: nothing else would ever remove them.
  if (db.dbPath) removeAbandonedStagingFiles(*db.dbPath);
  if (probed == VELQUIN_NO_ROW) {
    if (createDatabase(db) != VELQUIN_OK) return VELQUIN_DB_FAILURE;
    // The file with the name is this call's or a concurrent start's: it is
    // checked like any file that was there before.
    probed = probeDatabaseFile(db);
    if (probed == VELQUIN_NO_ROW) return VELQUIN_DB_FAILURE;
  }
  if (probed != VELQUIN_OK) return probed;
  sqlite3 **connections[] = {&db.mainConnection, &db.lookupConnection, &db.hostConnection};
  for (sqlite3 **connection : connections) {
    if (sqlite3_open_v2(db.dbPath->c_str(), connection, kOpenReadWriteOnly, nullptr) != SQLITE_OK)
      return VELQUIN_DB_FAILURE;
    // SQLite quietly opens the file for reading only when opening it for
    // writing fails, even for a passing reason such as a shortage of file
    // descriptors: a framework started on such a connection could not store
    // anything. A file that cannot be written at all (its permission, a
    // read-only file system) is a read-only library: it is read, and every
    // write answers VELQUIN_DB_FAILURE.
    if (sqlite3_db_readonly(*connection, "main") == 1 && writableByThisProcess(db.dbPath->c_str())) {
      logLine("@# Database file %s is not usable: it cannot be opened for writing just now\n", db.dbPath->c_str());
      return VELQUIN_DB_FAILURE;
    }
    if (!connectionIsSerialized(*connection)) {
      logLine("@# SQLite is not built for serialized threading; refusing to share its connections\n");
      return VELQUIN_DB_FAILURE;
    }
  }
  sqlite3_busy_handler(db.mainConnection, waitForLock, nullptr);
  // An import's savepoint journal spills to a temporary file on disk once it
  // passes 64 KiB (a new album, a page split), and stays on disk for the
  // rest of the transaction: a third of an audio batch's writing time. A
  // setting of this connection alone; the database file is not touched.
  (void)executeOn(db.mainConnection, "PRAGMA temp_store=MEMORY;");
  countRollbacks(db);
  ensureExtraIndexes(db.mainConnection);  // a failure only costs speed
  (void)attachFileState(db);              // without it, only the whole-second comparison
  return VELQUIN_OK;
}

ResultCode closeDatabase(MetadataDb &db) {
  ResultCode result = VELQUIN_OK;
  db.readStatements.clear();
  db.stateStatements.clear();
  db.fileStateAttached = false;
  for (sqlite3 **connection : {&db.mainConnection, &db.lookupConnection, &db.hostConnection}) {
    if (*connection == nullptr) continue;
    // An extractor may still hold compiled statements of the connection
    // (it keeps them between imports and finalizes them when it is
    // terminated, after this close). sqlite3_close would refuse such a
    // connection and leave it open for good; sqlite3_close_v2 ends it now
    // and lets SQLite free it when the last statement is finalized.
    // Such a late end may roll back what the connection still held open,
    // after this MetadataDb (which the rollback counter lives in) is gone.
    sqlite3_rollback_hook(*connection, nullptr, nullptr);
    if (sqlite3_close_v2(*connection) != SQLITE_OK) result = 15;
    *connection = nullptr;
  }
  return result;
}

ResultCode executeOn(sqlite3 *connection, const char *sql) {
  if (sql == nullptr) return VELQUIN_MISSING_ARGUMENT;
  SqliteText error;
  if (noteSqliteResult(connection, sqlite3_exec(connection, sql, nullptr, nullptr, error.out())) != SQLITE_OK) {
    logLine("@# SQLite3 Execute Error : %s\n", error ? error.get() : sqlite3_errmsg(connection));
    return VELQUIN_DB_FAILURE;
  }
  return VELQUIN_OK;
}

ResultCode executeOn(MetadataDb &db, const char *sql) {
  if (sql == nullptr) return VELQUIN_MISSING_ARGUMENT;
  return executeOn(db.mainConnection, sql);
}

}  // namespace velquin
