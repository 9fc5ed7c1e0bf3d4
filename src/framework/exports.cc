// The nine exports. Each checks its arguments in the documented order, calls
// the core, and turns anything unexpected into a result code: nothing is
// thrown across the C boundary.
#include <new>

#include "analysis/control.h"
#include "common/host_events.h"
#include "common/log.h"
#include "common/sqlite_owners.h"
#include "framework/dispatch.h"
#include "framework/lifecycle.h"
#include "framework/runtime.h"
#include "media/classification.h"
#include "records/read.h"
#include "records/update.h"
#include "store/database.h"
#include "store/sqlite_failures.h"
#include "velquin.h"

namespace {

// bad_alloc is the only exception the core can raise (std::string and
// friends); it means memory is short, which the interface reports as 11.
template <typename Body>
ResultCode guarded(Body body) {
  try {
    return body();
  } catch (...) {
    // A null argument gets this same code, so the result alone does not tell the host which of the
    // two happened.
    return VELQUIN_MISSING_ARGUMENT;
  }
}

}  // namespace

extern "C" {

// A start while a framework runs first tears the old one down and joins its threads, hence the
// refusal inside a host callback. A null configPath is refused before that teardown, so the
// running framework survives it.
VELQUIN_EXPORT ResultCode VelquinInit(const char *configPath, NotifyCallback callback) {
  if (velquin::insideHostCallback()) return VELQUIN_MISSING_ARGUMENT;
  return guarded([&] { return velquin::initialiseFramework(configPath, callback); });
}

VELQUIN_EXPORT ResultCode VelquinTerminate(void) {
  if (velquin::insideHostCallback()) return VELQUIN_MISSING_ARGUMENT;
  return guarded([] { return velquin::terminateFramework(); });
}

// The start and callback checks are left to dispatchCommand: it applies the callback check to
// VELQUIN_CMD_TERMINATE alone and lets a batch be cancelled from any thread.
VELQUIN_EXPORT ResultCode VelquinAPI(int32_t command, CommandArguments *arguments) {
  return guarded([&] { return velquin::dispatchCommand(command, arguments); });
}

VELQUIN_EXPORT ResultCode VelquinRead(ReadSelector selector, const char *path, ResultTable *table,
                                      int32_t *rows, int32_t *columns) {
  // This has to come first: database() dereferences a pointer that is null until VelquinInit has
  // published it.
  if (!velquin::frameworkInitialised()) return VELQUIN_NOT_INITIALISED;
  if (path == nullptr) return VELQUIN_MISSING_ARGUMENT;
  return guarded([&] { return velquin::readByPath(velquin::database(), selector, path, table, rows, columns); });
}

VELQUIN_EXPORT ResultCode VelquinUpdate(UpdateSelector selector, const char *path, const void *record) {
  if (!velquin::frameworkInitialised()) return VELQUIN_NOT_INITIALISED;
  if (path == nullptr) return VELQUIN_MISSING_ARGUMENT;
  return guarded([&] {
    velquin::WriterGate writer = velquin::writerGateOf(*velquin::runtime().control);
    return velquin::updateByPath(velquin::database(), writer, selector, path, record);
  });
}

// With no result code to return, a null pointer is how the host learns that nothing is
// initialised.
VELQUIN_EXPORT sqlite3 *VelquinGetDBInst(void) {
  if (!velquin::frameworkInitialised()) return nullptr;
  return velquin::database().hostConnection;
}

VELQUIN_EXPORT ResultCode VelquinExeQuery(const char *sql) {
  if (!velquin::frameworkInitialised()) return VELQUIN_NOT_INITIALISED;
  if (sql == nullptr) return VELQUIN_MISSING_ARGUMENT;
  return velquin::executeOn(velquin::database().mainConnection, sql);
}

VELQUIN_EXPORT ResultCode VelquinExeQueryRet(const char *sql, ResultTable *table, int32_t *rows,
                                             int32_t *columns) {
  if (!velquin::frameworkInitialised()) return VELQUIN_NOT_INITIALISED;
  if (sql == nullptr || table == nullptr || rows == nullptr || columns == nullptr) return VELQUIN_MISSING_ARGUMENT;
  // The outputs are cleared before the query runs, so a failed statement or an empty result leaves
  // 0, 0 and null instead of the host's old values.
  return guarded([&]() -> ResultCode {
    *rows = 0;
    *columns = 0;
    *table = nullptr;
    // Owns the table until release() passes it to the host, which happens only when there are
    // rows.
    velquin::TableOwner result;
    velquin::SqliteText error;
    sqlite3 *main = velquin::database().mainConnection;
    if (velquin::noteSqliteResult(main, result.query(main, sql, error)) != SQLITE_OK) {
      // SQLite may fail without supplying a message, and a null must not reach %s.
      velquin::logLine("@# SQLite3 Execute Error : %s\n", error ? error.get() : "");
      return VELQUIN_DB_FAILURE;
    }
    // A SELECT of three columns that matches nothing ends here with columns still 0.
    if (result.rows() == 0) return VELQUIN_NO_ROW;
    *rows = result.rows();
    *columns = result.columns();
    *table = result.release();
    return VELQUIN_OK;
  });
}

}  // extern "C"
