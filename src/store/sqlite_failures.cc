#include "store/sqlite_failures.h"

#include "framework/runtime.h"

namespace velquin {

int noteSqliteResult(sqlite3 *connection, int rc) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE || connection == nullptr) return rc;
  MetadataDb *db = runtime().db.load(std::memory_order_acquire);
  if (db != nullptr && connection == db->mainConnection) db->lastMainFailure = rc & 0xff;
  return rc;
}

void noteConnectionFailure(sqlite3 *connection) {
  if (connection != nullptr) noteSqliteResult(connection, sqlite3_errcode(connection));
}

int lastMainConnectionFailure() {
  MetadataDb *db = runtime().db.load(std::memory_order_acquire);
  return db != nullptr ? db->lastMainFailure.load() : 0;
}

}  // namespace velquin
