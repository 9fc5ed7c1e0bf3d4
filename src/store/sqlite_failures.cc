#include "store/sqlite_failures.h"

#include <atomic>

namespace velquin {
namespace {

constinit std::atomic<MetadataDb *> reported{nullptr};

}  // namespace

void setReportedDatabase(MetadataDb *db) { reported.store(db, std::memory_order_release); }

MetadataDb *reportedDatabase() { return reported.load(std::memory_order_acquire); }

int noteSqliteResult(sqlite3 *connection, int rc) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE || connection == nullptr) return rc;
  MetadataDb *db = reportedDatabase();
  if (db != nullptr && connection == db->mainConnection) db->lastMainFailure = rc & 0xff;
  return rc;
}

void noteConnectionFailure(sqlite3 *connection) {
  if (connection != nullptr) noteSqliteResult(connection, sqlite3_errcode(connection));
}

int lastMainConnectionFailure(const MetadataDb &db) { return db.lastMainFailure.load(); }

}  // namespace velquin
