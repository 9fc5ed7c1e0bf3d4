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
#include <io.h>
#include <fcntl.h>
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

std::optional<std::string> narrowPathOfWide(const char16_t *wide) {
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
  return narrowPathOfWide(wide->c_str());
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
  status.isRegular = (st.st_mode & _S_IFMT) == _S_IFREG;
  return status;
}

std::FILE *openForReading(const char *utf8Path) {
  auto wide = utf8ToWide(utf8Path);
  if (!wide) return nullptr;
  // Devices (CON, NUL, COM1, pipes under \\.\) and directories are no files.
  DWORD attributes = GetFileAttributesW(asWide(*wide));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
    return nullptr;
  }
  std::FILE *file = _wfopen(asWide(*wide), L"rb");
  if (file == nullptr) return nullptr;
  // The type of what was opened, not of what the name meant a moment before.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
    std::fclose(file);
    return nullptr;
  }
  return file;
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
  return narrowPathOfWide(reinterpret_cast<const char16_t *>(final.c_str()));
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

void lowerCurrentThreadPriority() { (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

AnyFunction functionBeside(const void *anchor, const char *name) {
  HMODULE module = nullptr;
  if (anchor == nullptr ||
      !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(anchor), &module))
    return nullptr;
  return reinterpret_cast<AnyFunction>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

bool processIsAlive(unsigned long pid) {
  if (pid == 0) return false;  // the idle process, never a writer of files
  HANDLE raw = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (raw == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // denied: somebody's process
  HandleOwner process(raw);
  // A handle that another program keeps open keeps an ended process's id.
  DWORD exitCode = 0;
  return GetExitCodeProcess(raw, &exitCode) == 0 || exitCode == STILL_ACTIVE;
}

std::unique_ptr<RecordFile> RecordFile::open(const char *utf8Path) {
  auto wide = utf8ToWide(utf8Path);
  if (!wide) return nullptr;
  // A reparse point (link) is opened as itself and then refused.
  HANDLE raw = CreateFileW(asWide(*wide), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(raw) != FILE_TYPE_DISK || !GetFileInformationByHandle(raw, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(raw);
    return nullptr;
  }
  return std::unique_ptr<RecordFile>(new RecordFile(reinterpret_cast<intptr_t>(raw)));
}

RecordFile::~RecordFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

namespace {
OVERLAPPED at(uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}
}  // namespace

bool RecordFile::tryLock(uint64_t offset, uint64_t length) {
  OVERLAPPED position = at(offset);
  // Windows releases a process's locks when the process ends, as POSIX does.
  return LockFileEx(reinterpret_cast<HANDLE>(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    static_cast<DWORD>(length & 0xFFFFFFFFu), static_cast<DWORD>(length >> 32), &position) != 0;
}

void RecordFile::unlock(uint64_t offset, uint64_t length) {
  OVERLAPPED position = at(offset);
  UnlockFileEx(reinterpret_cast<HANDLE>(handle_), 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
               static_cast<DWORD>(length >> 32), &position);
}

bool RecordFile::writeAt(uint64_t offset, const void *data, std::size_t size) {
  OVERLAPPED position = at(offset);
  DWORD written = 0;
  return WriteFile(reinterpret_cast<HANDLE>(handle_), data, static_cast<DWORD>(size), &written, &position) &&
         written == size;
}

std::size_t RecordFile::readAt(uint64_t offset, void *data, std::size_t size) {
  OVERLAPPED position = at(offset);
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), data, static_cast<DWORD>(size), &got, &position)) return 0;
  return got;
}

std::optional<std::string> readWholeFile(const char *utf8Path) {
  std::FILE *file = openForReading(utf8Path);
  if (file == nullptr) return std::nullopt;
  std::string content;
  char buffer[8192];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) content.append(buffer, got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return content;
}

bool replaceWholeFile(const char *utf8Path, const std::string &content) {
  if (utf8Path == nullptr) return false;
  std::string temporary = std::string(utf8Path) + ".new-" + std::to_string(currentProcessId());
  auto wideTemporary = utf8ToWide(temporary.c_str());
  auto wideFinal = utf8ToWide(utf8Path);
  if (!wideTemporary || !wideFinal) return false;
  DeleteFileW(asWide(*wideTemporary));  // a leftover of an earlier crash
  HANDLE raw = CreateFileW(asWide(*wideTemporary), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (raw == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = content.empty() ||
            (WriteFile(raw, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
             written == content.size());
  ok = CloseHandle(raw) && ok;
  if (ok && MoveFileExW(asWide(*wideTemporary), asWide(*wideFinal), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(asWide(*wideTemporary));
  return false;
}

bool writableByThisProcess(const char *utf8Path) {
  auto wide = utf8ToWide(utf8Path);
  return wide && _waccess(asWide(*wide), 2) == 0;
}

}  // namespace velquin
