// The framework's own state of each imported file, kept outside the host's
// sixteen tables: in a SQLite file of its own beside the database
// ("<database>.velquin-state"), attached to the main connection as the
// schema "velquin_state". Attached, it is written in the same transactions
// as the rows it describes (an import's, the host's batch, a sweep's), so a
// rollback takes both back and two processes sharing a library lock it as
// they lock the database. Each row names the media id of the entry it
// describes, and is believed only while that entry is stored at its path
// with that id: a host's own SQL, a state file from another time or a
// journal mode that commits the two files apart (WAL) can make a row stale,
// never wrong. A missing state file is made again, a damaged one moved aside
// ("<state>.damaged") and made again; a state that cannot be attached at all
// (a read-only folder) is done without: every answer below is then nothing.
#ifndef VELQUIN_STORE_FILE_STATE_H
#define VELQUIN_STORE_FILE_STATE_H

#include <optional>
#include <string>
#include <vector>

#include "common/file_identity.h"
#include "common/volumes.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// The state file of a database path.
std::string fileStatePathOf(const std::string &dbPath);

// At start-up, on the main connection before anything else runs on it:
// attaches (creating or rebuilding) the state file. Never fails the start;
// false when the framework runs without state.
bool attachFileState(MetadataDb &db);

// What was noted of a file at its import.
struct NotedFile {
  std::string path;
  MediaKind kind = 0;
  std::string mediaId;
  FileIdentity identity;
  std::optional<std::string> fingerprint;
  std::optional<Volume> volume;
  // The values the file itself gave its entry's rows at its last import
  // (store/file_values.h), to tell a library-only edit from a retag.
  std::optional<std::string> fileValues;
};

// The noted facts of a path, or nothing (no state, none noted, a failure).
std::optional<NotedFile> readNotedFile(MetadataDb &db, const char *path);

// The noted status of a path, only when it was noted for the entry
// `mediaId`: the freshness check's lookup, which copies no text.
std::optional<FileIdentity> notedIdentityOf(MetadataDb &db, const char *path, const char *mediaId);

// Notes (or replaces) the facts of `file.path`; false when the state could
// not be written (the framework goes on without it).
bool noteFile(MetadataDb &db, const NotedFile &file);

// The facts of a file now, for noting: its status, fingerprint and volume.
// Nothing when its status cannot be read.
std::optional<NotedFile> currentFacts(const char *path, MediaKind kind, const std::string &mediaId);

// Forgets a path (its entry was deleted), or every path (the library was
// cleared) for a null one.
void forgetNotedFile(MetadataDb &db, const char *path);

// Noted files of `kind` at other paths than `path` that are the same file
// (inode and device) or the same content (size and fingerprint; only when
// `fingerprint` is given).
std::vector<NotedFile> notedFilesLike(MetadataDb &db, MediaKind kind, const char *path, const FileIdentity &identity,
                                      const std::optional<std::string> &fingerprint);

// Whether the state is attached.
bool hasFileState(const MetadataDb &db);

}  // namespace velquin

#endif  // VELQUIN_STORE_FILE_STATE_H
