/*
 * Puts a counting layer between SQLite and its default VFS. The constructor copies the default
 * VFS, replaces its open call and registers the copy as the new default. Opening a file then pairs
 * a shim handle with a real one, and each shim method forwards to the real handle. Writes, syncs
 * and file locks first ask one shared counter whether to fail instead. The counter and the armed
 * position are atomics because several threads may do file work, while the exemption depth is kept
 * per thread.
 */
#include "fault_vfs.h"

#include <atomic>
#include <cstring>

namespace velquin::testing {
namespace {

struct ShimFile {
  // Must stay the first member: SQLite holds a pointer to this base, and realOf() casts that
  // pointer back to the whole struct.
  sqlite3_file base;
  sqlite3_file *real;  // lies right after this struct, in the same block
};

sqlite3_vfs *realVfs = nullptr;
sqlite3_vfs shimVfs;
// The index is the version itself, so fillMethods() fills 1 to 3 and shimOpen() picks by the real
// file's iVersion.
sqlite3_io_methods shimMethods[4];  // one per io_methods version of the real files

std::atomic<int> faultAt{0};  // 0: disarmed
std::atomic<int> faultCode{SQLITE_OK};
std::atomic<int> counted{0};
std::atomic<bool> faultFired{false};
thread_local int exemptDepth = 0;

sqlite3_file *realOf(sqlite3_file *file) { return reinterpret_cast<ShimFile *>(file)->real; }

// Counts one write, sync or lock; answers the code to fail it with, or OK.
int injected() {
  if (exemptDepth > 0 || faultAt.load() == 0) return SQLITE_OK;
  int number = counted.fetch_add(1) + 1;
  // Equality makes the fault fire once. After arm(3, SQLITE_FULL), operations 1 and 2 go through,
  // the third answers SQLITE_FULL without reaching the real file, and the fourth goes through
  // again but is still counted.
  if (number != faultAt.load()) return SQLITE_OK;
  faultFired = true;
  return faultCode.load();
}

int shimClose(sqlite3_file *file) {
  sqlite3_file *real = realOf(file);
  // The real handle has no methods when its open failed early, and then there is nothing to close.
  int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
  file->pMethods = nullptr;
  return rc;
}
int shimRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
  return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int shimWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
  if (int rc = injected()) return rc;
  return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); }
int shimSync(sqlite3_file *f, int flags) {
  if (int rc = injected()) return rc;
  return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int shimFileSize(sqlite3_file *f, sqlite3_int64 *size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int shimLock(sqlite3_file *f, int level) {
  if (int rc = injected()) return rc;
  return realOf(f)->pMethods->xLock(realOf(f), level);
}
int shimUnlock(sqlite3_file *f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int shimCheckReservedLock(sqlite3_file *f, int *out) {
  return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int shimFileControl(sqlite3_file *f, int op, void *arg) {
  return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file *f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int shimDeviceCharacteristics(sqlite3_file *f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int shimShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out) {
  return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
// Shared-memory locks, used in WAL mode, are forwarded without being counted; only xLock counts as
// a lock.
int shimShmLock(sqlite3_file *f, int offset, int n, int flags) {
  return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file *f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int shimShmUnmap(sqlite3_file *f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int shimFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
  return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int shimUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page) {
  return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

void fillMethods() {
  for (int version = 1; version <= 3; ++version) {
    sqlite3_io_methods &m = shimMethods[version];
    m = sqlite3_io_methods{};
    m.iVersion = version;
    m.xClose = shimClose;
    m.xRead = shimRead;
    m.xWrite = shimWrite;
    m.xTruncate = shimTruncate;
    m.xSync = shimSync;
    m.xFileSize = shimFileSize;
    m.xLock = shimLock;
    m.xUnlock = shimUnlock;
    m.xCheckReservedLock = shimCheckReservedLock;
    m.xFileControl = shimFileControl;
    m.xSectorSize = shimSectorSize;
    m.xDeviceCharacteristics = shimDeviceCharacteristics;
    // SQLite reads iVersion to learn which methods exist, so a table must not offer more than the
    // real file has.
    if (version >= 2) {
      m.xShmMap = shimShmMap;
      m.xShmLock = shimShmLock;
      m.xShmBarrier = shimShmBarrier;
      m.xShmUnmap = shimShmUnmap;
    }
    if (version >= 3) {
      m.xFetch = shimFetch;
      m.xUnfetch = shimUnfetch;
    }
  }
}


int shimOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags) {
  auto *shim = reinterpret_cast<ShimFile *>(file);
  shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
  shim->real->pMethods = nullptr;
  file->pMethods = nullptr;
  int rc = realVfs->xOpen(realVfs, name, shim->real, flags, outFlags);
  // Methods are set even when rc is an error, because SQLite calls xClose on a failed open
  // whenever pMethods is not null. Leaving them null would keep the real file from being closed.
  if (shim->real->pMethods != nullptr) {
    int version = shim->real->pMethods->iVersion;
    file->pMethods = &shimMethods[version < 1 ? 1 : (version > 3 ? 3 : version)];
  }
  return rc;
}

}  // namespace

FaultVfs::FaultVfs() {
  realVfs = sqlite3_vfs_find(nullptr);
  fillMethods();
  shimVfs = *realVfs;
  shimVfs.zName = "velquin-fault-shim";
  // SQLite allocates this many bytes per file, which leaves room for the real handle right behind
  // the shim.
  shimVfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs->szOsFile;
  shimVfs.xOpen = shimOpen;
  shimVfs.pNext = nullptr;
  disarm();
  sqlite3_vfs_register(&shimVfs, 1);
}

FaultVfs::~FaultVfs() {
  disarm();
  sqlite3_vfs_unregister(&shimVfs);
  sqlite3_vfs_register(realVfs, 1);
}

void FaultVfs::arm(int n, int code) {
  // Disarming first and setting the position last keeps operations on other threads from being
  // counted against half-reset state.
  faultAt = 0;
  counted = 0;
  faultFired = false;
  faultCode = code;
  faultAt = n;
}

// The count and the fired flag stay readable until the next arm().
void FaultVfs::disarm() { faultAt = 0; }
bool FaultVfs::fired() const { return faultFired.load(); }
int FaultVfs::operations() const { return counted.load(); }

FaultVfs::Exempt::Exempt() { ++exemptDepth; }
FaultVfs::Exempt::~Exempt() { --exemptDepth; }

}  // namespace velquin::testing
