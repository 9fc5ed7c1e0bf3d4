// The web view's reads of the library's tables: connections of its own,
// opened read-only on the framework's database file, one per request thread
// at most, each waiting out another process's write lock (busy timeout)
// rather than failing a page while an import commits.
#ifndef VELQUIN_TOOL_SERVE_READER_H
#define VELQUIN_TOOL_SERVE_READER_H

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "typed_rows.h"

namespace velquin::tool {

inline constexpr int kReadBusyTimeoutMs = 5000;

class ReadConnections {
 public:
  explicit ReadConnections(std::string databasePath);
  ~ReadConnections();
  ReadConnections(const ReadConnections &) = delete;
  ReadConnections &operator=(const ReadConnections &) = delete;

  // One connection for the lifetime of the lease; back to the pool after.
  class Lease {
   public:
    Lease(ReadConnections &pool, sqlite3 *db) : pool_(pool), db_(db) {}
    ~Lease() { pool_.giveBack(db_); }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    // Throws ToolError (exit 3) with SQLite's reason.
    TypedRows rows(const std::string &sql, const std::vector<Binding> &bindings = {}) const;
    // PRAGMA data_version: changes whenever another connection commits.
    int64_t dataVersion() const;

   private:
    ReadConnections &pool_;
    sqlite3 *db_;
  };
  // Throws ToolError when no connection can be opened.
  Lease lease();

 private:
  void giveBack(sqlite3 *db);
  std::string path_;
  std::mutex mutex_;
  std::vector<sqlite3 *> idle_;
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_READER_H
