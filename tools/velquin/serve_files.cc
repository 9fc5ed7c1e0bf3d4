/*
 * Reads a picture from below a given directory, treating the stored path as untrusted. The path is
 * first resolved and compared with the directory as text, which yields the names to descend
 * through. The descent then opens one name at a time relative to the last descriptor, and the
 * size, kind and content checks are made on the file that was opened. A failure at any step gives
 * an empty answer without a reason.
 */
#include "serve_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "file_descriptor.h"

namespace velquin::tool {

namespace {

std::optional<std::string> resolved(const std::string &path) {
  struct Free {
    void operator()(char *p) const { std::free(p); }
  };
  // With a null buffer realpath allocates the result with malloc, so it has to go back through
  // free, not delete.
  std::unique_ptr<char, Free> real(::realpath(path.c_str(), nullptr));
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// The names below `outer` on the way to `inner`; nothing when `inner` is
// not inside `outer`.
std::optional<std::vector<std::string>> componentsBelow(const std::string &outer, const std::string &inner) {
  // The closing slash keeps a sibling out: "/var/t2" begins with "/var/t" but not with "/var/t/".
  // Both paths come from realpath, so `outer` is not empty and neither holds "..".
  std::string prefix = outer.back() == '/' ? outer : outer + "/";
  if (inner == outer) return std::vector<std::string>{};
  if (inner.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t at = prefix.size();
  // For "/var/t" and "/var/t/a/b" the scan starts at 7, takes "a" up to the slash at 8, then "b"
  // from 9 to the end.
  while (at < inner.size()) {
    std::size_t slash = inner.find('/', at);
    if (slash == std::string::npos) slash = inner.size();
    if (slash > at) parts.push_back(inner.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

}  // namespace

std::string pictureType(const std::string &bytes) {
  auto starts = [&](const char *magic, std::size_t length, std::size_t at = 0) {
    // The length is given explicitly and checked first, so a short file simply fails to match.
    return bytes.size() >= at + length && bytes.compare(at, length, magic, length) == 0;
  };
  if (starts("\xFF\xD8\xFF", 3)) return "image/jpeg";
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (starts("GIF8", 4)) return "image/gif";
  // RIFF is a container for other formats too, so the name at byte 8, after the four-byte size,
  // must also match.
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "image/webp";
  if (starts("BM", 2)) return "image/bmp";
  return {};
}

std::optional<ServedFile> readFileInside(const std::string &directory, const std::string &storedPath) {
  // A NUL would end the name early in the C calls, so the path checked and the path opened would
  // differ.
  if (directory.empty() || storedPath.empty() || storedPath.find('\0') != std::string::npos) return std::nullopt;
  std::size_t slash = storedPath.rfind('/');
  std::string leaf = slash == std::string::npos ? storedPath : storedPath.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return std::nullopt;
  // "a.jpg" gives ".", "/a.jpg" gives "/", and "/t/x/a.jpg" gives "/t/x". Only the parent is
  // resolved; the leaf keeps its stored name, so that a link there is refused when it is opened.
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : storedPath.substr(0, slash);
  // Resolving only says which way to walk; the walk itself refuses links,
  // so a directory swapped for one afterwards leads nowhere.
  std::optional<std::string> realDirectory = resolved(directory), realParent = resolved(parent);
  if (!realDirectory || !realParent) return std::nullopt;
  std::optional<std::vector<std::string>> components = componentsBelow(*realDirectory, *realParent);
  if (!components) return std::nullopt;
  Descriptor at(::open(realDirectory->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!at) return std::nullopt;
  for (const std::string &component : *components) {
    // O_NOFOLLOW guards only the last name of a path, which is why each call is given a single
    // component.
    int next = ::openat(at.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return std::nullopt;
    at.reset(next);
  }
  // O_NONBLOCK: a FIFO put in the directory's place is never waited on.
  Descriptor file(::openat(at.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return std::nullopt;
  struct stat facts {};
  // Asked of the open descriptor, not of the path, so the facts belong to the very file that is
  // read below.
  if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < 0 ||
      static_cast<std::size_t>(facts.st_size) > kMaxServedFile)
    return std::nullopt;
  ServedFile served;
  served.bytes.resize(static_cast<std::size_t>(facts.st_size));
  std::size_t done = 0;
  // read may return less than asked, so it goes on until the size found by fstat is reached. A
  // file that shrank meanwhile ends the loop early and is cut to what came; bytes added since are
  // not read.
  while (done < served.bytes.size()) {
    ssize_t got = ::read(file.get(), served.bytes.data() + done, served.bytes.size() - done);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  served.bytes.resize(done);
  served.mediaType = pictureType(served.bytes);
  if (served.mediaType.empty()) return std::nullopt;
  return served;
}

}  // namespace velquin::tool
