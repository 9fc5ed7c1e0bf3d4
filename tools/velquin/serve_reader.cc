#include "serve_reader.h"

#include "photo_sql.h"

#include "errors.h"

namespace velquin::tool {

ReadConnections::ReadConnections(std::string databasePath) : path_(std::move(databasePath)) {}

ReadConnections::~ReadConnections() {
  for (sqlite3 *db : idle_) sqlite3_close(db);
}

ReadConnections::Lease ReadConnections::lease() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      sqlite3 *db = idle_.back();
      idle_.pop_back();
      return {*this, db};
    }
  }
  sqlite3 *db = nullptr;
  // Read-only: whatever a request asks, this connection cannot write.
  int opened = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (opened != SQLITE_OK) {
    std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
    sqlite3_close(db);
    fail(kExitFramework, "cannot open the library {} to read it: {}", path_, reason);
  }
  sqlite3_busy_timeout(db, kReadBusyTimeoutMs);
  (void)registerPhotoFunctions(db);
  return {*this, db};
}

void ReadConnections::giveBack(sqlite3 *db) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(db);
}

TypedRows ReadConnections::Lease::rows(const std::string &sql, const std::vector<Binding> &bindings) const {
  return runTypedOn(db_, sql, bindings);
}

int64_t ReadConnections::Lease::dataVersion() const {
  TypedRows version = rows("PRAGMA data_version;");
  if (version.rows.empty()) return 0;
  const int64_t *value = std::get_if<int64_t>(&version.rows[0][0]);
  return value != nullptr ? *value : 0;
}

}  // namespace velquin::tool
