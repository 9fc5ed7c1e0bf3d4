/*
 * Holds the published database in one atomic pointer; results pass through noteSqliteResult, which
 * updates that database's own failure fields for the getters to read.
 */
#include "store/sqlite_failures.h"

#include <atomic>

namespace velquin {
namespace {

constinit std::atomic<MetadataDb *> reported{nullptr};

bool comesFromStorage(int primary) {
  switch (primary) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB: return true;
    default: return false;
  }
}

}  // namespace

// The release store pairs with the acquire load below, so a thread that gets the pointer also sees
// what was written before it was published.
void setReportedDatabase(MetadataDb *db) { reported.store(db, std::memory_order_release); }

MetadataDb *reportedDatabase() { return reported.load(std::memory_order_acquire); }

int noteSqliteResult(sqlite3 *connection, int rc) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE || connection == nullptr) return rc;
  MetadataDb *db = reportedDatabase();
  if (db != nullptr && connection == db->mainConnection) {
    // For example, 266 (SQLITE_IOERR_READ) & 0xff gives 10, SQLITE_IOERR, which also counts as a
    // storage failure below.
    db->lastMainFailure = rc & 0xff;
    if (comesFromStorage(rc & 0xff)) ++db->storageFailures;
  }
  return rc;
}

void noteConnectionFailure(sqlite3 *connection) {
  // Must run before another call on the connection replaces the code.
  if (connection != nullptr) noteSqliteResult(connection, sqlite3_errcode(connection));
}

uint64_t storageFailureCount(const MetadataDb &db) { return db.storageFailures.load(); }

int lastMainConnectionFailure(const MetadataDb &db) { return db.lastMainFailure.load(); }

}  // namespace velquin
