#include "serve_reader.h"

#include "errors.h"

namespace velquin::tool {

namespace {

struct Finalize {
  void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

[[noreturn]] void readFailure(sqlite3 *db) { fail(kExitFramework, "the library query failed: {}", sqlite3_errmsg(db)); }

void bindOne(sqlite3 *db, sqlite3_stmt *statement, int index, const Binding &binding) {
  int result = std::visit(
      [&](const auto &value) {
        using Held = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Held, int64_t>)
          return sqlite3_bind_int64(statement, index, value);
        else if constexpr (std::is_same_v<Held, double>)
          return sqlite3_bind_double(statement, index, value);
        else
          return sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      },
      binding);
  if (result != SQLITE_OK) readFailure(db);
}

Value columnValue(sqlite3_stmt *statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    default: {
      const void *bytes = sqlite3_column_blob(statement, column);
      int size = sqlite3_column_bytes(statement, column);
      return bytes != nullptr ? std::string(static_cast<const char *>(bytes), static_cast<std::size_t>(size))
                              : std::string();
    }
  }
}

}  // namespace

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
  return {*this, db};
}

void ReadConnections::giveBack(sqlite3 *db) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(db);
}

TypedRows ReadConnections::Lease::rows(const std::string &sql, const std::vector<Binding> &bindings) const {
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) readFailure(db_);
  std::unique_ptr<sqlite3_stmt, Finalize> statement(raw);
  for (std::size_t i = 0; i < bindings.size(); ++i) bindOne(db_, raw, static_cast<int>(i + 1), bindings[i]);
  TypedRows out;
  int count = sqlite3_column_count(raw);
  for (int c = 0; c < count; ++c) out.columns.emplace_back(sqlite3_column_name(raw, c));
  for (;;) {
    int step = sqlite3_step(raw);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) readFailure(db_);
    std::vector<Value> row;
    row.reserve(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) row.push_back(columnValue(raw, c));
    out.rows.push_back(std::move(row));
  }
  return out;
}

int64_t ReadConnections::Lease::dataVersion() const {
  TypedRows version = rows("PRAGMA data_version;");
  if (version.rows.empty()) return 0;
  const int64_t *value = std::get_if<int64_t>(&version.rows[0][0]);
  return value != nullptr ? *value : 0;
}

}  // namespace velquin::tool
