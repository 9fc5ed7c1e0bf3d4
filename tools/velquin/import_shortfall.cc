/*
 * Tries the thumbnail directory by really writing a file there, and words the import's message
 * from what that found. The wording does no probing itself, so one probe's answer can serve
 * several files.
 */
#include "import_shortfall.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace velquin::tool {

namespace {

// About a small thumbnail: a directory that cannot take this much cannot
// take a thumbnail either.
constexpr std::size_t kProbeBytes = std::size_t{16} * 1024;

}  // namespace

std::optional<std::string> thumbnailDirectoryProblem(const std::string &thumbnailDir) {
  if (thumbnailDir.empty()) return std::string("no THUMBNAIL_PATH= is set");
  std::string probe = thumbnailDir + "/.velquin-probe-XXXXXX";
  // mkstemp puts the real name in place of the X's inside probe, which is the name unlink needs
  // below.
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return std::string(std::strerror(errno));
  std::string bytes(kProbeBytes, '\0');
  std::optional<std::string> problem;
  std::size_t written = 0;
  while (!problem && written < bytes.size()) {
    ssize_t now = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (now < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so zero is read as a full disk; going round again
    // could loop for ever. A short write just moves on to the rest.
    if (now <= 0)
      problem = std::strerror(now < 0 ? errno : ENOSPC);
    else
      written += static_cast<std::size_t>(now);
  }
  // Some file systems report lack of room only here. The text is copied before close and unlink
  // can change errno.
  if (!problem && ::fsync(fd) != 0) problem = std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return problem;
}

std::string shortfallWords(MediaKind kind, const std::string &thumbnailDir, const std::optional<std::string> &problem) {
  if (kind != VELQUIN_KIND_VIDEO && kind != VELQUIN_KIND_IMAGE) return {};
  const char *what = kind == VELQUIN_KIND_VIDEO ? "its thumbnail or key frames" : "its thumbnail";
  if (problem)
    return fmt::format(
        "imported without {}: the thumbnail directory {} cannot be written ({}); the next import "
        "makes them",
        what, thumbnailDir, *problem);
  return fmt::format("imported without {}, or with some of its metadata missing", what);
}

}  // namespace velquin::tool
