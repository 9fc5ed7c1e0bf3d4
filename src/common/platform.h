// The platform layer: text conversions and file-system calls whose form
// differs between Linux (UTF-8 narrow paths, UTF-16 via iconv) and Windows
// (UTF-16 wide paths, the ANSI code page for narrow ones).
#ifndef VELQUIN_COMMON_PLATFORM_H
#define VELQUIN_COMMON_PLATFORM_H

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

}  // namespace velquin

#endif  // VELQUIN_COMMON_PLATFORM_H
