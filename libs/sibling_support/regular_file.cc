/*
 * Opens a path once, checks what was opened, and serves later reads from that descriptor, so a
 * name given to another file meanwhile changes nothing. The object owns the descriptor: a move
 * leaves -1 behind, and the destructor closes what is still held. Reads pass their own offset, so
 * they share no file position.
 */
#include "sibling_support/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace velquin::sibling {

std::optional<RegularFile> RegularFile::open(const char *path, bool followLinks) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the type
  // check then refuses.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (!followLinks) flags |= O_NOFOLLOW;
  int fd = ::open(path, flags);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Regular files ignore O_NONBLOCK today, but a library handed the
  // descriptor must see ordinary blocking reads.
  int current = ::fcntl(fd, F_GETFL);
  if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return RegularFile(fd, static_cast<uint64_t>(status.st_size));
}

RegularFile::RegularFile(RegularFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile &RegularFile::operator=(RegularFile &&other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak; the self-move check keeps it
    // from closing its own.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> RegularFile::readAll(uint64_t limit) const {
  // Checked before the buffer is allocated. The size dates from the open, so bytes appended later
  // are not read.
  if (size_ > limit) return std::nullopt;
  std::string data(static_cast<std::size_t>(size_), '\0');
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t got = ::pread(fd_, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;  // the file shrank meanwhile: what is there
    done += static_cast<std::size_t>(got);
  }
  data.resize(done);
  return data;
}

// A result shorter than `length` is the only sign of the file's end or a read error, so callers
// compare sizes.
std::string RegularFile::readAt(uint64_t offset, std::size_t length) const {
  std::string data(length, '\0');
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(fd_, data.data() + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  data.resize(done);
  return data;
}

bool isReadableRegularFile(const char *path) { return RegularFile::open(path).has_value(); }

// Lets a library that takes only names open the file already checked. The name works only while
// `file` stays open; where it can't be used, the path itself is returned.
std::string libraryOpenNameOf(const RegularFile &file, const char *path) {
  std::string opened = "/proc/self/fd/" + std::to_string(file.descriptor());
  return ::access(opened.c_str(), R_OK) == 0 ? opened : std::string(path);
}

}  // namespace velquin::sibling
