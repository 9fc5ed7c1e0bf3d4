// Read selector 80: the quarantine list as a ResultTable. The table must be
// one that the host releases with sqlite3_free_table, so SQLite makes it: a
// private in-memory connection selects the entries from a VALUES list.
#include <sqlite3.h>

#include "common/sqlite_owners.h"
#include "quarantine/quarantine.h"

namespace velquin {
namespace {

struct MemoryConnection {
  sqlite3 *db = nullptr;
  ~MemoryConnection() { sqlite3_close_v2(db); }
};

// "WITH q(filePath, fileSize, modificationDate) AS (VALUES (...), ...)
// SELECT * FROM q;", every value one quoted literal.
std::optional<std::string> selectionOf(const QuarantineEntries &entries, const char *path) {
  std::string sql = "WITH q(filePath, fileSize, modificationDate) AS (VALUES ";
  bool first = true;
  for (const auto &[entryPath, entry] : entries) {
    if (*path != '\0' && entryPath != path) continue;
    SqliteText row = formatSql("%s(%Q, %Q, %Q)", first ? "" : ", ", entryPath.c_str(),
                               std::to_string(entry.fileSize).c_str(), entry.modificationDate.c_str());
    if (!row) return std::nullopt;
    sql += row.get();
    first = false;
  }
  if (first) return std::string();
  sql += ") SELECT filePath, fileSize, modificationDate FROM q;";
  return sql;
}

}  // namespace

ResultCode readQuarantine(const char *path, ResultTable *table, int32_t *rows, int32_t *columns) {
  if (path == nullptr || table == nullptr || rows == nullptr || columns == nullptr) return VELQUIN_MISSING_ARGUMENT;
  *table = nullptr;
  *rows = 0;
  *columns = 0;
  Quarantine *quarantine = activeQuarantine();
  if (quarantine == nullptr) return VELQUIN_NO_ROW;
  auto sql = selectionOf(quarantine->entries(), path);
  if (!sql) return VELQUIN_MISSING_ARGUMENT;
  if (sql->empty()) return VELQUIN_NO_ROW;
  MemoryConnection memory;
  if (sqlite3_open_v2(":memory:", &memory.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return VELQUIN_DB_FAILURE;
  }
  TableOwner result;
  SqliteText error;
  if (result.query(memory.db, sql->c_str(), error) != SQLITE_OK) return VELQUIN_DB_FAILURE;
  *rows = result.rows();
  *columns = result.columns();
  *table = result.release();
  return VELQUIN_OK;
}

}  // namespace velquin
