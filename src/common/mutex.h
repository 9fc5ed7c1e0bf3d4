// A mutex and its scoped lock that Clang's thread-safety analysis knows
// (libstdc++'s std::mutex carries no annotations). Mutex is BasicLockable,
// so std::lock_guard and std::unique_lock take it too, unchecked.
#ifndef VELQUIN_COMMON_MUTEX_H
#define VELQUIN_COMMON_MUTEX_H

#include <mutex>

#include "common/thread_annotations.h"

namespace velquin {

class VELQUIN_CAPABILITY("mutex") Mutex {
 public:
  void lock() VELQUIN_ACQUIRE() { mutex_.lock(); }
  void unlock() VELQUIN_RELEASE() { mutex_.unlock(); }
  bool try_lock() VELQUIN_TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  // For std::condition_variable, which waits on the std::mutex itself.
  std::mutex &native() { return mutex_; }

 private:
  std::mutex mutex_;
};

// Holds the mutex from construction to destruction. A condition variable
// may wait on native(): the wait gives the mutex up and has it back before
// it returns, so the analysis may take it as held throughout.
class VELQUIN_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex &mutex) VELQUIN_ACQUIRE(mutex) : lock_(mutex.native()) {}
  ~MutexLock() VELQUIN_RELEASE() = default;
  MutexLock(const MutexLock &) = delete;
  MutexLock &operator=(const MutexLock &) = delete;
  std::unique_lock<std::mutex> &native() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace velquin

#endif  // VELQUIN_COMMON_MUTEX_H
