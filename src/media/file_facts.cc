#include "media/file_facts.h"

#include <string_view>

#include "common/file_helpers.h"
#include "common/platform.h"

namespace velquin {
namespace {

std::optional<std::string> fileNamePart(std::string_view path) {
  std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string_view::npos) return std::nullopt;
  return std::string(path.substr(separator + 1));
}

// The whole path is split at its dots, not only the file name, so a dot in a
// directory name with none in the file name gives the rest of the path.
std::optional<std::string> extensionPart(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '.') --end;  // empty pieces after trailing dots
  if (end == 0) return std::nullopt;
  std::size_t dot = path.rfind('.', end - 1);
  std::size_t begin = dot == std::string_view::npos ? 0 : dot + 1;
  return std::string(path.substr(begin, end - begin));
}

}  // namespace

std::optional<FileFacts> collectFileFacts(const char *path) { return collectFileFacts(path, true); }

std::optional<FileFacts> collectFileFacts(const char *path, bool readStatus) {
  if (path == nullptr) return std::nullopt;
  FileFacts facts;
  facts.path = path;
  facts.fileName = fileNamePart(facts.path);
  if (auto status = readStatus ? statusOf(path) : std::nullopt) {
    facts.size = status->size;
    facts.modificationTime = utcTimeText(status->modificationTime);
  }
  facts.extension = extensionPart(facts.path);
  return facts;
}

uint64_t fileSizeOf(const char *path) {
  auto facts = collectFileFacts(path);
  return facts && facts->complete() ? facts->size : 0;
}

std::optional<std::string> modificationTimeOf(const char *path) {
  auto facts = collectFileFacts(path);
  if (!facts || !facts->complete()) return std::nullopt;
  return facts->modificationTime;
}

std::optional<std::string> fileNameOf(const char *path) {
  auto facts = collectFileFacts(path, false);
  if (!facts || !facts->complete() || facts->fileName->empty()) return std::nullopt;
  return facts->fileName;
}

std::optional<std::string> extensionOf(const char *path) {
  auto facts = collectFileFacts(path, false);
  if (!facts || !facts->complete()) return std::nullopt;
  return facts->extension;
}

}  // namespace velquin
