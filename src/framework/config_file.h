// The configuration file: a text file of lines, two keys read from it.
#ifndef VELQUIN_FRAMEWORK_CONFIG_FILE_H
#define VELQUIN_FRAMEWORK_CONFIG_FILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "velquin.h"

namespace velquin {

inline constexpr const char kDbPathKey[] = "DB_PATH=";
inline constexpr const char kThumbnailPathKey[] = "THUMBNAIL_PATH=";
inline constexpr std::size_t kDbPathPieceLength = 1023;
inline constexpr std::size_t kThumbnailPathPieceLength = 127;
inline constexpr const char kImportThreadsKey[] = "IMPORT_THREADS=";
// The folder of the library's own that keeps the chapter sidecars (level 2).
inline constexpr const char kChapterSidecarDirKey[] = "CHAPTER_SIDECAR_DIR=";
inline constexpr const char kFaceDetectionKey[] = "FACE_DETECTION=";

// The file is read in pieces of at most `pieceLength` bytes, a piece ending
// after a line feed; the first piece that contains the key anywhere gives the
// value: the piece with every occurrence of the key and every line feed
// removed, nothing else trimmed. A carriage return right before a line feed
// is not part of the line. Answers the value, or 11 (no path), 18 (the file
// cannot be opened) or 1 (no piece contains the key).
std::variant<std::string, ResultCode> readConfigValue(const char *configPath, const char *key,
                                                      std::size_t pieceLength, const char *mode);

// True when a THUMBNAIL_PATH= value names the file system's root: "/" (any
// run of separators), a path that resolves to it ("/..", a link to "/"), and
// on Windows a drive's root ("C:\\", "C:/") as well. Every file would lie
// inside such a directory, and the framework removes files only inside it.
bool namesFileSystemRoot(const std::string &thumbnailDir);

// IMPORT_THREADS= of the file: the batch import's default thread count, a
// number of 1 to `maximum` (blanks around it allowed; a larger number gives
// `maximum`). Without the line, or with anything but a positive number
// there, the machine's cores (at least 1, at most `maximum`).
int32_t configuredImportThreads(const char *configPath, int32_t maximum);

inline constexpr const char kAnalysisThreadsKey[] = "ANALYSIS_THREADS=";
inline constexpr int32_t kMaximumAnalysisThreads = 64;

// ANALYSIS_THREADS= of the file: the threads of each kind's analysis pool at
// level 2, a number of 1 to `maximum` as for IMPORT_THREADS=; `fallback`
// without the line or a positive number there.
int32_t configuredAnalysisThreads(const char *configPath, int32_t fallback, int32_t maximum);
// FACE_DETECTION= of the file (VELQUIN_FACES_*); nothing without the line
// or for a value that is not "import", "deferred" or "off".
std::optional<int32_t> configuredFaceDetection(const char *configPath);

}  // namespace velquin

#endif  // VELQUIN_FRAMEWORK_CONFIG_FILE_H
