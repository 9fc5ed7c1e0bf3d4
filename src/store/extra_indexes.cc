#include "store/extra_indexes.h"

#include "common/log.h"
#include "common/sqlite_owners.h"
#include "store/database.h"

namespace velquin {
namespace {

constexpr char kObjectExists[] = "SELECT 1 FROM sqlite_master WHERE type = ?1 AND name = ?2;";

// 1 present, 0 absent, -1 the schema could not be read.
int schemaHas(sqlite3 *connection, const char *type, const char *name) {
  Statement query;
  if (sqlite3_prepare_v2(connection, kObjectExists, -1, query.out(), nullptr) != SQLITE_OK) return -1;
  sqlite3_bind_text(query.get(), 1, type, -1, SQLITE_STATIC);
  sqlite3_bind_text(query.get(), 2, name, -1, SQLITE_STATIC);
  int rc = sqlite3_step(query.get());
  if (rc == SQLITE_ROW) return 1;
  return rc == SQLITE_DONE ? 0 : -1;
}

}  // namespace

bool ensureExtraIndexes(sqlite3 *connection) {
  if (connection == nullptr) return false;
  // Only what is missing is created: a database that has every index gets
  // no write transaction at all, so opening it changes nothing in the file.
  std::array<const ExtraIndex *, kExtraIndexes.size()> missing{};
  std::size_t missingCount = 0;
  for (const ExtraIndex &index : kExtraIndexes) {
    int has = schemaHas(connection, "index", index.name);
    if (has < 0) {
      logLine("@# SQLite3 Execute Error : %s\n", sqlite3_errmsg(connection));
      return false;
    }
    if (has == 1 || schemaHas(connection, "table", index.table) != 1) continue;
    missing[missingCount++] = &index;
  }
  if (missingCount == 0) return true;
  if (executeOn(connection, "BEGIN IMMEDIATE;") != VELQUIN_OK) return false;
  for (std::size_t i = 0; i < missingCount; ++i) {
    if (executeOn(connection, missing[i]->sql) != VELQUIN_OK) {
      (void)executeOn(connection, "ROLLBACK;");  // printed on failure; the answer is false already
      return false;
    }
  }
  if (executeOn(connection, "COMMIT;") == VELQUIN_OK) return true;
  // A failed COMMIT may leave the transaction open; a failed ROLLBACK is printed.
  (void)executeOn(connection, "ROLLBACK;");
  return false;
}

}  // namespace velquin
