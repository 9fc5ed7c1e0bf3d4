#include "sibling_support/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>  // renameat2

namespace velquin::sibling {
namespace {

// Names no other writer picks: the process, a counter and the clock, so
// that two threads, two processes or a rerun never share a temporary file.
std::string temporaryNameFor(const std::string &path) {
  static std::atomic<uint64_t> counter{0};
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return path + "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
         std::to_string(static_cast<unsigned long long>(now) % 1000000007ULL) + ".tmp";
}

bool writeAll(int fd, const void *data, std::size_t size) {
  const char *at = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t wrote = ::write(fd, at, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    at += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Creates and fills a fresh temporary file; its name, or empty.
std::string writeTemporary(const std::string &path, const void *data, std::size_t size, bool sync) {
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string temporary = temporaryNameFor(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
      // A taken name is worth another; every other failure would repeat.
      if (errno == EEXIST) continue;
      return {};
    }
    bool written = writeAll(fd, data, size) && (!sync || ::fsync(fd) == 0);
    written = ::close(fd) == 0 && written;
    if (written) return temporary;
    ::unlink(temporary.c_str());
    return {};
  }
  return {};
}

// Publishes without replacing anything that holds the name. link(2) fails
// with EEXIST whatever holds it (a file, a link, a FIFO), where a check
// followed by rename(2) would leave a gap between; file systems without
// hard links (FAT, exFAT: media cards) get renameat2's RENAME_NOREPLACE,
// and only where neither exists the check and rename.
bool publishIfNameIsFree(const std::string &temporary, const std::string &path) {
  if (::link(temporary.c_str(), path.c_str()) == 0) {
    ::unlink(temporary.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
#endif
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 || errno != ENOENT) return false;
  return ::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

bool writeNewFile(const std::string &path, const void *data, std::size_t size, NewFileOptions options) {
  if (path.empty()) return false;
  std::string temporary = writeTemporary(path, data, size, options.sync);
  if (temporary.empty()) return false;
  bool published = options.publish == Publish::kIfNameIsFree ? publishIfNameIsFree(temporary, path)
                                                               : ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!published) ::unlink(temporary.c_str());
  return published;
}

bool removeNamedFile(const std::string &path) { return ::unlink(path.c_str()) == 0; }

bool renameReplacing(const std::string &from, const std::string &to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<bool> nameIsFree(const std::string &path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return false;
  if (errno == ENOENT) return true;
  return std::nullopt;
}

}  // namespace velquin::sibling
