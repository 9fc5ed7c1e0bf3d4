#include "store/busy_wait.h"

#include <thread>

#include "common/host_events.h"
#include "store/metadata_db.h"
#include "store/sqlite_failures.h"

namespace velquin {
namespace {

thread_local int busyBudgetMs = kMainConnectionBusyTimeoutMs;
thread_local std::chrono::steady_clock::time_point busySince;
thread_local bool longWaitNoticed = false;

std::atomic<int> processWriteLockWaitMs{kDefaultWriteLockWaitMs};

void noticeLongWait(const MetadataDb *db) {
  if (db == nullptr || !db->dbPath) return;
  notifyHostOfExtension(VELQUIN_EVENT_WAITING_FOR_LOCK, db->dbPath->c_str());
}

}  // namespace

std::atomic<int> &writeLockWaitMs() { return processWriteLockWaitMs; }

// SQLite calls this while another connection holds a conflicting lock;
// answering 0 makes the statement fail with SQLITE_BUSY.
int waitForLock(void *, int attempts) {
  auto now = std::chrono::steady_clock::now();
  if (attempts == 0) {
    busySince = now;
    longWaitNoticed = false;
  }
  auto waited = now - busySince;
  if (waited >= std::chrono::milliseconds(busyBudgetMs)) return 0;
  if (!longWaitNoticed && waited >= kLongWaitNotice) {
    // Told only once per wait, so that a tool can say it waits for another
    // process without being flooded while the wait goes on.
    longWaitNoticed = true;
    noticeLongWait(reportedDatabase());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(attempts < 10 ? 1 : 5));
  return 1;
}

BusyWaitBudget::BusyWaitBudget(int milliseconds) : saved_(busyBudgetMs) { busyBudgetMs = milliseconds; }

BusyWaitBudget::~BusyWaitBudget() { busyBudgetMs = saved_; }

}  // namespace velquin
