// Positioned reads on Windows, which has no pread: the siblings read their
// files at offsets from several threads at once (FFmpeg's and TagLib's
// callbacks, the JPEG source). Included into every sibling source of the
// Windows build (see libs/CMakeLists.txt), so that the shared code keeps its
// one call.
#ifndef VELQUIN_SIBLING_SUPPORT_PREAD_WINDOWS_H
#define VELQUIN_SIBLING_SUPPORT_PREAD_WINDOWS_H

#if defined(_WIN32)
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Up to `size` bytes of the C runtime descriptor `fd` from `offset`, without
// moving its file pointer's meaning for other readers; -1 with errno set on
// failure, 0 at the end of the file.
extern "C++" ssize_t pread(int fd, void *buffer, std::size_t size, int64_t offset);
#endif

#endif  // VELQUIN_SIBLING_SUPPORT_PREAD_WINDOWS_H
