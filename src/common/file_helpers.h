// Path helpers shared by the import, the sweep and the start-up.
#ifndef VELQUIN_COMMON_FILE_HELPERS_H
#define VELQUIN_COMMON_FILE_HELPERS_H

#include <ctime>
#include <optional>
#include <string>

namespace velquin {

// True when the file at the UTF-8 path is a regular file and opens for
// reading (it is closed again at once); false for a null path, a directory,
// a FIFO, socket or device (never waited for), or a file that cannot be opened.
// When the open itself failed, errno is the open's.
bool fileExists(const char *utf8Path);

// A video's chapter result lies beside it under its own name plus this.
inline constexpr const char kSidecarSuffix[] = ".mta";

// A video's sidecar: the path followed by kSidecarSuffix, or nothing for a
// null or empty path. The one spelling, for the framework and the siblings.
std::optional<std::string> sidecarPathOf(const char *path);

// When the path's status cannot be read, creates one directory level of that
// name (through its narrow form), ignoring failure. Answers whether the path
// named a directory before.
bool ensureDirectory(const char *utf8Path);

// A time as UTC text "%Y-%m-%d %H:%M:%S", the form stored in every
// modificationDate column; nothing when the conversion fails.
std::optional<std::string> utcTimeText(std::time_t time);

}  // namespace velquin

#endif  // VELQUIN_COMMON_FILE_HELPERS_H
