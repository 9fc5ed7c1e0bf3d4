// The facts about a file that the rest of the system needs: its name,
// extension, size and modification time. Nothing is cached: each accessor
// derives its facts afresh from the path and the file system.
#ifndef VELQUIN_MEDIA_FILE_FACTS_H
#define VELQUIN_MEDIA_FILE_FACTS_H

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

struct FileFacts {
  std::string path;
  std::optional<std::string> fileName;          // text after the last '/' or '\'
  std::optional<std::string> extension;         // last non-empty piece between dots
  uint64_t size = 0;                            // 0 when the status cannot be read
  std::optional<std::string> modificationTime;  // UTC "%Y-%m-%d %H:%M:%S"

  // The accessors answer only for complete facts.
  bool complete() const { return fileName.has_value() && extension.has_value(); }
};

// Nothing for a null path.
std::optional<FileFacts> collectFileFacts(const char *path);
// The same; without `readStatus` the size and time are left out, for the
// accessors whose answer depends on the path's text alone.
std::optional<FileFacts> collectFileFacts(const char *path, bool readStatus);

uint64_t fileSizeOf(const char *path);
std::optional<std::string> modificationTimeOf(const char *path);
std::optional<std::string> fileNameOf(const char *path);  // nothing when empty
std::optional<std::string> extensionOf(const char *path);

}  // namespace velquin

#endif  // VELQUIN_MEDIA_FILE_FACTS_H
