#include "interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace velquin::tool {

namespace {

// The whole stop, grace and lock together, stays under two seconds.
constexpr auto kGrace = std::chrono::milliseconds(1200);
constexpr int kLockWaitMs = 600;

std::atomic<int> signalNumber{0};
std::atomic<int> cleanStops{0};
std::atomic<void (*)()> interruptAction{nullptr};

// Guarded by databaseMutex.
std::mutex databaseMutex;
std::string databasePath;

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Holding the write lock (or failing to get it within the wait) before
// _exit: a write transaction of this process's own connections is then
// either committed or was never begun, so no hot journal stays behind.
[[noreturn]] void endProcess() {
  std::string path;
  {
    std::lock_guard lock(databaseMutex);
    path = databasePath;
  }
  std::fflush(nullptr);
  if (!path.empty()) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, kLockWaitMs);
      sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    }
    // Not closed: the process ends holding the lock, which the system
    // releases with it.
  }
  ::_exit(interruptExitCode());
}

void waitForSignals(sigset_t set) {
  int number = 0;
  if (sigwait(&set, &number) != 0) return;
  signalNumber = number;
  if (void (*action)() = interruptAction.load()) action();
  if (cleanStops.load() > 0) {
    auto deadline = std::chrono::steady_clock::now() + kGrace;
    for (;;) {
      auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::nanoseconds(0)) break;
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
      timespec timeout{static_cast<time_t>(seconds.count()),
                       static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
      sigtimedwait(&set, nullptr, &timeout);  // later signals are swallowed
    }
  }
  endProcess();
}

}  // namespace

void installInterruptHandler() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Detached: it waits for a signal for the whole life of the process and
  // holds nothing that needs releasing at exit.
  std::thread(waitForSignals, set).detach();
}

bool interrupted() { return signalNumber.load() != 0; }

int interruptExitCode() { return 128 + signalNumber.load(); }

void setInterruptAction(void (*action)()) { interruptAction = action; }

void setDatabaseForExit(const std::string &path) {
  std::lock_guard lock(databaseMutex);
  databasePath = path;
}

CleanStop::CleanStop() { ++cleanStops; }
CleanStop::~CleanStop() { --cleanStops; }

}  // namespace velquin::tool
