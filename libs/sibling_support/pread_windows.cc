// pread for the C runtime's descriptors: ReadFile on the descriptor's handle
// with the offset in an OVERLAPPED record, which reads there whatever the
// handle's own position (a synchronous handle moves it, which nothing here uses).
#include "sibling_support/pread_windows.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

ssize_t pread(int fd, void *buffer, std::size_t size, int64_t offset) {
  intptr_t raw = _get_osfhandle(fd);
  if (raw == -1 || offset < 0) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD wanted = size > INT_MAX ? static_cast<DWORD>(INT_MAX) : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(raw), buffer, wanted, &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(got);
}
