/*
 * Hooks an authorizer and a statement trace into connections as SQLite opens them. The callbacks
 * and the class share the two containers below, under one mutex. The object itself holds no state,
 * so constructing another one empties both.
 */
#include "connection_hooks.h"

#include <mutex>
#include <set>

namespace velquin::testing {
namespace {

// Statements finish on the framework's threads too.
std::mutex hookMutex;
std::set<std::string> deniedNames;
std::vector<ConnectionHooks::Started> startedStatements;

int authorize(void *, int action, const char *name, const char *, const char *, const char *) {
  switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_PRAGMA: {
      std::lock_guard lock(hookMutex);
      return name != nullptr && deniedNames.count(name) ? SQLITE_DENY : SQLITE_OK;
    }
    default:
      return SQLITE_OK;
  }
}

int onStatementStarted(unsigned, void *, void *statement, void *) {
  auto *stmt = static_cast<sqlite3_stmt *>(statement);
  const char *sql = sqlite3_sql(stmt);
  // Taken before the lock, so waiting for it does not shift the recorded time.
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(hookMutex);
  startedStatements.push_back({sqlite3_db_handle(stmt), sql ? sql : "", now});
  return 0;
}

int installHooks(sqlite3 *connection, char **, const sqlite3_api_routines *) {
  sqlite3_set_authorizer(connection, authorize, nullptr);
  sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, onStatementStarted, nullptr);
  return SQLITE_OK;
}

auto hookEntryPoint() { return reinterpret_cast<void (*)(void)>(installHooks); }

}  // namespace

ConnectionHooks::ConnectionHooks() {
  {
    std::lock_guard lock(hookMutex);
    deniedNames.clear();
    startedStatements.clear();
  }
  sqlite3_auto_extension(hookEntryPoint());
}

ConnectionHooks::~ConnectionHooks() {
  sqlite3_cancel_auto_extension(hookEntryPoint());
  // Connections still open keep their hooks; with the names cleared, nothing more is denied on
  // them.
  std::lock_guard lock(hookMutex);
  deniedNames.clear();
}

void ConnectionHooks::deny(const std::string &name) {
  std::lock_guard lock(hookMutex);
  deniedNames.insert(name);
}

std::vector<ConnectionHooks::Started> ConnectionHooks::started() const {
  std::lock_guard lock(hookMutex);
  return startedStatements;
}

}  // namespace velquin::testing
