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
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/file_descriptor.h"
#define XXH_INLINE_ALL
#include <xxhash.h>
#endif

namespace velquin {
namespace {

using ProbeFault = int (*)(const char *);
std::atomic<ProbeFault> probeFault{nullptr};

#if !defined(_WIN32)
constexpr int64_t kNanosecondsPerSecond = 1000000000;
int64_t nanosecondsOf(const timespec &time) {
  return static_cast<int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// The part of the file the fingerprint covers at each end.
constexpr std::size_t kFingerprintSpan = std::size_t{64} * 1024;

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
  probeFault = nullptr;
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
  auto wide = utf8ToWide(utf8Path);
  if (!wide) return std::nullopt;
  struct _stat64 st;
  if (_wstat64(reinterpret_cast<const wchar_t *>(wide->c_str()), &st) != 0) {
    if (error != nullptr) *error = errno;
    return std::nullopt;
  }
  FileIdentity identity;
  identity.size = static_cast<uint64_t>(st.st_size);
  identity.modificationNs = static_cast<int64_t>(st.st_mtime) * 1000000000;
  identity.changeNs = static_cast<int64_t>(st.st_ctime) * 1000000000;
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.isRegular = (st.st_mode & _S_IFMT) == _S_IFREG;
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
#if defined(_WIN32)
  (void)utf8Path;
  return std::nullopt;
#else
  if (utf8Path == nullptr || injectedProbeFault(utf8Path) != 0) return std::nullopt;
  FileDescriptor fd(::open(utf8Path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  std::string data;
  if (!readSpan(fd.get(), 0, kFingerprintSpan, data)) return std::nullopt;
  // The last span, where it is not already inside the first.
  uint64_t tail = size > 2 * kFingerprintSpan ? size - kFingerprintSpan : kFingerprintSpan;
  if (size > kFingerprintSpan && !readSpan(fd.get(), tail, kFingerprintSpan, data)) return std::nullopt;
  data.append(reinterpret_cast<const char *>(&size), sizeof size);
  XXH128_hash_t hash = XXH3_128bits(data.data(), data.size());
  std::array<char, 33> text{};
  std::snprintf(text.data(), text.size(), "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return std::string(text.data());
#endif
}

bool meansUnreachable(int error) {
  switch (error) {
    case EIO:
    case ETIMEDOUT:
    case ENODEV:
    case ENXIO:
#if !defined(_WIN32)
    case EHOSTDOWN:
    case ENOTCONN:
    case ESTALE:
    case ENOMEDIUM:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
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
  std::FILE *file = openForReading(utf8Path);
  if (file == nullptr) {
    error = errno;
    return false;
  }
  std::fclose(file);
  return true;
}

}  // namespace velquin
