// What every extra-information row (and the Texts row) carries about the
// file itself, and the choice of the extractor's own path in the vector.
#ifndef VELQUIN_SIBLING_SUPPORT_FILE_RECORD_H
#define VELQUIN_SIBLING_SUPPORT_FILE_RECORD_H

#include <optional>
#include <string>

#include "velquin.h"

namespace velquin::sibling {

struct FileRecord {
  std::string filePath;          // exactly as passed
  std::string fileName;          // text after the last separator
  std::string fileSize;          // decimal bytes
  std::string modificationDate;  // UTC "%Y-%m-%d %H:%M:%S", as the freshness check compares it
};

// Nothing when the file's status cannot be read or its name is incomplete.
std::optional<FileRecord> fileRecordOf(const char *path);

// The first path of the vector that classifies as `kind` and names a
// non-empty file (the one the framework imports), else the first that
// classifies as `kind`, or null.
const char *firstPathOfKind(CommandArguments *arguments, MediaKind kind);

// The path an import is to read: the one in `chosenSlot` when the framework
// named a slot (the <Kind>ImportAt entry points) and it holds a path of
// `kind`; otherwise firstPathOfKind, the rule of the plain entry points.
const char *pathToImport(CommandArguments *arguments, int32_t chosenSlot, MediaKind kind);

// The first path of the vector whose text ends with `suffix` (for example
// ".xml" or ".mta"), or null.
const char *firstPathEndingWith(CommandArguments *arguments, const char *suffix);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_FILE_RECORD_H
