#include "sibling_support/file_record.h"

#include <cstring>
#include <string_view>

#include "extractors/argument_vector.h"
#include "media/classification.h"
#include "media/file_facts.h"

namespace velquin::sibling {

std::optional<FileRecord> fileRecordOf(const char *path) {
  auto facts = collectFileFacts(path);
  if (!facts || !facts->complete() || !facts->modificationTime) return std::nullopt;
  FileRecord record;
  record.filePath = path;
  record.fileName = *facts->fileName;
  record.fileSize = std::to_string(facts->size);
  record.modificationDate = *facts->modificationTime;
  return record;
}

const char *firstPathOfKind(CommandArguments *arguments, MediaKind kind) {
  // The framework passes over a missing or empty file and imports the next
  // path: an earlier one of the kind must not stand in for it. With a single
  // path of the kind (the usual request) there is nothing to choose, and no
  // file is looked at.
  const char *first = nullptr;
  bool firstChecked = false;
  int32_t count = argumentCount(arguments);
  for (int32_t i = 1; i <= count; ++i) {
    const char *path = argumentPath(arguments, i);
    if (path == nullptr || classifyPath(path) != kind) continue;
    if (first == nullptr) {
      first = path;
      continue;
    }
    if (!firstChecked) {
      if (fileSizeOf(first) > 0) return first;
      firstChecked = true;
    }
    if (fileSizeOf(path) > 0) return path;
  }
  return first;
}

const char *pathToImport(CommandArguments *arguments, int32_t chosenSlot, MediaKind kind) {
  if (chosenSlot >= 1 && chosenSlot <= argumentCount(arguments)) {
    const char *chosen = argumentPath(arguments, chosenSlot);
    if (chosen != nullptr && classifyPath(chosen) == kind) return chosen;
  }
  return firstPathOfKind(arguments, kind);
}

const char *firstPathEndingWith(CommandArguments *arguments, const char *suffix) {
  int32_t count = argumentCount(arguments);
  std::string_view end(suffix);
  for (int32_t i = 1; i <= count; ++i) {
    const char *path = argumentPath(arguments, i);
    if (path == nullptr) continue;
    std::string_view text(path);
    if (text.size() >= end.size() && text.substr(text.size() - end.size()) == end) return path;
  }
  return nullptr;
}

}  // namespace velquin::sibling
