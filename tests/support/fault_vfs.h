// A fault-injecting SQLite file layer for tests: a shim over the default
// VFS, registered as the new default, that fails the Nth write, sync or lock
// (counted together, from the moment it is armed) with a chosen code. Since
// libvelquin uses the same system SQLite as the test, every connection the
// framework opens after the shim is registered goes through it.
#ifndef VELQUIN_TESTS_SUPPORT_FAULT_VFS_H
#define VELQUIN_TESTS_SUPPORT_FAULT_VFS_H

#include <sqlite3.h>

namespace velquin::testing {

class FaultVfs {
 public:
  // Registers the shim as the default VFS; the destructor restores the
  // previous default. One at a time per process.
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs &) = delete;
  FaultVfs &operator=(const FaultVfs &) = delete;

  // From now on, the `n`th write, sync or lock answers `code` (once); n >= 1.
  void arm(int n, int code);
  void disarm();
  // The armed fault has fired.
  bool fired() const;
  // Writes, syncs and locks counted since arm().
  int operations() const;

  // While one lives, the calling thread's file operations are neither
  // counted nor failed: for the test's own checks.
  class Exempt {
   public:
    Exempt();
    ~Exempt();
    Exempt(const Exempt &) = delete;
    Exempt &operator=(const Exempt &) = delete;
  };
};

// A test-name form of the fault codes the count-up tests inject.
inline const char *faultCodeName(int code) {
  switch (code) {
    case SQLITE_FULL: return "Full";
    case SQLITE_IOERR: return "IoError";
    default: return "Busy";
  }
}

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_SUPPORT_FAULT_VFS_H
