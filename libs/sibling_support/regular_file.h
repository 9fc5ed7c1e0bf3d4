// Opening a host file that must be a regular file: media, companions,
// sidecars and covers. A FIFO, socket or device named like a media file
// would block an open or a read for ever (or never end); it is refused
// without blocking, exactly like a file that cannot be read.
#ifndef VELQUIN_SIBLING_SUPPORT_REGULAR_FILE_H
#define VELQUIN_SIBLING_SUPPORT_REGULAR_FILE_H

#include <cstdint>
#include <optional>
#include <string>

namespace velquin::sibling {

// An open descriptor of a regular file, closed by the destructor.
class RegularFile {
 public:
  // Opens read-only with O_NONBLOCK (so that a FIFO without a writer cannot
  // hold the open), checks with fstat that the descriptor is a regular file,
  // then clears O_NONBLOCK again. Nothing for a null path, a file that cannot
  // be opened, or anything but a regular file. A link is followed unless
  // `followLinks` is false (then a link is refused like a FIFO).
  static std::optional<RegularFile> open(const char *path, bool followLinks = true);

  RegularFile(RegularFile &&other) noexcept;
  RegularFile &operator=(RegularFile &&other) noexcept;
  RegularFile(const RegularFile &) = delete;
  RegularFile &operator=(const RegularFile &) = delete;
  ~RegularFile();

  int descriptor() const { return fd_; }
  // The size the file had when it was opened.
  uint64_t size() const { return size_; }
  // The whole content, or nothing when it is larger than `limit` bytes or a
  // read fails.
  std::optional<std::string> readAll(uint64_t limit) const;
  // Up to `length` bytes from `offset`; fewer at the end of the file, none
  // on failure.
  std::string readAt(uint64_t offset, std::size_t length) const;

 private:
  RegularFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Whether the path names a regular file that can be opened for reading
// (without blocking on a FIFO). For libraries that take a name rather than a
// descriptor: the check comes just before the library's own open.
bool isReadableRegularFile(const char *path);

// The name under which a library that opens files itself (Exiv2) reaches the
// file already opened and checked: on Linux the descriptor's own name in
// /proc, so that a path swapped for a FIFO meanwhile cannot block it
// (without /proc, the path itself); on Windows the path's narrow form.
std::string libraryOpenNameOf(const RegularFile &file, const char *path);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_REGULAR_FILE_H
