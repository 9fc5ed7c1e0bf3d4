// The platform layer: text conversions and file-system calls whose form
// differs between Linux (UTF-8 narrow paths, UTF-16 via iconv) and Windows
// (UTF-16 wide paths, the ANSI code page for narrow ones).
#ifndef VELQUIN_COMMON_PLATFORM_H
#define VELQUIN_COMMON_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace velquin {

// UTF-8 to UTF-16, without the terminator in the string (c_str() supplies
// one). Nothing for a null text or when the conversion fails. On Windows,
// bytes that are not UTF-8 become U+FFFD. Here a file name is bytes, and a
// byte that is not part of valid UTF-8 becomes the lone surrogate U+DC00 +
// byte (which no valid UTF-8 text yields), so that narrowPathOfWide gives back the
// same bytes: a path like "caf\xE9.mkv" survives the UTF-16 form that the
// chapter analyser's interface prescribes.
std::optional<std::u16string> utf8ToWide(const char *text);

// UTF-16 to the narrow form of a path that the platform's narrow file calls
// (fopen, the C runtime's and the sibling libraries') take: the ANSI code
// page on Windows, characters without a mapping becoming its default
// character; UTF-8 here, a lone surrogate U+DC80..U+DCFF becoming its byte
// again and any other unpaired surrogate '?'.
std::optional<std::string> narrowPathOfWide(const char16_t *wide);

// The narrow form of a UTF-8 path, the two conversions above in a row. On
// Linux the narrow encoding is UTF-8, so the bytes come back unchanged
// (also bytes that are not valid UTF-8: the file system takes them as they are).
std::optional<std::string> narrowPathOf(const char *utf8Path);

struct FileStatus {
  uint64_t size = 0;
  std::time_t modificationTime = 0;
  bool isDirectory = false;
  bool isRegular = false;  // neither directory, FIFO, socket nor device
};

// Status of the file at a UTF-8 path (the wide, 64-bit form on Windows).
std::optional<FileStatus> statusOf(const char *utf8Path);

// Opens a host file named by a UTF-8 path for reading in binary mode; only
// a regular file, and never blocking: a FIFO, socket or device answers null
// like an unreadable file (opening a FIFO for reading waits for a writer).
std::FILE *openForReading(const char *utf8Path);

// Creates one directory level from a narrow path; failure is the caller's to ignore.
bool makeDirectory(const char *narrowPath);

// Removes a file with the standard library's removal.
bool removeFile(const char *path);

// The real, absolute form of a path with every link and ".." resolved, or
// nothing when it does not exist.
std::optional<std::string> resolvedPath(const char *path);


// What a path names, from its status (the wide form on Windows). `missing`
// only when the status call says that nothing has the name (ENOENT): any other
// failure (a permission, a passing shortage) is `unknown`, never missing, so
// that a start-up never takes an existing file for an absent one.
enum class PathKind { missing, regularFile, directory, otherKind, unknown };
PathKind pathKindOf(const char *utf8Path);

// Up to `count` bytes from the start of a regular file. The file is opened
// without blocking, so that a FIFO put in its place never waits for a writer.
// Nothing when it cannot be opened or read, or is no regular file.
std::optional<std::string> readFileStart(const char *utf8Path, std::size_t count);

// Creates a new, empty file, never one that exists (O_CREAT | O_EXCL).
enum class ExclusiveCreation { created, nameTaken, failed };
ExclusiveCreation createFileExclusively(const char *utf8Path);

// Writes the file's data through to the disk; false when that failed.
bool flushFileToDisk(const char *utf8Path);

// Gives a file a new name unless that name exists; never replaces a file.
enum class NoReplaceRename { renamed, targetExists, failed };
NoReplaceRename renameWithoutReplacing(const char *utf8From, const char *utf8To);

// Removes a file named by a UTF-8 path (its wide form on Windows).
bool removeFileAt(const char *utf8Path);

// The function named `name` in the loaded library that holds `anchor` (a
// function of that library), or null. Never loads anything: an optional
// entry point of a sibling is found beside one it must have.
using AnyFunction = void (*)();
AnyFunction functionBeside(const void *anchor, const char *name);

// The process's id, for names that must differ between processes.
unsigned long currentProcessId();

// False only when no process has this id on this machine now (kill(pid, 0)
// failing with ESRCH; on Windows no process to open, or one that has
// ended). A process of another user counts as alive. An id may have been
// reused since its first owner ended, so true proves nothing about who
// wrote a file that carries the id; false proves that its writer is gone,
// as far as this machine can tell.
bool processIsAlive(unsigned long pid);

// Lowers the calling thread's scheduling priority for background work (ten
// nice steps below its own on Linux, at most to 19; below normal on
// Windows), so that the host's own threads and other processes go first.
// Best effort: a refusal leaves the priority as it was. It cannot be
// raised again without privileges.
void lowerCurrentThreadPriority();

// A small file of the framework's own beside the database, kept open for
// records written in place (see quarantine/crash_journal.h). Regions are locked
// per process, without waiting; the operating system drops a process's
// locks when it ends, however it ends.
class RecordFile {
 public:
  // Opens or creates the file for reading and writing, never through a link
  // and only as a regular file. Null when that fails.
  static std::unique_ptr<RecordFile> open(const char *utf8Path);
  ~RecordFile();
  RecordFile(const RecordFile &) = delete;
  RecordFile &operator=(const RecordFile &) = delete;

  // An exclusive lock on [offset, offset + length) for this process; false
  // when another process holds part of it (or locking is not possible).
  bool tryLock(uint64_t offset, uint64_t length);
  void unlock(uint64_t offset, uint64_t length);
  // One positioned write or read; safe from several threads at once for
  // disjoint regions. No sync: a process crash keeps what was written.
  bool writeAt(uint64_t offset, const void *data, std::size_t size);
  std::size_t readAt(uint64_t offset, void *data, std::size_t size);

 private:
  explicit RecordFile(intptr_t handle) : handle_(handle) {}
  intptr_t handle_;
};

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const char *utf8Path);

// Replaces the file with `content`: written to a new name beside it (never
// through a link) and renamed into place, so a reader sees the old or the
// new content, never half of one.
bool replaceWholeFile(const char *utf8Path, const std::string &content);

// Whether this process may write the file (access(W_OK); _waccess on
// Windows): false for a file without write permission or on a read-only
// file system.
bool writableByThisProcess(const char *utf8Path);

}  // namespace velquin

#endif  // VELQUIN_COMMON_PLATFORM_H
