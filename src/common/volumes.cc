#include "common/volumes.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "common/mutex.h"

#if defined(_WIN32)
#include <windows.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "common/file_identity.h"
#include "common/platform.h"
#include "common/windows_errors.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#endif

namespace velquin {

#if defined(_WIN32)

namespace {

const wchar_t *asWide(const std::u16string &text) { return reinterpret_cast<const wchar_t *>(text.c_str()); }

std::optional<std::string> utf8OfWide(const wchar_t *text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr) != length) return std::nullopt;
  utf8.pop_back();  // the terminator
  return utf8;
}

// Drive letters and server names compare without case.
bool sameIgnoringAsciiCase(const std::string &a, const std::string &b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "C:\" for a drive path; "\\server\share\" for a share: the root as the
// path's text names it, when the system cannot tell the volume's own.
std::optional<std::string> rootOf(const std::string &path) {
  auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2) + "\\";
  if (path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    std::size_t server = path.find_first_of("/\\", 2);
    if (server == std::string::npos) return std::nullopt;
    std::size_t share = path.find_first_of("/\\", server + 1);
    return (share == std::string::npos ? path : path.substr(0, share)) + "\\";
  }
  return std::nullopt;
}

// The root of the volume that holds the path: a folder where another volume
// is mounted counts (GetVolumePathNameW), else the drive or the share.
std::optional<std::string> volumeRootOf(const std::string &path) {
  auto root = rootOf(path);
  if (!root) return std::nullopt;
  auto wide = utf8ToWide(path.c_str());
  if (!wide) return root;
  std::wstring found(wide->size() + 2, L'\0');
  if (!GetVolumePathNameW(asWide(*wide), found.data(), static_cast<DWORD>(found.size()))) return root;
  auto text = utf8OfWide(found.c_str());
  // Only a root inside the path's own drive or share: never one that the
  // system found elsewhere (the current drive's, for a path it cannot parse).
  if (!text || text->size() < root->size() || !sameIgnoringAsciiCase(text->substr(0, root->size()), *root)) return root;
  if (text->back() != '\\') text->push_back('\\');
  return text;
}

struct VolumeFacts {
  std::string fileSystem;  // "NTFS", "FAT32", ...
  std::string serial;      // the volume's serial number, "1A2B-3C4D"
};

// The facts of the volume at `root`, or the errno of the failure.
std::optional<VolumeFacts> factsOf(const std::string &root, int &error) {
  error = 0;
  auto wide = utf8ToWide(root.c_str());
  if (!wide) {
    error = EINVAL;
    return std::nullopt;
  }
  std::array<wchar_t, MAX_PATH + 1> fileSystem{};
  DWORD serial = 0;
  if (!GetVolumeInformationW(asWide(*wide), nullptr, 0, &serial, nullptr, nullptr, fileSystem.data(),
                             static_cast<DWORD>(fileSystem.size()))) {
    error = errnoOfWindowsError(GetLastError());
    return std::nullopt;
  }
  VolumeFacts facts;
  facts.fileSystem = utf8OfWide(fileSystem.data()).value_or("");
  std::array<char, 10> text{};
  std::snprintf(text.data(), text.size(), "%04lX-%04lX", static_cast<unsigned long>(serial >> 16),
                static_cast<unsigned long>(serial & 0xFFFF));
  facts.serial = text.data();
  return facts;
}

}  // namespace

std::optional<Volume> volumeOf(const std::string &path) {
  auto root = volumeRootOf(path);
  if (!root) return std::nullopt;
  int error = 0;
  auto facts = factsOf(*root, error);
  // A volume that does not answer now is noted by its root alone, which is
  // all that volumeMounted can check of it later.
  if (!facts) return Volume{*root, "", *root};
  return Volume{*root, facts->fileSystem, facts->serial};
}

bool volumeMounted(const Volume &volume) {
  int error = 0;
  auto facts = factsOf(volume.mountPoint, error);
  if (!facts) {
    // Unreachable, absent or not ready: away. An answer that proves nothing
    // (an error of another kind) keeps the volume there.
    if (meansUnreachable(error) || error == ENOENT || error == ENOTDIR) return false;
    return true;
  }
  // Noted by its root alone: being there is all that can be told.
  if (volume.fileSystem.empty()) return true;
  // Another medium in the same drive, another share under the same name.
  return facts->fileSystem == volume.fileSystem && facts->serial == volume.source;
}

#else

namespace {

// Fields of mountinfo escape a blank, a tab, a newline and a backslash as
// three octal digits after a backslash.
std::string unescaped(const std::string &field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char *digits = field.c_str() + i + 1;
      if (digits[0] >= '0' && digits[0] <= '3' && digits[1] >= '0' && digits[1] <= '7' && digits[2] >= '0' &&
          digits[2] <= '7') {
        text.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
        i += 3;
        continue;
      }
    }
    text.push_back(field[i]);
  }
  return text;
}

// One line: "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw".
std::optional<Volume> parseMountLine(const std::string &line) {
  std::istringstream fields(line);
  std::string id, parent, device, root, point;
  if (!(fields >> id >> parent >> device >> root >> point)) return std::nullopt;
  std::string field;
  while (fields >> field && field != "-") {
  }
  std::string type, source;
  if (field != "-" || !(fields >> type >> source)) return std::nullopt;
  return Volume{unescaped(point), unescaped(type), unescaped(source)};
}

// The process's mount table, read again only when the kernel flags a change
// of it (poll on mountinfo answers POLLPRI after a mount or an unmount), so
// that an import of many files reads it once. Later mounts at one point
// hide earlier ones: the last listed wins.
class MountTable {
 public:
  // Runs `use` on the current table under the lock; false when it cannot be read.
  template <typename Use>
  bool with(Use use) {
    MutexLock held(lock_);
    if (!fresh()) return false;
    use(mounts_);
    return true;
  }

 private:
  bool fresh() VELQUIN_REQUIRES(lock_) {
    if (watch_ >= 0) {
      pollfd changed{watch_, POLLPRI, 0};
      if (::poll(&changed, 1, 0) == 0) return true;
    } else {
      watch_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    }
    std::ifstream file("/proc/self/mountinfo");
    if (!file) return false;
    mounts_.clear();
    std::string line;
    while (std::getline(file, line)) {
      if (auto mount = parseMountLine(line)) mounts_.push_back(std::move(*mount));
    }
    // Reading the watched descriptor to its end clears the flagged change.
    if (watch_ >= 0) {
      char buffer[4096];
      (void)::lseek(watch_, 0, SEEK_SET);
      while (::read(watch_, buffer, sizeof buffer) > 0) {
      }
    }
    return !mounts_.empty();
  }

  Mutex lock_;
  int watch_ VELQUIN_GUARDED_BY(lock_) = -1;
  std::vector<Volume> mounts_ VELQUIN_GUARDED_BY(lock_);
};

// A cache of the system's table, not state of the framework: the same for
// every framework of the process, and never stale.
MountTable mountTable;

bool lies(const std::string &path, const std::string &point) {
  if (point == "/") return true;
  return path.compare(0, point.size(), point) == 0 && (path.size() == point.size() || path[point.size()] == '/');
}

}  // namespace

std::optional<Volume> volumeOf(const std::string &path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::optional<Volume> found;
  (void)mountTable.with([&](const std::vector<Volume> &mounts) {
    for (const Volume &mount : mounts) {
      if (lies(path, mount.mountPoint) && (!found || mount.mountPoint.size() >= found->mountPoint.size()))
        found = mount;
    }
  });
  return found;
}

bool volumeMounted(const Volume &volume) {
  std::optional<Volume> there;
  bool read = mountTable.with([&](const std::vector<Volume> &mounts) {
    for (const Volume &mount : mounts) {
      if (mount.mountPoint == volume.mountPoint) there = mount;
    }
  });
  if (!read) return true;
  return there && *there == volume;
}

#endif

}  // namespace velquin
