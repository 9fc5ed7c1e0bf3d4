/*
 * Pairs a file with a noted one whose path has vanished, then rewrites that entry's row. movedFrom
 * searches in two passes through firstVanished, by identity alone and then with a content
 * fingerprint, and changes nothing. moveEntry takes the pair, updates the row and carries the
 * noted facts over to the new path. Row and note change in separate statements, so both belong in
 * one transaction of the caller.
 */
#include "store/moved_entries.h"

#include <cerrno>

#include "common/log.h"
#include "common/sqlite_owners.h"
#include "media/file_facts.h"
#include "store/noted_entries.h"
#include "store/sqlite_failures.h"

namespace velquin {
namespace {

const char *moveStatementOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO: return "UPDATE AudioExtraInfo SET filePath = ?1, fileName = ?2 WHERE filePath = ?3;";
    case VELQUIN_KIND_VIDEO: return "UPDATE VideoExtraInfo SET filePath = ?1, fileName = ?2 WHERE filePath = ?3;";
    case VELQUIN_KIND_IMAGE: return "UPDATE ImageExtraInfo SET filePath = ?1, fileName = ?2 WHERE filePath = ?3;";
    case VELQUIN_KIND_TEXT: return "UPDATE Texts SET filePath = ?1, fileName = ?2 WHERE filePath = ?3;";
    default: return nullptr;
  }
}

// Gone: nothing has the name (a failure to look, such as an unreachable
// share, proves nothing).
bool vanished(const std::string &path) {
  int error = 0;
  if (identityOf(path.c_str(), &error)) return false;
  // ENOTDIR counts too: a folder of the path is now something other than a folder, so no file can
  // have the name.
  return error == ENOENT || error == ENOTDIR;
}

std::optional<NotedFile> firstVanished(MetadataDb &db, MediaKind kind, const std::string &path,
                                       const FileIdentity &identity, const std::optional<std::string> &fingerprint) {
  for (NotedFile &candidate : notedFilesLike(db, kind, path.c_str(), identity, fingerprint)) {
    // A note may be outdated. It counts only while its path still stores the id it names, so an
    // entry that has since replaced the noted one is not moved by mistake.
    auto stored = storedIdOf(db, kind, candidate.path.c_str());
    if (!stored || *stored != candidate.mediaId || !vanished(candidate.path)) continue;
    return std::move(candidate);
  }
  return std::nullopt;
}

}  // namespace

std::optional<NotedFile> movedFrom(MetadataDb &db, MediaKind kind, const std::string &path) {
  if (!hasFileState(db) || moveStatementOf(kind) == nullptr) return std::nullopt;
  auto identity = identityOf(path.c_str());
  if (!identity || !identity->isRegular) return std::nullopt;
  // The same inode first: no read of the file at all.
  if (auto same = firstVanished(db, kind, path, *identity, std::nullopt)) return same;
  auto fingerprint = contentFingerprintOf(path.c_str());
  if (!fingerprint) return std::nullopt;
  return firstVanished(db, kind, path, *identity, fingerprint);
}

ResultCode moveEntry(MetadataDb &db, MediaKind kind, const NotedFile &from, const std::string &path) {
  const char *sql = moveStatementOf(kind);
  if (sql == nullptr) return VELQUIN_NOT_SUPPORTED;
  std::optional<std::string> name = fileNameOf(path.c_str());
  Statement statement;
  int rc = sqlite3_prepare_v2(db.mainConnection, sql, -1, statement.out(), nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(statement.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
    // Left unbound, ?2 is NULL, so a path that yields no file name stores NULL in fileName.
    if (name) sqlite3_bind_text(statement.get(), 2, name->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement.get(), 3, from.path.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(statement.get());
  }
  // SQLITE_DONE is the success of a finished step and is noted as SQLITE_OK; rc itself keeps the
  // code for the log line.
  if (noteSqliteResult(db.mainConnection, rc == SQLITE_DONE ? SQLITE_OK : rc) != SQLITE_OK) {
    logLine("@# SQLite Write Error(Move Path) : %d, %s\n", rc, sqlite3_errmsg(db.mainConnection));
    return VELQUIN_DB_FAILURE;
  }
  forgetNotedFile(db, from.path.c_str());
  NotedFile moved = from;
  moved.path = path;
  if (auto now = currentFacts(path.c_str(), kind, from.mediaId)) {
    // With size 1000 and the same modification time on both sides, the new identity is taken
    // whole. With size 1200 now, the noted 1000 stays and differs from the disk.
    bool sameContent =
        now->identity.size == from.identity.size && now->identity.modificationNs == from.identity.modificationNs;
    // The noted state stays the old one for a changed file: the freshness
    // check then sees the change.
    if (sameContent) moved.identity = now->identity;
    moved.volume = now->volume;
    // A changed file keeps the noted fingerprint, which belongs to the old identity kept beside
    // it.
    if (now->fingerprint) moved.fingerprint = sameContent ? now->fingerprint : from.fingerprint;
  }
  (void)noteFile(db, moved);
  // The row has moved by now, so a note that could not be written does not alter the answer.
  return VELQUIN_OK;
}

}  // namespace velquin
