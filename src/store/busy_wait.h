// How the main connection waits for another connection's lock: a busy
// handler with a per-thread budget, the longer wait of a transaction that
// takes the write lock as it begins, and the host's event for a long wait.
#ifndef VELQUIN_STORE_BUSY_WAIT_H
#define VELQUIN_STORE_BUSY_WAIT_H

#include <atomic>
#include <chrono>

namespace velquin {

// How long the main connection waits for another connection's lock before a
// statement fails. Without it a COMMIT fails at once while any reader (the
// lookup connection during a writer pass or a sweep, the host's connection)
// holds a read transaction, and the import's work would stay uncommitted
// although it answered success. The lookup connection keeps failing at once,
// so that the writer's "DB_LOCKED" retry works.
inline constexpr int kMainConnectionBusyTimeoutMs = 5000;

// The default wait of a foreground write transaction for the write lock
// ("BEGIN IMMEDIATE;"). Another process's batched import holds the lock for
// a whole batch, many seconds; this process waits its turn rather than
// failing every file. Hosts change it with VELQUIN_CMD_SET_LOCK_WAIT.
inline constexpr int kDefaultWriteLockWaitMs = 60000;

// A wait that lasts longer than this sends the host VELQUIN_EVENT_WAITING_FOR_LOCK once.
inline constexpr std::chrono::milliseconds kLongWaitNotice{1000};

// The wait of foreground write transactions for the write lock, in
// milliseconds; set by VELQUIN_CMD_SET_LOCK_WAIT, read when a transaction begins.
std::atomic<int> &writeLockWaitMs();

// The main connection's wait for other connections' locks, for statements
// run by the current thread while the scope lives. The result writer runs its
// lookups and result writes with no wait, so that a busy database re-queues a
// result at once instead of holding the shared connection for seconds per
// record; only its COMMIT waits like the host's statements.
class BusyWaitBudget {
 public:
  explicit BusyWaitBudget(int milliseconds);
  ~BusyWaitBudget();
  BusyWaitBudget(const BusyWaitBudget &) = delete;
  BusyWaitBudget &operator=(const BusyWaitBudget &) = delete;

 private:
  int saved_;
};

// The main connection's busy handler (sqlite3_busy_handler, no argument).
// Answers 1 (try again) until the calling thread's budget is spent; once a
// wait has lasted kLongWaitNotice it sends VELQUIN_EVENT_WAITING_FOR_LOCK with the database path
// to the host's callback, on this thread, once per wait.
int waitForLock(void *, int attempts);

}  // namespace velquin

#endif  // VELQUIN_STORE_BUSY_WAIT_H
