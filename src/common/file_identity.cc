#include "common/file_identity.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/platform.h"

#if defined(_WIN32)
#include <windows.h>
// windows.h first.
#include <tlhelp32.h>

#include "common/windows_errors.h"
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/file_descriptor.h"
#endif
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace velquin {
namespace {

using ProbeFault = int (*)(const char *);
std::atomic<ProbeFault> probeFault{nullptr};

// The part of the file the fingerprint covers at each end.
constexpr std::size_t kFingerprintSpan = std::size_t{64} * 1024;

// The fingerprint of a file of `size` bytes, reading its spans through
// `readSpan(offset, count, into)` (which appends what it read, false on a
// read error): XXH3-128 of the first span, the last span where it is not
// already inside the first, and the size as 8 bytes of the machine's order.
template <typename ReadSpan>
std::optional<std::string> fingerprintOfSpans(uint64_t size, ReadSpan readSpan) {
  std::string data;
  if (!readSpan(0, kFingerprintSpan, data)) return std::nullopt;
  uint64_t tail = size > 2 * kFingerprintSpan ? size - kFingerprintSpan : kFingerprintSpan;
  if (size > kFingerprintSpan && !readSpan(tail, kFingerprintSpan, data)) return std::nullopt;
  data.append(reinterpret_cast<const char *>(&size), sizeof size);
  XXH128_hash_t hash = XXH3_128bits(data.data(), data.size());
  std::array<char, 33> text{};
  std::snprintf(text.data(), text.size(), "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return std::string(text.data());
}

#if defined(_WIN32)
// FILETIME counts 100 ns from 1601-01-01; the identity counts ns from 1970.
constexpr int64_t kFileTimeAtUnixEpoch = 116444736000000000LL;
int64_t nanosecondsOf(LARGE_INTEGER time) { return (time.QuadPart - kFileTimeAtUnixEpoch) * 100; }
int64_t nanosecondsOf(FILETIME time) {
  LARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = static_cast<LONG>(time.dwHighDateTime);
  return nanosecondsOf(value);
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Opens the file (or folder: FILE_FLAG_BACKUP_SEMANTICS) for `access`,
// sharing it with every other reader, writer and deleter so that the probe
// never stands in the way of the host. Null with `error` set on failure.
Handle openShared(const char *utf8Path, DWORD access, int &error) {
  error = 0;
  auto wide = utf8ToWide(utf8Path);
  if (!wide) {
    error = EINVAL;
    return nullptr;
  }
  HANDLE raw = CreateFileW(reinterpret_cast<const wchar_t *>(wide->c_str()), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    error = errnoOfWindowsError(GetLastError());
    return nullptr;
  }
  return Handle(raw);
}

bool isRegularFile(HANDLE handle, DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && GetFileType(handle) == FILE_TYPE_DISK;
}
#else
constexpr int64_t kNanosecondsPerSecond = 1000000000;
int64_t nanosecondsOf(const timespec &time) {
  return static_cast<int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// Reads up to `count` bytes at `offset`; false on a read error.
bool readSpan(int fd, uint64_t offset, std::size_t count, std::string &into) {
  std::size_t start = into.size();
  into.resize(start + count);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, into.data() + start + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  into.resize(start + done);
  return true;
}
#endif

}  // namespace

void findFileProbeFault() {
#if defined(_WIN32)
  // No process-wide name space: the function is looked for in every module
  // loaded now (the test programs have it in a DLL of their own).
  ProbeFault found = nullptr;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    Handle owner(snapshot);
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot, &module); more && found == nullptr;
         more = Module32NextW(snapshot, &module)) {
      found = reinterpret_cast<ProbeFault>(
          reinterpret_cast<void *>(GetProcAddress(module.hModule, "velquin_test_file_probe_fault")));
    }
  }
  probeFault = found;
#else
  probeFault = reinterpret_cast<ProbeFault>(::dlsym(RTLD_DEFAULT, "velquin_test_file_probe_fault"));
#endif
}

int injectedProbeFault(const char *utf8Path) {
  ProbeFault fault = probeFault.load();
  return fault != nullptr && utf8Path != nullptr ? fault(utf8Path) : 0;
}

std::optional<FileIdentity> identityOf(const char *utf8Path, int *error) {
  if (error != nullptr) *error = 0;
  if (utf8Path == nullptr) return std::nullopt;
  if (int injected = injectedProbeFault(utf8Path)) {
    if (error != nullptr) *error = injected;
    return std::nullopt;
  }
#if defined(_WIN32)
  int failure = 0;
  Handle handle = openShared(utf8Path, FILE_READ_ATTRIBUTES, failure);
  BY_HANDLE_FILE_INFORMATION info;
  if (handle && !GetFileInformationByHandle(handle.get(), &info)) failure = errnoOfWindowsError(GetLastError());
  if (failure != 0) {
    if (error != nullptr) *error = failure;
    return std::nullopt;
  }
  FileIdentity identity;
  identity.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.modificationNs = nanosecondsOf(info.ftLastWriteTime);
  // The change time moves with a rename, an attribute change or a write, as
  // the inode's does on Linux; file systems without one answer 0, and the
  // creation time stands in.
  FILE_BASIC_INFO basic{};
  bool changeKnown =
      GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &basic, sizeof basic) && basic.ChangeTime.QuadPart != 0;
  identity.changeNs = changeKnown ? nanosecondsOf(basic.ChangeTime) : nanosecondsOf(info.ftCreationTime);
  identity.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.device = info.dwVolumeSerialNumber;
  identity.isRegular = isRegularFile(handle.get(), info.dwFileAttributes);
  return identity;
#else
  struct stat st;
  if (::stat(utf8Path, &st) != 0) {
    if (error != nullptr) *error = errno;
    return std::nullopt;
  }
  FileIdentity identity;
  identity.size = static_cast<uint64_t>(st.st_size);
  identity.modificationNs = nanosecondsOf(st.st_mtim);
  identity.changeNs = nanosecondsOf(st.st_ctim);
  identity.inode = static_cast<uint64_t>(st.st_ino);
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.isRegular = S_ISREG(st.st_mode);
  return identity;
#endif
}

std::optional<std::string> contentFingerprintOf(const char *utf8Path) {
  if (utf8Path == nullptr || injectedProbeFault(utf8Path) != 0) return std::nullopt;
#if defined(_WIN32)
  int failure = 0;
  Handle handle = openShared(utf8Path, GENERIC_READ, failure);
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle || !GetFileInformationByHandle(handle.get(), &info) ||
      !isRegularFile(handle.get(), info.dwFileAttributes))
    return std::nullopt;
  uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // Reads at an offset of the synchronous handle's OVERLAPPED, as pread does.
  auto readSpan = [&handle](uint64_t offset, std::size_t count, std::string &into) {
    std::size_t start = into.size();
    into.resize(start + count);
    std::size_t done = 0;
    while (done < count) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset + done);
      at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
      DWORD got = 0;
      if (!ReadFile(handle.get(), into.data() + start + done, static_cast<DWORD>(count - done), &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return false;
      }
      if (got == 0) break;
      done += got;
    }
    into.resize(start + done);
    return true;
  };
  return fingerprintOfSpans(size, readSpan);
#else
  FileDescriptor fd(::open(utf8Path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return fingerprintOfSpans(
      static_cast<uint64_t>(st.st_size),
      [&fd](uint64_t offset, std::size_t count, std::string &into) { return readSpan(fd.get(), offset, count, into); });
#endif
}

bool meansUnreachable(int error) {
  switch (error) {
    case EIO:
    case ETIMEDOUT:
    case ENODEV:
    case ENXIO:
    case ENOTCONN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
#if !defined(_WIN32)
    case EHOSTDOWN:
    case ESTALE:
    case ENOMEDIUM:
    case EREMOTEIO:
#endif
      return true;
    default: return false;
  }
}

bool fileExistsWithError(const char *utf8Path, int &error) {
  error = 0;
  if (utf8Path == nullptr) return false;
  if (int injected = injectedProbeFault(utf8Path)) {
    error = injected;
    return false;
  }
  errno = 0;
#if defined(_WIN32)
  SetLastError(ERROR_SUCCESS);
#endif
  std::FILE *file = openForReading(utf8Path);
  if (file == nullptr) {
    error = errno;
#if defined(_WIN32)
    // The C runtime's errno says EINVAL or ENOENT for most device and
    // network errors; the system's own code, left by its failed open, says
    // which.
    if (int system = errnoOfWindowsError(GetLastError()); system != 0 && system != EINVAL) error = system;
#endif
    return false;
  }
  std::fclose(file);
  return true;
}

}  // namespace velquin
