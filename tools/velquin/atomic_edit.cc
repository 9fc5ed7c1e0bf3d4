/*
 * Replaces a file by way of an edited copy. editAtomically resolves the path, fills a temporary
 * file through copyBytes, lets the caller's function change it by name and renames it over the
 * target. TemporaryCopy holds the name to unlink, so the returns and throws in between need no
 * cleanup of their own.
 */
#include "atomic_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "errors.h"
#include "file_descriptor.h"

namespace velquin::tool {

namespace {

namespace fs = std::filesystem;

// Removes the copy unless it was renamed into place.
class TemporaryCopy {
 public:
  explicit TemporaryCopy(std::string path) : path_(std::move(path)) {}
  ~TemporaryCopy() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryCopy(const TemporaryCopy &) = delete;
  TemporaryCopy &operator=(const TemporaryCopy &) = delete;
  const std::string &path() const { return path_; }
  // Clearing the name disarms the destructor, so this belongs after a successful rename.
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

bool copyBytes(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    // A write may take only part of the buffer: if 40000 of 65536 bytes go out, the next pass
    // sends the remaining 25536.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
  }
}

}  // namespace

bool editAtomically(const std::string &path, const std::function<bool(const std::string &copy)> &edit) {
  std::error_code error;
  fs::path target = fs::canonical(path, error);
  if (error) fail(kExitPartialFailure, "cannot open {}: {}", path, error.message());
  Descriptor original(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (original.get() < 0 || ::fstat(original.get(), &status) != 0)
    fail(kExitPartialFailure, "cannot open {}: {}", path, std::strerror(errno));

  // Staying in the target's directory keeps both names on one file system, which rename needs. For
  // a.mp3 the pattern is .velquin-XXXXXX-a.mp3, and the suffix length below is 7, for "-a.mp3";
  // mkstemps wants the six X directly before that suffix and overwrites them in the buffer.
  std::string pattern = (target.parent_path() / (".velquin-XXXXXX-" + target.filename().string())).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int suffix = static_cast<int>(target.filename().string().size() + 1);
  Descriptor copyFd(::mkstemps(name.data(), suffix));
  if (copyFd.get() < 0) fail(kExitPartialFailure, "cannot write beside {}: {}", path, std::strerror(errno));
  TemporaryCopy copy(name.data());
  if (!copyBytes(original.get(), copyFd.get()) || ::fchmod(copyFd.get(), status.st_mode & 07777) != 0)
    fail(kExitPartialFailure, "cannot copy {}: {}", path, std::strerror(errno));
  // The owner may differ when root edits another user's file; keeping it is
  // best effort, as an ordinary user cannot give files away.
  if (::fchown(copyFd.get(), status.st_uid, status.st_gid) != 0) errno = 0;
  // Closed by hand because close can report a late write error; release keeps the descriptor from
  // being closed twice.
  if (::close(copyFd.release()) != 0) fail(kExitPartialFailure, "cannot copy {}: {}", path, std::strerror(errno));

  if (!edit(copy.path())) return false;

  // The edit worked by name, so the copy is opened afresh. Its data must reach the disk before the
  // rename, or a crash could leave the file's name on incomplete contents.
  Descriptor written(::open(copy.path().c_str(), O_RDONLY | O_CLOEXEC));
  if (written.get() < 0 || ::fsync(written.get()) != 0)
    fail(kExitPartialFailure, "cannot write {}: {}", path, std::strerror(errno));
  if (::rename(copy.path().c_str(), target.c_str()) != 0)
    fail(kExitPartialFailure, "cannot replace {}: {}", path, std::strerror(errno));
  copy.keep();
  return true;
}

}  // namespace velquin::tool
