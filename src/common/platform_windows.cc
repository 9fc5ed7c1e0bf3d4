// The platform layer on Windows. Paths arrive as UTF-8; the host's files are
// reached through their UTF-16 form (the wide C runtime calls), while the
// narrow calls (directory creation, removal, the mood analyser) take the
// ANSI code page form, characters without a mapping there becoming its
// default character.
#include "common/platform.h"

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace velquin {
namespace {

const wchar_t *asWide(const std::u16string &text) { return reinterpret_cast<const wchar_t *>(text.c_str()); }

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using HandleOwner = std::unique_ptr<void, HandleCloser>;

// "\\?\C:\x" and "\\?\UNC\server\share\x", as GetFinalPathNameByHandleW
// answers, back to "C:\x" and "\\server\share\x".
std::wstring withoutLongPathPrefix(std::wstring path) {
  static constexpr wchar_t kUnc[] = L"\\\\?\\UNC\\";
  static constexpr wchar_t kLocal[] = L"\\\\?\\";
  if (path.rfind(kUnc, 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(kLocal, 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

std::optional<std::u16string> utf8ToWide(const char *text) {
  if (text == nullptr) return std::nullopt;
  // -1: the terminator is converted too, so the count includes it. Without
  // MB_ERR_INVALID_CHARS, bytes that are not UTF-8 become U+FFFD.
  int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, reinterpret_cast<wchar_t *>(wide.data()), units) != units) {
    return std::nullopt;
  }
  wide.resize(static_cast<std::size_t>(units) - 1);
  return wide;
}

std::optional<std::string> wideToAnsi(const char16_t *wide) {
  if (wide == nullptr) return std::nullopt;
  const wchar_t *source = reinterpret_cast<const wchar_t *>(wide);
  // No default character given: the code page's own one stands in for
  // characters it cannot represent.
  int bytes = WideCharToMultiByte(CP_ACP, 0, source, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, source, -1, narrow.data(), bytes, nullptr, nullptr) != bytes) {
    return std::nullopt;
  }
  narrow.resize(static_cast<std::size_t>(bytes) - 1);
  return narrow;
}

std::optional<std::string> narrowPathOf(const char *utf8Path) {
  auto wide = utf8ToWide(utf8Path);
  if (!wide) return std::nullopt;
  return wideToAnsi(wide->c_str());
}

std::optional<FileStatus> statusOf(const char *utf8Path) {
  auto wide = utf8ToWide(utf8Path);
  if (!wide) return std::nullopt;
  struct _stat64 st;
  if (_wstat64(asWide(*wide), &st) != 0) return std::nullopt;
  FileStatus status;
  status.size = static_cast<uint64_t>(st.st_size);
  status.modificationTime = static_cast<std::time_t>(st.st_mtime);
  status.isDirectory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  return status;
}

std::FILE *openForReading(const char *utf8Path) {
  auto wide = utf8ToWide(utf8Path);
  if (!wide) return nullptr;
  return _wfopen(asWide(*wide), L"rb");
}

bool makeDirectory(const char *narrowPath) { return narrowPath != nullptr && _mkdir(narrowPath) == 0; }

bool removeFile(const char *path) { return path != nullptr && std::remove(path) == 0; }

// The final path of the file or directory, links and ".." resolved, in the
// narrow (ANSI) form with '/' separators: the form that removeFile takes and
// that the containment check compares, as the Linux build's realpath gives.
std::optional<std::string> resolvedPath(const char *path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  auto wide = utf8ToWide(path);
  if (!wide) return std::nullopt;
  // Backup semantics let a directory be opened too; no access is asked for,
  // and every sharing mode is allowed, so the host's open files resolve.
  HANDLE raw = CreateFileW(asWide(*wide), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return std::nullopt;
  HandleOwner handle(raw);
  DWORD length = GetFinalPathNameByHandleW(raw, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0) return std::nullopt;
  std::wstring final(length, L'\0');
  DWORD written = GetFinalPathNameByHandleW(raw, final.data(), length, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (written == 0 || written >= length) return std::nullopt;
  final.resize(written);
  final = withoutLongPathPrefix(std::move(final));
  for (wchar_t &c : final) {
    if (c == L'\\') c = L'/';
  }
  return wideToAnsi(reinterpret_cast<const char16_t *>(final.c_str()));
}

PathKind pathKindOf(const char *utf8Path) {
  auto wide = utf8ToWide(utf8Path);
  if (!wide) return PathKind::unknown;
  struct _stat64 st;
  if (_wstat64(asWide(*wide), &st) != 0) return errno == ENOENT ? PathKind::missing : PathKind::unknown;
  if ((st.st_mode & _S_IFMT) == _S_IFREG) return PathKind::regularFile;
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return PathKind::directory;
  return PathKind::otherKind;
}

namespace {

// A C runtime file descriptor, closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) _close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return _close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> readFileStart(const char *utf8Path, std::size_t count) {
  if (pathKindOf(utf8Path) != PathKind::regularFile) return std::nullopt;
  auto wide = utf8ToWide(utf8Path);
  Descriptor fd(_wopen(asWide(*wide), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
  if (!fd) return std::nullopt;
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    int n = _read(fd.get(), bytes.data() + got, static_cast<unsigned>(count - got));
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

ExclusiveCreation createFileExclusively(const char *utf8Path) {
  auto wide = utf8ToWide(utf8Path);
  if (!wide) return ExclusiveCreation::failed;
  Descriptor fd(_wopen(asWide(*wide), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                       _S_IREAD | _S_IWRITE));
  if (!fd) return errno == EEXIST ? ExclusiveCreation::nameTaken : ExclusiveCreation::failed;
  return fd.close() ? ExclusiveCreation::created : ExclusiveCreation::failed;
}

bool flushFileToDisk(const char *utf8Path) {
  auto wide = utf8ToWide(utf8Path);
  if (!wide) return false;
  Descriptor fd(_wopen(asWide(*wide), _O_RDWR | _O_BINARY | _O_NOINHERIT));
  if (!fd) return false;
  if (_commit(fd.get()) != 0) return false;
  return fd.close();
}

NoReplaceRename renameWithoutReplacing(const char *utf8From, const char *utf8To) {
  auto from = utf8ToWide(utf8From);
  auto to = utf8ToWide(utf8To);
  if (!from || !to) return NoReplaceRename::failed;
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  if (MoveFileExW(asWide(*from), asWide(*to), MOVEFILE_WRITE_THROUGH)) return NoReplaceRename::renamed;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return NoReplaceRename::targetExists;
  return NoReplaceRename::failed;
}

bool removeFileAt(const char *utf8Path) {
  auto wide = utf8ToWide(utf8Path);
  return wide && _wremove(asWide(*wide)) == 0;
}

unsigned long currentProcessId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

}  // namespace velquin
