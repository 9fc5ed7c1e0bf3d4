// New files on Windows: the temporary file created exclusively through the
// UTF-16 form of its name, and published with MoveFileExW, which without
// MOVEFILE_REPLACE_EXISTING fails whatever holds the name (the one call that
// publishes only into a free name, as link(2) does on Linux).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

#include "common/platform.h"
#include "sibling_support/new_file.h"

namespace velquin::sibling {
namespace {

// Nothing when the name can't be converted or is empty, so callers fail before any Windows call.
// wchar_t is 16 bits wide here, so the units carry over one for one.
std::optional<std::wstring> widePathOf(const std::string &utf8Path) {
  std::optional<std::u16string> wide = utf8ToWide(utf8Path.c_str());
  if (!wide || wide->empty()) return std::nullopt;
  return std::wstring(wide->begin(), wide->end());
}

// Appending to the full path keeps the temporary file in the target's directory, so publishing is
// a rename within it. The counter separates threads that read the same clock value.
std::string temporaryNameFor(const std::string &path) {
  static std::atomic<uint64_t> counter{0};
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return path + "." + std::to_string(currentProcessId()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
         std::to_string(static_cast<unsigned long long>(now) % 1000000007ULL) + ".tmp";
}

bool writeAll(int fd, const void *data, std::size_t size) {
  const char *at = static_cast<const char *>(data);
  while (size > 0) {
    // _write returns its count as an int, so a larger buffer goes out in pieces of at most INT_MAX
    // bytes.
    unsigned chunk = size > INT_MAX ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(size);
    int wrote = _write(fd, at, chunk);
    // Zero counts as failure too, or the loop would never end. Empty content skips the loop and
    // succeeds.
    if (wrote <= 0) return false;
    at += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

std::string writeTemporary(const std::string &path, const void *data, std::size_t size, bool sync) {
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string temporary = temporaryNameFor(path);
    std::optional<std::wstring> wide = widePathOf(temporary);
    if (!wide) return {};
    // _O_EXCL refuses an existing file, _O_BINARY keeps line feed bytes from becoming CR LF, and
    // _O_NOINHERIT keeps the descriptor from child processes.
    int fd = _wopen(wide->c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      // Only a taken name is tried again, and the counter makes the next one different.
      if (errno == EEXIST) continue;
      return {};
    }
    bool written = writeAll(fd, data, size) && (!sync || _commit(fd) == 0);
    // _close stands first so that it runs even after a failed write; the file must be closed
    // before it can be deleted below or renamed by the caller.
    written = _close(fd) == 0 && written;
    if (written) return temporary;
    DeleteFileW(wide->c_str());
    return {};
  }
  return {};
}

// False when either name can't be converted. Neither caller passes MOVEFILE_COPY_ALLOWED, so a
// move to another volume fails instead of becoming a copy.
bool moveFile(const std::string &from, const std::string &to, DWORD flags) {
  std::optional<std::wstring> wideFrom = widePathOf(from);
  std::optional<std::wstring> wideTo = widePathOf(to);
  return wideFrom && wideTo && MoveFileExW(wideFrom->c_str(), wideTo->c_str(), flags) != 0;
}

}  // namespace

bool writeNewFile(const std::string &path, const void *data, std::size_t size, NewFileOptions options) {
  if (path.empty()) return false;
  std::string temporary = writeTemporary(path, data, size, options.sync);
  if (temporary.empty()) return false;
  DWORD flags = options.publish == Publish::kIfNameIsFree ? 0 : MOVEFILE_REPLACE_EXISTING;
  bool published = moveFile(temporary, path, flags);
  // The content was written but not published, so the temporary file is removed here.
  if (!published) removeNamedFile(temporary);
  return published;
}

bool removeNamedFile(const std::string &path) {
  std::optional<std::wstring> wide = widePathOf(path);
  return wide && DeleteFileW(wide->c_str()) != 0;
}

bool renameReplacing(const std::string &from, const std::string &to) {
  return moveFile(from, to, MOVEFILE_REPLACE_EXISTING);
}

std::optional<bool> nameIsFree(const std::string &path) {
  std::optional<std::wstring> wide = widePathOf(path);
  if (!wide) return std::nullopt;
  if (GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  // Read at once, before another call can replace the error. A missing directory also counts as a
  // free name; other errors, such as denied access, leave the answer open.
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  return std::nullopt;
}

}  // namespace velquin::sibling
