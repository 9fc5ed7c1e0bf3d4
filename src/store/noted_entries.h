// Between the stored entries and the framework's file state: the id stored
// for a path, and the noting of an imported file's facts under that id.
#ifndef VELQUIN_STORE_NOTED_ENTRIES_H
#define VELQUIN_STORE_NOTED_ENTRIES_H

#include <optional>
#include <string>

#include "store/file_state.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// The media id stored for the path in its kind's table (the last row when
// several have the path), on the main connection; nothing when none is
// stored or the query failed.
std::optional<std::string> storedIdOf(MetadataDb &db, MediaKind kind, const char *path);

// After an import wrote the file's rows, inside its transaction: notes the
// file's facts under the id now stored for its path. Nothing happens without
// a state or a stored row, and nothing is thrown.
void noteImportedFile(MetadataDb &db, MediaKind kind, const std::string &path) noexcept;

// The noted facts of a path, believed only when they name the entry stored
// at the path now (`storedId`).
std::optional<NotedFile> notedFileOfEntry(MetadataDb &db, const char *path, const std::string &storedId);

}  // namespace velquin

#endif  // VELQUIN_STORE_NOTED_ENTRIES_H
