// Deleting the stored metadata of one file, one album or the whole library,
// with the thumbnail, key-frame and artwork files it names (only those inside
// the thumbnail directory are removed from disk, and only once the rows that
// name them are gone for good).
#ifndef VELQUIN_STORE_DELETION_H
#define VELQUIN_STORE_DELETION_H

#include "store/file_listings.h"
#include "store/metadata_db.h"
#include "store/writer_gate.h"
#include "velquin.h"

namespace velquin {

// VELQUIN_CMD_DELETE: the first path of the vector, a file path or a
// 36-character album id. The deletion is one transaction (or part of the
// host's): a crash in the middle never leaves an entry half deleted.
[[nodiscard]] ResultCode deleteCommand(MetadataDb &db, WriterGate &writer, CommandArguments *arguments);

// By kind: 1 audio, 2 video, 4 image, 5 album (key = album id), 6 text,
// 7 the whole library; 11 for a null key or a kind of 8 or more; 12 otherwise.
// The files that the deleted rows named are added to `removals`, for the
// caller to remove once the deletion is committed.
[[nodiscard]] ResultCode deleteFileMetadata(const char *key, MediaKind kind, MetadataDb &db, FileRemovals &removals);

// The same inside a transaction that somebody else commits (an import's,
// the host's): the files go as soon as the deletion answered 0, before that
// commit, which happens out of this call's sight.
[[nodiscard]] ResultCode deleteFileMetadataInTransaction(const char *key, MediaKind kind, MetadataDb &db);

// Deletes the album when no Audio_Album row refers to it any more; its
// artwork joins `removals`.
void dropOrphanAlbum(const char *albumId, MetadataDb &db, FileRemovals &removals);

// Every row of the sixteen tables, in the transaction that is open (or
// statement by statement); the files they name join `removals`.
[[nodiscard]] ResultCode clearLibrary(MetadataDb &db, FileRemovals &removals);

// VELQUIN_CMD_CLEAR: clearLibrary as one transaction (or part of the host's).
[[nodiscard]] ResultCode clearCommand(MetadataDb &db, WriterGate &writer);

}  // namespace velquin

#endif  // VELQUIN_STORE_DELETION_H
