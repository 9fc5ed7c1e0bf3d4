// A POSIX file descriptor owned by one scope.
#ifndef VELQUIN_COMMON_FILE_DESCRIPTOR_H
#define VELQUIN_COMMON_FILE_DESCRIPTOR_H

#if !defined(_WIN32)

#include <unistd.h>

namespace velquin {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Holds `fd` instead, closing the one held before.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now; false when the close reported an error (a write that failed late).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace velquin

#endif  // !_WIN32

#endif  // VELQUIN_COMMON_FILE_DESCRIPTOR_H
