// A POSIX file descriptor owned by one scope: the tool's files, watches and
// served pictures.
#ifndef VELQUIN_TOOL_FILE_DESCRIPTOR_H
#define VELQUIN_TOOL_FILE_DESCRIPTOR_H

#include <unistd.h>

namespace velquin::tool {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Holds `fd` instead, closing the one held before.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor over; nothing is closed.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_FILE_DESCRIPTOR_H
