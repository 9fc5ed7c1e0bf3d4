/*
 * Merges the two entries that a path has after a changed file was read again, or discards the
 * newer one when the reading failed. The entry point finds the newer id by path and picks the SQL
 * lists for the kind; a failed import has its rows deleted under that id, a good one goes on to
 * the fold. The fold first copies the values worth keeping from the old rows into the new, then
 * deletes the old rows and gives the new ones the old id. It all runs on the main connection,
 * inside the transaction the caller holds open.
 */
#include "store/reread_in_place.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "common/log.h"
#include "common/sqlite_owners.h"
#include "store/deletion.h"
#include "store/document_facts.h"
#include "store/file_listings.h"
#include "store/file_state.h"
#include "store/file_values.h"
#include "store/noted_entries.h"
#include "store/sqlite_failures.h"

namespace velquin {
namespace {

// The rows of one entry by its id ("%q" the old id, "%s"... see below): the
// old entry's rows that the new ones replace, and the renaming of the new
// rows to the old id (?1 new, ?2 old).
struct KindStatements {
  // Each text binds the id to delete as ?1. The fold passes the old id, the clean-up after a
  // failed import the new one, so the list must suit both.
  std::span<const char *const> dropOld;  // %q: the old id
  std::span<const char *const> rename;   // ?1 the new id, ?2 the old one
};

// Audio_Ratings is left out on purpose: in a fold the old ratings may be the ones to keep, so
// keepLibraryRatings decides, and the failed-import path deletes them with its own statement.
constexpr std::array<const char *, 5> kAudioDrop = {
    "DELETE FROM Audio_Album WHERE audio_id = ?1;", "DELETE FROM Audio_Genres WHERE audio_id = ?1;",
    "DELETE FROM Audios WHERE id = ?1;", "DELETE FROM AudioExtraInfo WHERE audio_id = ?1;",
    "DELETE FROM Thumbnails WHERE content_id = ?1;"};
// The parent row can be renamed before its children because foreign keys are not enforced and the
// schema's triggers fire on INSERT only. For the same reason nothing cascades, so a table missing
// from this list would keep rows under the abandoned id.
constexpr std::array<const char *, 6> kAudioRename = {"UPDATE Audios SET id = ?2 WHERE id = ?1;",
                                                      "UPDATE AudioExtraInfo SET audio_id = ?2 WHERE audio_id = ?1;",
                                                      "UPDATE Audio_Album SET audio_id = ?2 WHERE audio_id = ?1;",
                                                      "UPDATE Audio_Genres SET audio_id = ?2 WHERE audio_id = ?1;",
                                                      "UPDATE Audio_Ratings SET audio_id = ?2 WHERE audio_id = ?1;",
                                                      "UPDATE Thumbnails SET content_id = ?2 WHERE content_id = ?1;"};
constexpr std::array<const char *, 5> kVideoDrop = {
    "DELETE FROM Chapters WHERE video_id = ?1;", "DELETE FROM Summaries WHERE video_id = ?1;",
    "DELETE FROM Thumbnails WHERE content_id = ?1;", "DELETE FROM Videos WHERE id = ?1;",
    "DELETE FROM VideoExtraInfo WHERE video_id = ?1;"};
constexpr std::array<const char *, 5> kVideoRename = {
    "UPDATE Videos SET id = ?2 WHERE id = ?1;", "UPDATE VideoExtraInfo SET video_id = ?2 WHERE video_id = ?1;",
    "UPDATE Chapters SET video_id = ?2 WHERE video_id = ?1;", "UPDATE Summaries SET video_id = ?2 WHERE video_id = ?1;",
    "UPDATE Thumbnails SET content_id = ?2 WHERE content_id = ?1;"};
constexpr std::array<const char *, 4> kImageDrop = {
    "DELETE FROM Faces WHERE image_id = ?1;", "DELETE FROM Thumbnails WHERE content_id = ?1;",
    "DELETE FROM Images WHERE id = ?1;", "DELETE FROM ImageExtraInfo WHERE image_id = ?1;"};
constexpr std::array<const char *, 4> kImageRename = {"UPDATE Images SET id = ?2 WHERE id = ?1;",
                                                      "UPDATE ImageExtraInfo SET image_id = ?2 WHERE image_id = ?1;",
                                                      "UPDATE Faces SET image_id = ?2 WHERE image_id = ?1;",
                                                      "UPDATE Thumbnails SET content_id = ?2 WHERE content_id = ?1;"};
constexpr std::array<const char *, 1> kTextDrop = {"DELETE FROM Texts WHERE id = ?1;"};
constexpr std::array<const char *, 1> kTextRename = {"UPDATE Texts SET id = ?2 WHERE id = ?1;"};

// A kind without statements gives nullopt, which finishRereadInPlace treats as nothing to do.
std::optional<KindStatements> statementsOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO: return KindStatements{kAudioDrop, kAudioRename};
    case VELQUIN_KIND_VIDEO: return KindStatements{kVideoDrop, kVideoRename};
    case VELQUIN_KIND_IMAGE: return KindStatements{kImageDrop, kImageRename};
    case VELQUIN_KIND_TEXT: return KindStatements{kTextDrop, kTextRename};
    default: return std::nullopt;
  }
}

// Runs one statement with up to three text parameters; false (printed) when
// it failed.
bool runBound(MetadataDb &db, const char *sql, const char *first, const char *second = nullptr,
              const char *third = nullptr) {
  Statement statement;
  int rc = sqlite3_prepare_v2(db.mainConnection, sql, -1, statement.out(), nullptr);
  if (rc == SQLITE_OK) {
    const char *values[] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
      // SQLite numbers parameters from 1. A null argument is skipped and stays unbound, so a
      // statement that uses only ?1 or ?2 is never given an index it lacks.
      if (values[i] != nullptr) sqlite3_bind_text(statement.get(), i + 1, values[i], -1, SQLITE_TRANSIENT);
    }
    rc = sqlite3_step(statement.get());
    // The statement is stepped once; a returned row counts as success and its contents are
    // ignored.
    if (rc == SQLITE_ROW) rc = SQLITE_DONE;
  }
  if (noteSqliteResult(db.mainConnection, rc == SQLITE_DONE ? SQLITE_OK : rc) != SQLITE_OK) {
    logLine("@# SQLite3 Execute Error : %s\n", sqlite3_errmsg(db.mainConnection));
    return false;
  }
  return true;
}

// Stops at the first failure. What has already run is not undone here; that is left to the
// surrounding transaction.
bool runAll(MetadataDb &db, std::span<const char *const> statements, const char *first, const char *second = nullptr) {
  for (const char *sql : statements) {
    if (!runBound(db, sql, first, second)) return false;
  }
  return true;
}

// A failed prepare, no row and a NULL value all give nullopt, so a caller cannot tell them apart.
std::optional<std::string> singleText(MetadataDb &db, const char *sql, const char *value) {
  Statement statement;
  if (sqlite3_prepare_v2(db.mainConnection, sql, -1, statement.out(), nullptr) != SQLITE_OK) return std::nullopt;
  sqlite3_bind_text(statement.get(), 1, value, -1, SQLITE_TRANSIENT);
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
  const unsigned char *text = sqlite3_column_text(statement.get(), 0);
  if (text == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char *>(text));
}

// The library's values kept in the new rows: for each column, where the
// file's value did not change (it is the value noted at the last import),
// the old row's value. Without noted values: where the file gives none.
bool keepLibraryValues(MetadataDb &db, const ValueTable &table, const std::string &newId, const std::string &oldId,
                       const std::optional<std::string> &noted) {
  // The column list ends with a null pointer.
  for (std::size_t i = 0; table.columns[i] != nullptr; ++i) {
    const char *column = table.columns[i];
    // The new row is compared with the noted JSON at table.column. Say the note has title "A" and
    // a host changed the old row to "B": if the file still gives "A", the new row takes "B"; if it
    // now gives "C", the test fails and "C" stays. IS rather than = lets a value missing from both
    // the note and the file count as unchanged.
    SqliteText sql = noted
                         ? formatSql(
                               "UPDATE \"%w\" SET \"%w\" = (SELECT \"%w\" FROM \"%w\" WHERE \"%w\" = ?2) "
                               "WHERE \"%w\" = ?1 AND \"%w\" IS json_extract(?3, '$.\"%w\".\"%w\"');",
                               table.name, column, column, table.name, table.key, table.key, column, table.name, column)
                         : formatSql(
                               "UPDATE \"%w\" SET \"%w\" = (SELECT \"%w\" FROM \"%w\" WHERE \"%w\" = ?2) "
                               "WHERE \"%w\" = ?1 AND \"%w\" IS NULL;",
                               table.name, column, column, table.name, table.key, table.key, column);
    if (!sql) return false;
    if (!runBound(db, sql.get(), newId.c_str(), oldId.c_str(), noted ? noted->c_str() : nullptr)) return false;
  }
  return true;
}

// An audio file's ratings are one list: the old rows stay where the file's
// list did not change (or, without noted values, where it gives none).
bool keepLibraryRatings(MetadataDb &db, const std::string &newId, const std::string &oldId,
                        const std::optional<std::string> &noted, const std::optional<std::string> &fresh) {
  bool keepOld;
  if (noted && fresh) {
    Statement statement;
    // IS answers 1 when neither side has ratings, so two missing lists count as unchanged and the
    // old rows stay.
    if (sqlite3_prepare_v2(db.mainConnection, "SELECT json_extract(?1, '$.ratings') IS json_extract(?2, '$.ratings');",
                           -1, statement.out(), nullptr) != SQLITE_OK)
      return false;
    sqlite3_bind_text(statement.get(), 1, noted->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement.get(), 2, fresh->c_str(), -1, SQLITE_TRANSIENT);
    keepOld = sqlite3_step(statement.get()) == SQLITE_ROW && sqlite3_column_int(statement.get(), 0) == 1;
  } else {
    keepOld = !singleText(db, "SELECT id FROM Audio_Ratings WHERE audio_id = ?1 LIMIT 1;", newId.c_str());
  }
  // Just one of the two lists is deleted. If the new one survives, the later rename moves it to
  // the old id; if the old one does, that rename finds no ratings to move.
  return runBound(db, "DELETE FROM Audio_Ratings WHERE audio_id = ?1;", keepOld ? newId.c_str() : oldId.c_str());
}

ResultCode fold(MetadataDb &db, MediaKind kind, const std::string &path, const std::string &oldId,
                const std::string &newId, const KindStatements &statements) {
  // Read before noteFile below stores this import's values for the same entry; it stays empty when
  // no note is found.
  std::optional<std::string> noted;
  if (auto file = notedFileOfEntry(db, path.c_str(), oldId)) noted = file->fileValues;
  // Must be captured before keepLibraryValues alters the new rows. With "A" in the file and a
  // host's "B" in the library, the note has to say "A"; taken later it would say "B", and at the
  // next reading the unchanged "A" would look like a new tag and overwrite the edit.
  std::optional<std::string> fresh = captureFileValues(db, kind, newId);
  if (const KindTables *tables = valueTablesOf(kind)) {
    // The old rows must still exist here: once they were deleted the subselect would yield NULL
    // and blank the new columns.
    if (!keepLibraryValues(db, tables->main, newId, oldId, noted) ||
        !keepLibraryValues(db, tables->extra, newId, oldId, noted))
      return VELQUIN_DB_FAILURE;
  }
  if (kind == VELQUIN_KIND_AUDIO && !keepLibraryRatings(db, newId, oldId, noted, fresh)) return VELQUIN_DB_FAILURE;
  // The link row that holds this id is deleted with the old rows, so it is read first.
  std::optional<std::string> oldAlbum;
  if (kind == VELQUIN_KIND_AUDIO)
    oldAlbum = singleText(db, "SELECT album_id FROM Audio_Album WHERE audio_id = ?1;", oldId.c_str());
  // The files the old rows name, listed before they go.
  FileRemovals removals;
  TableOwner listing;
  int32_t count = 0;
  // A listing that fails does not stop the fold; its files are just not added to the removals.
  if (listThumbnailFiles(oldId.c_str(), listing, count, db) == VELQUIN_OK) removals.add(std::move(listing));
  if (kind == VELQUIN_KIND_VIDEO) {
    TableOwner keyFrames;
    if (listKeyFrameFiles(oldId.c_str(), keyFrames, count, db) == VELQUIN_OK) removals.add(std::move(keyFrames));
  }
  // Deletion comes before renaming because the id columns of the main and extra tables are primary
  // keys: two rows cannot hold the old id at once.
  if (!runAll(db, statements.dropOld, oldId.c_str()) || !runAll(db, statements.rename, newId.c_str(), oldId.c_str()))
    return VELQUIN_DB_FAILURE;
  if (kind == VELQUIN_KIND_TEXT) foldDocumentFacts(db, newId.c_str(), oldId.c_str());
  // Runs after the old link is gone, which would otherwise still count as a track of the album.
  if (oldAlbum) dropOrphanAlbum(oldAlbum->c_str(), db, removals);
  // Looked up under the old id, which the new rows carry by now. The values captured earlier
  // replace those in the facts, and a failure to store the note does not fail the fold.
  if (auto facts = currentFacts(path.c_str(), kind, oldId)) {
    facts->fileValues = fresh;
    (void)noteFile(db, *facts);
  }
  // Reached only when the row changes succeeded; an earlier return leaves the files the old rows
  // name alone.
  removals.removeNow(db);
  return VELQUIN_OK;
}

}  // namespace

ResultCode finishRereadInPlace(MetadataDb &db, MediaKind kind, const std::string &path, const std::string &keptId,
                               bool imported) {
  auto statements = statementsOf(kind);
  if (!statements) return VELQUIN_OK;
  std::optional<std::string> newId = storedIdOf(db, kind, path.c_str());
  if (!newId || *newId == keptId) return VELQUIN_OK;  // the extractor stored nothing new
  if (!imported) {
    // A failed re-read leaves the entry as it was: its own rows only.
    FileRemovals removals;
    TableOwner listing;
    int32_t count = 0;
    if (listThumbnailFiles(newId->c_str(), listing, count, db) == VELQUIN_OK) removals.add(std::move(listing));
    std::optional<std::string> album;
    // Read before the link row goes, so that an album this attempt leaves without tracks can be
    // dropped below.
    if (kind == VELQUIN_KIND_AUDIO)
      album = singleText(db, "SELECT album_id FROM Audio_Album WHERE audio_id = ?1;", newId->c_str());
    if (!runAll(db, statements->dropOld, newId->c_str())) return VELQUIN_DB_FAILURE;
    if (kind == VELQUIN_KIND_TEXT) foldDocumentFacts(db, newId->c_str(), nullptr);
    if (kind == VELQUIN_KIND_AUDIO && !runBound(db, "DELETE FROM Audio_Ratings WHERE audio_id = ?1;", newId->c_str()))
      return VELQUIN_DB_FAILURE;
    if (album) dropOrphanAlbum(album->c_str(), db, removals);
    removals.removeNow(db);
    return VELQUIN_OK;
  }
  return fold(db, kind, path, keptId, *newId, *statements);
}

}  // namespace velquin
