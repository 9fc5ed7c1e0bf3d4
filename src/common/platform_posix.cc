#include "common/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "common/file_descriptor.h"

namespace velquin {
namespace {

// iconv descriptors are not shareable between threads, and each conversion
// is short, so each call opens its own.
struct IconvCloser {
  // The handle points to a heap cell holding the descriptor, so both the descriptor and the cell
  // are released here.
  void operator()(iconv_t *cd) const {
    iconv_close(*cd);
    delete cd;
  }
};
using IconvHandle = std::unique_ptr<iconv_t, IconvCloser>;

// A byte that is not part of valid UTF-8 travels in UTF-16 as this plus the
// byte (U+DC80..U+DCFF): lone low surrogates, which valid UTF-8 never yields.
constexpr char16_t kEscapedByteBase = 0xDC00;

IconvHandle openConverter(const char *to, const char *from) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure as -1, not null; turning it into a null handle lets callers simply
  // test the handle.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(new iconv_t(cd));
}

}  // namespace

std::optional<std::u16string> utf8ToWide(const char *text) {
  if (text == nullptr) return std::nullopt;
  // Naming the byte order keeps iconv from writing a byte order mark into the result.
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
    // Appended before the return code is looked at, because iconv may have converted some
    // characters before it stopped with an error.
    out.append(buffer, (sizeof(buffer) - outLeft) / sizeof(char16_t));
    if (rc == static_cast<std::size_t>(-1)) {
      // Only the buffer is full: 300 ASCII letters take two passes, 256 units and then 44.
      if (errno == E2BIG) continue;
      // An invalid sequence, or one cut off by the end of the text; in both cases iconv leaves
      // `in` at its first byte.
      if (errno == EILSEQ || errno == EINVAL) {
        // The byte itself, escaped as a lone surrogate (see platform.h).
        out.push_back(static_cast<char16_t>(kEscapedByteBase + static_cast<unsigned char>(*in)));
        // Only one byte is skipped, so the next one is tried afresh: in "caf\xE9.mkv" the byte
        // 0xE9 becomes U+DCE9 and ".mkv" converts normally.
        ++in;
        --inLeft;
        continue;
      }
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> narrowPathOfWide(const char16_t *wide) {
  if (wide == nullptr) return std::nullopt;
  IconvHandle cd = openConverter("UTF-8", "UTF-16LE");
  if (!cd) return std::nullopt;
  std::size_t units = 0;
  while (wide[units] != 0) ++units;
  // iconv counts bytes, not UTF-16 units.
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
        char16_t unit;
        std::memcpy(&unit, in, sizeof(unit));
        // Bytes below 0x80 are valid UTF-8 and are never escaped, so the range starts at 0x80:
        // U+DCE9 gives byte 0xE9 again, while U+DC41 gives '?' and not 'A'.
        bool escapedByte = unit >= kEscapedByteBase + 0x80 && unit <= kEscapedByteBase + 0xFF;
        // An escaped byte goes back as itself; any other unpaired surrogate
        // as the default character of a code page.
        out.push_back(escapedByte ? static_cast<char>(unit - kEscapedByteBase) : '?');
        in += sizeof(char16_t);
        // Keeps the unsigned count from wrapping round below zero.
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
  // stat follows links, so a link reports the size, time and type of its target.
  if (::stat(utf8Path, &st) != 0) return std::nullopt;
  FileStatus status;
  status.size = static_cast<uint64_t>(st.st_size);
  status.modificationTime = st.st_mtime;
  status.isDirectory = S_ISDIR(st.st_mode);
  status.isRegular = S_ISREG(st.st_mode);
  return status;
}

std::FILE *openForReading(const char *utf8Path) {
  if (utf8Path == nullptr) return nullptr;
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer. The
  // type is checked on the descriptor itself, so nothing swapped in after
  // a status call can be opened instead.
  int fd = ::open(utf8Path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // Non-blocking mode was needed only for the open; it is cleared so that the caller's reads
  // behave as on any ordinary stream.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    ::close(fd);
    return nullptr;
  }
  // On success the stream owns the descriptor and fclose closes it; on failure it is still ours to
  // close.
  std::FILE *file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
}

bool makeDirectory(const char *narrowPath) {
  // Missing parents are not created, and the process's umask narrows the mode.
  return narrowPath != nullptr && ::mkdir(narrowPath, 0777) == 0;
}

// std::remove also deletes an empty directory, which removeFileAt, built on unlink, does not.
bool removeFile(const char *path) { return path != nullptr && std::remove(path) == 0; }

std::optional<std::string> resolvedPath(const char *path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  // With a null buffer realpath allocates the result itself, hence the free after copying.
  char *real = ::realpath(path, nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  std::free(real);
  return result;
}

PathKind pathKindOf(const char *utf8Path) {
  if (utf8Path == nullptr) return PathKind::unknown;
  struct stat st;
  // A dangling link also counts as missing, since stat looks for its target; createFileExclusively
  // would still find that name taken.
  if (::stat(utf8Path, &st) != 0) return errno == ENOENT ? PathKind::missing : PathKind::unknown;
  if (S_ISREG(st.st_mode)) return PathKind::regularFile;
  if (S_ISDIR(st.st_mode)) return PathKind::directory;
  return PathKind::otherKind;
}


std::optional<std::string> readFileStart(const char *utf8Path, std::size_t count) {
  if (utf8Path == nullptr) return std::nullopt;
  FileDescriptor fd(::open(utf8Path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes(count, '\0');
  std::size_t got = 0;
  // One read may deliver less than was asked for, so reading goes on until the count is reached or
  // the file ends.
  while (got < count) {
    ssize_t n = ::read(fd.get(), bytes.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A file shorter than `count` gives just its own bytes, and an empty file gives an empty string,
  // not nothing.
  bytes.resize(got);
  return bytes;
}

ExclusiveCreation createFileExclusively(const char *utf8Path) {
  if (utf8Path == nullptr) return ExclusiveCreation::failed;
  // SQLite's own mode for the database files it creates.
  FileDescriptor fd(::open(utf8Path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644));
  // errno still belongs to the open here; a call placed in between could overwrite it.
  if (!fd) return errno == EEXIST ? ExclusiveCreation::nameTaken : ExclusiveCreation::failed;
  return fd.close() ? ExclusiveCreation::created : ExclusiveCreation::failed;
}

bool flushFileToDisk(const char *utf8Path) {
  if (utf8Path == nullptr) return false;
  // Opened for writing as well, so a file that this process may not write answers false.
  FileDescriptor fd(::open(utf8Path, O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!fd) return false;
  // fsync covers the file itself; a newly created directory entry is not necessarily on the disk
  // afterwards.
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
  // The new name is made before the old one goes, so an interruption in between leaves both names,
  // never none.
  if (::link(utf8From, utf8To) != 0) return errno == EEXIST ? NoReplaceRename::targetExists : NoReplaceRename::failed;
  ::unlink(utf8From);
  return NoReplaceRename::renamed;
}

bool removeFileAt(const char *utf8Path) { return utf8Path != nullptr && ::unlink(utf8Path) == 0; }

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

void lowerCurrentThreadPriority() {
  // On Linux a nice value belongs to the thread whose id is given. Ten
  // steps below the thread's own: a host that runs at a raised or lowered
  // priority keeps its background work below itself by the same distance.
  constexpr int kBackgroundSteps = 10;
  constexpr int kLowestNice = 19;
  auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  int current = ::getpriority(PRIO_PROCESS, thread);
  if (errno != 0 || current >= kLowestNice) return;
  (void)::setpriority(PRIO_PROCESS, thread, std::min(current + kBackgroundSteps, kLowestNice));
}

AnyFunction functionBeside(const void *anchor, const char *name) {
  Dl_info info{};
  if (anchor == nullptr || dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  void *library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  void *symbol = dlsym(library, name);
  // The reference RTLD_NOLOAD added; the library stays loaded through its
  // users' own links to it.
  dlclose(library);
  return reinterpret_cast<AnyFunction>(symbol);
}

bool processIsAlive(unsigned long pid) {
  // 0 and ids past pid_t would signal a group or wrap to another id.
  if (pid == 0 || pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  // Signal 0 delivers nothing and only checks the id. A refusal for lack of permission still means
  // that the process exists, so only ESRCH counts as gone.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::unique_ptr<RecordFile> RecordFile::open(const char *utf8Path) {
  if (utf8Path == nullptr) return nullptr;
  int fd = ::open(utf8Path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // From here the object owns the descriptor. The constructor is private, which rules out
  // std::make_unique.
  return std::unique_ptr<RecordFile>(new RecordFile(fd));
}

RecordFile::~RecordFile() { ::close(static_cast<int>(handle_)); }

namespace {
// F_SETLK fails at once on a conflict instead of waiting. These locks belong to the process: its
// own threads never exclude each other, and closing any descriptor of the same file, even one
// opened by readWholeFile, drops them all. A length of 0 would reach to the end of the file,
// however far it grows.
bool setLock(int fd, short type, uint64_t offset, uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  // Process-wide record locks: released by the kernel when the process ends.
  return ::fcntl(fd, F_SETLK, &lock) == 0;
}
}  // namespace

bool RecordFile::tryLock(uint64_t offset, uint64_t length) {
  return setLock(static_cast<int>(handle_), F_WRLCK, offset, length);
}

void RecordFile::unlock(uint64_t offset, uint64_t length) {
  setLock(static_cast<int>(handle_), F_UNLCK, offset, length);
}

bool RecordFile::writeAt(uint64_t offset, const void *data, std::size_t size) {
  // pwrite leaves the shared file position alone, so threads do not disturb each other. A short
  // write answers false although some bytes may have been stored.
  return ::pwrite(static_cast<int>(handle_), data, size, static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(size);
}

std::size_t RecordFile::readAt(uint64_t offset, void *data, std::size_t size) {
  ssize_t got = ::pread(static_cast<int>(handle_), data, size, static_cast<off_t>(offset));
  // An error and the end of the file both give 0, and a read near the end may give fewer bytes
  // than asked.
  return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::optional<std::string> readWholeFile(const char *utf8Path) {
  std::FILE *file = openForReading(utf8Path);
  if (file == nullptr) return std::nullopt;
  std::string content;
  char buffer[8192];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) content.append(buffer, got);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart, and it must be
  // asked before fclose.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return content;
}

bool replaceWholeFile(const char *utf8Path, const std::string &content) {
  if (utf8Path == nullptr) return false;
  // Beside the target, because rename works only within one file system. The id keeps processes
  // apart, "state" becoming "state.new-42" in process 42, but threads replacing the same path
  // share the name and must not overlap.
  std::string temporary = std::string(utf8Path) + ".new-" + std::to_string(currentProcessId());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    // A leftover of this process id (an earlier crash): remove the name,
    // never what it may point to, and try once more.
    ::unlink(temporary.c_str());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
  }
  const char *data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    // Leaving early keeps `left` above 0, which makes the result below a failure.
    if (written <= 0) break;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // close stands first so that it runs even after an incomplete write; it can also report a late
  // write error.
  bool ok = ::close(fd) == 0 && left == 0;
  // rename replaces a link at the final name itself, not its target.
  if (ok && ::rename(temporary.c_str(), utf8Path) == 0) return true;
  ::unlink(temporary.c_str());
  // The final name was never touched on this way out, so the old content still stands.
  return false;
}

// access judges by the real user id, not the effective one, and opens nothing.
bool writableByThisProcess(const char *utf8Path) { return utf8Path != nullptr && ::access(utf8Path, W_OK) == 0; }

}  // namespace velquin
