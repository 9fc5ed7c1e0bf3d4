#include "common/file_helpers.h"

#include <cstdio>

#include "common/platform.h"

namespace velquin {

bool fileExists(const char *utf8Path) {
  if (utf8Path == nullptr) return false;
  // Only a regular file opens, without blocking: a FIFO, socket, device or
  // directory is no file (a FIFO at a stored or sidecar path would otherwise
  // stop the import or the sweep until somebody wrote to it).
  std::FILE *file = openForReading(utf8Path);
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

std::optional<std::string> sidecarPathOf(const char *path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::string(path) + kSidecarSuffix;
}

bool ensureDirectory(const char *utf8Path) {
  if (utf8Path == nullptr) return false;
  if (auto status = statusOf(utf8Path)) return status->isDirectory;
  auto wide = utf8ToWide(utf8Path);
  if (!wide) return false;
  auto narrow = narrowPathOfWide(wide->c_str());
  if (narrow) makeDirectory(narrow->c_str());
  return false;
}

std::optional<std::string> utcTimeText(std::time_t time) {
  std::tm broken{};
#if defined(_WIN32)
  if (gmtime_s(&broken, &time) != 0) return std::nullopt;
#else
  if (gmtime_r(&time, &broken) == nullptr) return std::nullopt;
#endif
  char text[32];
  if (std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &broken) == 0) return std::nullopt;
  return std::string(text);
}

}  // namespace velquin
