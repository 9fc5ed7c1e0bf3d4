#include "store/database.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/file_helpers.h"
#include "common/log.h"
#include "common/platform.h"
#include "common/sqlite_owners.h"
#include "import/file_facts.h"
#include "store/extra_indexes.h"
#include "store/schema.h"

namespace velquin {
namespace {

thread_local int busyBudgetMs = kMainConnectionBusyTimeoutMs;
thread_local std::chrono::steady_clock::time_point busySince;

// SQLite calls this while another connection holds a conflicting lock;
// answering 0 makes the statement fail with SQLITE_BUSY.
int waitForLock(void *, int attempts) {
  auto now = std::chrono::steady_clock::now();
  if (attempts == 0) busySince = now;
  if (now - busySince >= std::chrono::milliseconds(busyBudgetMs)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(attempts < 10 ? 1 : 5));
  return 1;
}

constexpr int kOpenReadWriteOnly = SQLITE_OPEN_READWRITE;  // flag value 2, no create flag

// Several threads share the main connection and the lookup connection, so
// each must serialise its own calls: SQLite gives a connection a mutex only
// in its serialized threading mode.
bool connectionIsSerialized(sqlite3 *connection) {
  return sqlite3_threadsafe() != 0 && sqlite3_db_mutex(connection) != nullptr;
}

void runIgnoringOutcome(sqlite3 *connection, const char *sql) {
  SqliteText error;
  sqlite3_exec(connection, sql, nullptr, nullptr, error.out());
}

// A creation text whose last text failed has left a file without its
// triggers; it is deleted so that the next start creates it anew.
void deleteAbnormalDatabase(const std::string &dbPath) {
  auto wide = utf8ToWide(dbPath.c_str());
  if (!wide) return;
  auto narrow = wideToAnsi(wide->c_str());
  if (!narrow) return;
  logLine("\n@#@# Deleting Abnormally Generated DB %s\n", narrow->c_str());
  removeFile(narrow->c_str());
}

}  // namespace

ResultCode probeDatabaseFile(MetadataDb &db) {
  // An empty path names no file: SQLite would open a private temporary
  // database for each connection, and a start that looked successful would
  // keep nothing and give the host a database of its own.
  if (!db.dbPath || db.dbPath->empty()) return 14;
  const std::string &path = *db.dbPath;
  std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string::npos) {
    auto name = fileNameOf(path.c_str());
    if (!name) return 14;  // ends with a separator
    std::string directory = path.substr(0, separator);
    ensureDirectory(directory.c_str());
  }
  int rc = sqlite3_open_v2(path.c_str(), &db.mainConnection, kOpenReadWriteOnly, nullptr);
  if (db.mainConnection == nullptr) return rc;
  sqlite3_close(db.mainConnection);
  db.mainConnection = nullptr;
  return rc == SQLITE_OK ? 0 : 10;
}

ResultCode createDatabase(MetadataDb &db) {
  if (!db.dbPath) return 15;
  int rc = sqlite3_open(db.dbPath->c_str(), &db.mainConnection);
  if (rc != SQLITE_OK) return rc;
  sqlite3 *connection = db.mainConnection;
  runIgnoringOutcome(connection, "BEGIN");
  bool lastTextFailed = false;
  for (std::size_t i = 0; i < kCreationTexts.size(); ++i) {
    const CreationText &text = kCreationTexts[i];
    Statement statement;
    int prepared = sqlite3_prepare(connection, text.sql, static_cast<int>(std::strlen(text.sql)),
                                   statement.out(), nullptr);
    if (prepared == SQLITE_OK) {
      sqlite3_step(statement.get());
      continue;
    }
    if (text.label) logLine("@#@# (%s) sqlite3_prepare(): Error: %s\n", text.label, sqlite3_errmsg(connection));
    runIgnoringOutcome(connection, "ROLLBACK");
    if (text.label) logLine("@#@# (%s) ROLLBACK \n", text.label);
    if (i + 1 == kCreationTexts.size()) lastTextFailed = true;
  }
  runIgnoringOutcome(connection, "COMMIT;");
  sqlite3_close(connection);
  db.mainConnection = nullptr;
  if (lastTextFailed) {
    deleteAbnormalDatabase(*db.dbPath);
    return 15;
  }
  return 0;
}

ResultCode openDatabase(MetadataDb &db) {
  if (db.configPath == nullptr) return 15;
  ResultCode probed = probeDatabaseFile(db);
  if (probed == 10) {
    if (createDatabase(db) != 0) return 15;
  } else if (probed != 0) {
    return probed;
  }
  sqlite3 **connections[] = {&db.mainConnection, &db.lookupConnection, &db.hostConnection};
  for (sqlite3 **connection : connections) {
    if (sqlite3_open(db.dbPath->c_str(), connection) != SQLITE_OK) return 15;
    if (!connectionIsSerialized(*connection)) {
      logLine("@# SQLite is not built for serialized threading; refusing to share its connections\n");
      return 15;
    }
  }
  sqlite3_busy_handler(db.mainConnection, waitForLock, nullptr);
  ensureExtraIndexes(db.mainConnection);  // a failure only costs speed
  return 0;
}

BusyWaitBudget::BusyWaitBudget(int milliseconds) : saved_(busyBudgetMs) { busyBudgetMs = milliseconds; }

BusyWaitBudget::~BusyWaitBudget() { busyBudgetMs = saved_; }

ResultCode closeDatabase(MetadataDb &db) {
  ResultCode result = 0;
  for (sqlite3 **connection : {&db.mainConnection, &db.lookupConnection, &db.hostConnection}) {
    if (*connection == nullptr) continue;
    // An extractor may still hold compiled statements of the connection
    // (it keeps them between imports and finalizes them when it is
    // terminated, after this close). sqlite3_close would refuse such a
    // connection and leave it open for good; sqlite3_close_v2 ends it now
    // and lets SQLite free it when the last statement is finalized.
    if (sqlite3_close_v2(*connection) != SQLITE_OK) result = 15;
    *connection = nullptr;
  }
  return result;
}

ResultCode executeOn(sqlite3 *connection, const char *sql) {
  if (sql == nullptr) return 11;
  SqliteText error;
  if (sqlite3_exec(connection, sql, nullptr, nullptr, error.out()) != SQLITE_OK) {
    logLine("@# SQLite3 Execute Error : %s\n", error ? error.get() : sqlite3_errmsg(connection));
    return 15;
  }
  return 0;
}

ResultCode executeStatement(const char *sql, MetadataDb &db) {
  if (sql == nullptr) return 11;
  return executeOn(db.mainConnection, sql);
}

}  // namespace velquin
