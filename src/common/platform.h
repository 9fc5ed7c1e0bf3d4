// The platform layer: text conversions and file-system calls whose form
// differs between Linux (UTF-8 narrow paths, UTF-16 via iconv) and Windows
// (UTF-16 wide paths, the ANSI code page for narrow ones).
#ifndef VELQUIN_COMMON_PLATFORM_H
#define VELQUIN_COMMON_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace velquin {

// UTF-8 to UTF-16, without the terminator in the string (c_str() supplies
// one). Nothing for a null text or when the conversion fails. Bytes that are
// not UTF-8 become U+FFFD, as the Windows conversion does.
std::optional<std::u16string> utf8ToWide(const char *text);

// UTF-16 to the process's narrow encoding: the ANSI code page on Windows,
// characters without a mapping becoming its default character; UTF-8 here.
std::optional<std::string> wideToAnsi(const char16_t *wide);

// The narrow form of a UTF-8 path, the two conversions above in a row. On
// Linux the narrow encoding is UTF-8, so the bytes come back unchanged
// (also bytes that are not valid UTF-8: the file system takes them as they are).
std::optional<std::string> narrowPathOf(const char *utf8Path);

struct FileStatus {
  uint64_t size = 0;
  std::time_t modificationTime = 0;
  bool isDirectory = false;
};

// Status of the file at a UTF-8 path (the wide, 64-bit form on Windows).
std::optional<FileStatus> statusOf(const char *utf8Path);

// Opens a host file named by a UTF-8 path for reading in binary mode.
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

// The process's id, for names that must differ between processes.
unsigned long currentProcessId();

}  // namespace velquin

#endif  // VELQUIN_COMMON_PLATFORM_H
