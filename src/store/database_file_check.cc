#include "store/database_file_check.h"

#include <sqlite3.h>

#include <string_view>

#include "common/log.h"
#include "common/platform.h"
#include "store/database.h"

namespace velquin {
namespace {

// Every SQLite database file begins with these 16 bytes.
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

ResultCode refuse(const std::string &path, const char *reason) {
  logLine("@# Database file %s is not usable: %s\n", path.c_str(), reason);
  return VELQUIN_DB_FAILURE;
}

// A connection that is closed with its owner.
struct ProbeConnection {
  sqlite3 *connection = nullptr;
  ~ProbeConnection() { sqlite3_close_v2(connection); }
};

}  // namespace

ResultCode checkDatabaseFile(const std::string &path) {
  switch (pathKindOf(path.c_str())) {
    case PathKind::missing: return VELQUIN_NO_ROW;
    case PathKind::regularFile: break;
    case PathKind::directory: return refuse(path, "it is a directory");
    case PathKind::otherKind: return refuse(path, "it is not a regular file");
    case PathKind::unknown: return refuse(path, "its status cannot be read");
  }
  auto start = readFileStart(path.c_str(), kSqliteHeader.size());
  if (!start) return refuse(path, "it cannot be opened for reading");
  if (!start->empty() && *start != kSqliteHeader) return refuse(path, "it is not a SQLite database");

  // The header alone does not show a damaged schema, and SQLite may need to
  // roll back a journal left by a crash first: a read of the schema does both
  // on a connection that opens the file only if it exists.
  ProbeConnection probe;
  if (sqlite3_open_v2(path.c_str(), &probe.connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return refuse(path, probe.connection ? sqlite3_errmsg(probe.connection) : "SQLite cannot open it");
  }
  // SQLite falls back to reading when the file cannot be opened for writing,
  // for whatever reason. For a file that this process may write, that was a
  // passing failure (no descriptor left) and the start fails; a file that it
  // may not write is a read-only library, read as such.
  if (sqlite3_db_readonly(probe.connection, "main") == 1 && writableByThisProcess(path.c_str()))
    return refuse(path, "it cannot be opened for writing just now");
  // Another process may be writing to the library at this moment.
  sqlite3_busy_timeout(probe.connection, kMainConnectionBusyTimeoutMs);
  if (sqlite3_exec(probe.connection, "PRAGMA schema_version;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return refuse(path, sqlite3_errmsg(probe.connection));
  }
  return VELQUIN_OK;
}

}  // namespace velquin
