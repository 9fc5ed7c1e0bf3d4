// Compiled statements kept for the life of one connection, for queries that
// run once per host call: compiling a "SELECT *" of thirty columns costs
// twice what running it costs. Each statement is used under the cache's lock
// (a statement is one cursor, and host threads may read at once), and is
// reset at the end of each use so that it holds no read transaction.
// Nothing here throws or allocates.
#ifndef VELQUIN_COMMON_STATEMENT_CACHE_H
#define VELQUIN_COMMON_STATEMENT_CACHE_H

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <mutex>

namespace velquin {

class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache &) = delete;
  StatementCache &operator=(const StatementCache &) = delete;
  ~StatementCache() { clear(); }

  // Runs `use(statement)` with the kept statement of `sql` on `connection`,
  // compiled on first use. Answers SQLite's code when the compilation failed,
  // else whatever `use` answers; the statement is reset and its bindings
  // cleared afterwards. A statement that cannot be kept (the cache is full)
  // is used once and finalized.
  template <typename Use>
  int run(sqlite3 *connection, const char *sql, Use &&use) {
    std::lock_guard held(lock_);
    Slot *slot = find(connection, sql);
    // A statement in use lower on this thread's stack (a host callback that
    // reads while SQLite waits for a lock) is not disturbed: the nested use
    // gets a statement of its own.
    if (slot != nullptr && slot->inUse) slot = nullptr;
    sqlite3_stmt *statement = slot != nullptr ? slot->statement : nullptr;
    if (statement == nullptr) {
      int rc = sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
      if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return rc;
      }
      if (find(connection, sql) == nullptr) slot = keep(connection, sql, statement);
    }
    if (slot != nullptr) slot->inUse = true;
    int result = use(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (slot != nullptr) {
      slot->inUse = false;
    } else {
      sqlite3_finalize(statement);
    }
    return result;
  }

  // Finalizes every kept statement; called before the connection closes.
  void clear() {
    std::lock_guard held(lock_);
    for (Slot &slot : slots_) {
      if (slot.inUse)
        continue;  // a host callback ended the framework mid-read: closing the connection leaves it to SQLite
      sqlite3_finalize(slot.statement);
      slot = Slot{};
    }
  }

 private:
  struct Slot {
    sqlite3 *connection = nullptr;
    const char *sql = nullptr;  // the key: a query text that lives as long as the program
    sqlite3_stmt *statement = nullptr;
    bool inUse = false;
  };

  Slot *find(sqlite3 *connection, const char *sql) {
    for (Slot &slot : slots_) {
      if (slot.sql == sql && slot.connection == connection) return &slot;
    }
    return nullptr;
  }
  Slot *keep(sqlite3 *connection, const char *sql, sqlite3_stmt *statement) {
    for (Slot &slot : slots_) {
      if (slot.statement == nullptr) {
        slot = Slot{connection, sql, statement};
        return &slot;
      }
    }
    return nullptr;
  }

  // Recursive: SQLite's busy handler may call the host, which may read.
  std::recursive_mutex lock_;
  // Enough for every read query (the reads have nineteen).
  std::array<Slot, 32> slots_{};
};

}  // namespace velquin

#endif  // VELQUIN_COMMON_STATEMENT_CACHE_H
