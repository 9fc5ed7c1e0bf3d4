// The web view's reads of the library's tables: connections of its own,
// opened read-only on the framework's database file, one per request thread
// at most, each waiting out another process's write lock (busy timeout)
// rather than failing a page while an import commits.
#ifndef VELQUIN_TOOL_SERVE_READER_H
#define VELQUIN_TOOL_SERVE_READER_H

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "typed_rows.h"

namespace velquin::tool {

// A connection with the deadline of its current lease.
struct Reader;

inline constexpr int kReadBusyTimeoutMs = 5000;

class ReadConnections {
 public:
  // Each lease's queries together may run for `queryBudget` (0: no bound);
  // past it SQLite interrupts them and rows() throws.
  ReadConnections(std::string databasePath, std::chrono::milliseconds queryBudget);
  ~ReadConnections();
  ReadConnections(const ReadConnections &) = delete;
  ReadConnections &operator=(const ReadConnections &) = delete;

  // One connection for the lifetime of the lease; back to the pool after.
  class Lease {
   public:
    Lease(ReadConnections &pool, Reader *reader);
    ~Lease();
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    // Throws ToolError (exit 3) with SQLite's reason.
    TypedRows rows(const std::string &sql, const std::vector<Binding> &bindings = {}) const;
    // PRAGMA data_version: changes whenever another connection commits.
    int64_t dataVersion() const;

   private:
    ReadConnections &pool_;
    Reader *reader_;
  };
  // Throws ToolError when no connection can be opened.
  Lease lease();

 private:
  void giveBack(Reader *reader);
  std::string path_;
  std::chrono::milliseconds budget_;
  std::mutex mutex_;
  std::vector<Reader *> idle_;
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_READER_H
