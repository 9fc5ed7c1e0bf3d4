// Under the extended contract a file keeps its entry when it moves. A stored
// file that has vanished and a file that is not stored, of the same kind,
// that is the same file (the same inode on the same device) or has the same
// content (the same size and content fingerprint), are one file moved: its
// entry follows it to the new path, as VELQUIN_CMD_MOVE_PATH moves it, with
// its id, analysis and edits. A copy (both files there) is two files.
#ifndef VELQUIN_STORE_MOVED_ENTRIES_H
#define VELQUIN_STORE_MOVED_ENTRIES_H

#include <optional>
#include <string>

#include "common/file_identity.h"
#include "store/file_state.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// The noted file whose entry `path` (not stored, there now) is the move of,
// or nothing. Reads only.
std::optional<NotedFile> movedFrom(MetadataDb &db, MediaKind kind, const std::string &path);

// Moves the entry of `from` to `path` inside the transaction that is open,
// and notes the file's facts under its new path: its content counts as
// unchanged when its size and modification time are the noted ones (a
// rename changes only its change time, a copy to another volume its inode),
// otherwise the import reads it again in place. Answers 0 moved, 15 a
// statement failed (printed), 12 a kind without entries.
[[nodiscard]] ResultCode moveEntry(MetadataDb &db, MediaKind kind, const NotedFile &from, const std::string &path);

}  // namespace velquin

#endif  // VELQUIN_STORE_MOVED_ENTRIES_H
