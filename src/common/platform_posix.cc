#include "common/platform.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velquin {
namespace {

// iconv descriptors are not shareable between threads, and each conversion
// is short, so each call opens its own.
struct IconvCloser {
  void operator()(iconv_t *cd) const {
    iconv_close(*cd);
    delete cd;
  }
};
using IconvHandle = std::unique_ptr<iconv_t, IconvCloser>;

IconvHandle openConverter(const char *to, const char *from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(new iconv_t(cd));
}

}  // namespace

std::optional<std::u16string> utf8ToWide(const char *text) {
  if (text == nullptr) return std::nullopt;
  IconvHandle cd = openConverter("UTF-16LE", "UTF-8");
  if (!cd) return std::nullopt;
  std::size_t inLeft = std::strlen(text);
  char *in = const_cast<char *>(text);
  std::u16string out;
  char16_t buffer[256];
  while (inLeft > 0) {
    char *outPtr = reinterpret_cast<char *>(buffer);
    std::size_t outLeft = sizeof(buffer);
    std::size_t rc = iconv(*cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, (sizeof(buffer) - outLeft) / sizeof(char16_t));
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (errno == EILSEQ || errno == EINVAL) {
        out.push_back(u'\uFFFD');
        ++in;
        --inLeft;
        continue;
      }
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> wideToAnsi(const char16_t *wide) {
  if (wide == nullptr) return std::nullopt;
  IconvHandle cd = openConverter("UTF-8", "UTF-16LE");
  if (!cd) return std::nullopt;
  std::size_t units = 0;
  while (wide[units] != 0) ++units;
  std::size_t inLeft = units * sizeof(char16_t);
  char *in = reinterpret_cast<char *>(const_cast<char16_t *>(wide));
  std::string out;
  char buffer[512];
  while (inLeft > 0) {
    char *outPtr = buffer;
    std::size_t outLeft = sizeof(buffer);
    std::size_t rc = iconv(*cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof(buffer) - outLeft);
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (errno == EILSEQ || errno == EINVAL) {
        out.push_back('?');  // the default character of a code page
        in += sizeof(char16_t);
        inLeft = inLeft >= sizeof(char16_t) ? inLeft - sizeof(char16_t) : 0;
        continue;
      }
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> narrowPathOf(const char *utf8Path) {
  if (utf8Path == nullptr) return std::nullopt;
  return std::string(utf8Path);
}

std::optional<FileStatus> statusOf(const char *utf8Path) {
  if (utf8Path == nullptr) return std::nullopt;
  struct stat st;
  if (::stat(utf8Path, &st) != 0) return std::nullopt;
  FileStatus status;
  status.size = static_cast<uint64_t>(st.st_size);
  status.modificationTime = st.st_mtime;
  status.isDirectory = S_ISDIR(st.st_mode);
  return status;
}

std::FILE *openForReading(const char *utf8Path) {
  if (utf8Path == nullptr) return nullptr;
  return std::fopen(utf8Path, "rb");
}

bool makeDirectory(const char *narrowPath) {
  return narrowPath != nullptr && ::mkdir(narrowPath, 0777) == 0;
}

bool removeFile(const char *path) { return path != nullptr && std::remove(path) == 0; }

std::optional<std::string> resolvedPath(const char *path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  char *real = ::realpath(path, nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  std::free(real);
  return result;
}

PathKind pathKindOf(const char *utf8Path) {
  if (utf8Path == nullptr) return PathKind::unknown;
  struct stat st;
  if (::stat(utf8Path, &st) != 0) return errno == ENOENT ? PathKind::missing : PathKind::unknown;
  if (S_ISREG(st.st_mode)) return PathKind::regularFile;
  if (S_ISDIR(st.st_mode)) return PathKind::directory;
  return PathKind::otherKind;
}

namespace {

// A file descriptor, closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; false when the close reported an error (a write that failed late).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> readFileStart(const char *utf8Path, std::size_t count) {
  if (utf8Path == nullptr) return std::nullopt;
  Descriptor fd(::open(utf8Path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(fd.get(), bytes.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

ExclusiveCreation createFileExclusively(const char *utf8Path) {
  if (utf8Path == nullptr) return ExclusiveCreation::failed;
  // SQLite's own mode for the database files it creates.
  Descriptor fd(::open(utf8Path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd) return errno == EEXIST ? ExclusiveCreation::nameTaken : ExclusiveCreation::failed;
  return fd.close() ? ExclusiveCreation::created : ExclusiveCreation::failed;
}

bool flushFileToDisk(const char *utf8Path) {
  if (utf8Path == nullptr) return false;
  Descriptor fd(::open(utf8Path, O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!fd) return false;
  if (::fsync(fd.get()) != 0) return false;
  return fd.close();
}

NoReplaceRename renameWithoutReplacing(const char *utf8From, const char *utf8To) {
  if (utf8From == nullptr || utf8To == nullptr) return NoReplaceRename::failed;
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, utf8From, AT_FDCWD, utf8To, RENAME_NOREPLACE) == 0) return NoReplaceRename::renamed;
  if (errno == EEXIST) return NoReplaceRename::targetExists;
  // File systems without the flag (NFS among them) refuse it as a whole;
  // a hard link gives the same never-replace guarantee there.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return NoReplaceRename::failed;
#endif
  if (::link(utf8From, utf8To) != 0) return errno == EEXIST ? NoReplaceRename::targetExists : NoReplaceRename::failed;
  ::unlink(utf8From);
  return NoReplaceRename::renamed;
}

bool removeFileAt(const char *utf8Path) { return utf8Path != nullptr && ::unlink(utf8Path) == 0; }

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace velquin
