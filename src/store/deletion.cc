#include "store/deletion.h"

#include <array>
#include <cstring>
#include <utility>

#include "common/log.h"
#include "extractors/argument_vector.h"
#include "media/classification.h"
#include "store/document_facts.h"
#include "store/file_listings.h"
#include "store/file_state.h"
#include "store/foreground_write.h"
#include "store/lookups.h"
#include "store/statement_sequence.h"
#include "store/write_transaction.h"

namespace velquin {
namespace {

// The subqueries find the item's id through its extra-information row, so
// that row goes last.
constexpr std::array<const char *, 5> kVideoStatements = {
    "DELETE FROM Thumbnails WHERE content_id=(SELECT video_id from VideoExtraInfo WHERE filePath='%q');",
    "DELETE FROM Chapters WHERE video_id=(SELECT video_id from VideoExtraInfo WHERE filePath='%q');",
    "DELETE FROM Summaries WHERE video_id=(SELECT video_id from VideoExtraInfo WHERE filePath='%q');",
    "DELETE FROM Videos WHERE id=(SELECT video_id from VideoExtraInfo WHERE filePath='%q');",
    "DELETE FROM VideoExtraInfo WHERE filePath='%q';",
};
constexpr std::array<const char *, 5> kAudioStatements = {
    "DELETE FROM Audio_Album WHERE audio_id=(SELECT audio_id from AudioExtraInfo WHERE filePath='%q');",
    "DELETE FROM Audio_Ratings WHERE audio_id=(SELECT audio_id from AudioExtraInfo WHERE filePath='%q');",
    "DELETE FROM Audio_Genres WHERE audio_id=(SELECT audio_id from AudioExtraInfo WHERE filePath='%q');",
    "DELETE FROM Audios WHERE id=(SELECT audio_id from AudioExtraInfo WHERE filePath='%q');",
    "DELETE FROM AudioExtraInfo WHERE filePath='%q';",
};
constexpr std::array<const char *, 3> kAlbumStatements = {
    "DELETE FROM Albums WHERE id='%q';",
    "DELETE FROM Audio_Album WHERE album_id='%q';",
    "DELETE FROM AlbumExtraInfo WHERE album_id='%q';",
};
constexpr std::array<const char *, 4> kImageStatements = {
    "DELETE FROM Thumbnails WHERE content_id=(SELECT image_id from ImageExtraInfo WHERE filePath='%q');",
    "DELETE FROM Faces WHERE image_id=(SELECT image_id from ImageExtraInfo WHERE filePath='%q');",
    "DELETE FROM Images WHERE id=(SELECT image_id from ImageExtraInfo WHERE filePath='%q');",
    "DELETE FROM ImageExtraInfo WHERE filePath='%q';",
};
constexpr std::array<const char *, 1> kTextStatements = {
    "DELETE FROM Texts WHERE filePath='%q';",
};
constexpr std::array<const char *, 16> kClearStatements = {
    "delete from Audios;",    "delete from AudioExtraInfo;", "delete from Audio_Album;",
    "delete from Audio_Genres;", "delete from Audio_Ratings;", "delete from Videos;",
    "delete from VideoExtraInfo;", "delete from Chapters;",   "delete from Summaries;",
    "delete from Images;",    "delete from ImageExtraInfo;", "delete from Faces;",
    "delete from Albums;",    "delete from AlbumExtraInfo;", "delete from Thumbnails;",
    "delete from Texts;",
};

constexpr const char kAlbumCheckQuery[] = "SELECT audio_id FROM Audio_Album WHERE album_id='%q';";

using FileListing = ResultCode (*)(const char *, TableOwner &, int32_t &, MetadataDb &);

// Keeps the files of one listing (one owner, or all rows for null) for
// removal once the rows are gone; read before the rows that name them go.
void listFilesOf(FileListing listing, const char *ownerId, MetadataDb &db, FileRemovals &removals) {
  TableOwner table;
  int32_t count = 0;
  if (listing(ownerId, table, count, db) == VELQUIN_OK) removals.add(std::move(table));
}

// An id the lookup found; nothing and the "DB_LOCKED" marker leave the
// item's files on disk (its rows are still deleted).
bool foundId(const std::optional<std::string> &outcome) { return outcome && !isDbLockedMarker(outcome); }

ResultCode deleteVideoMetadata(MetadataDb &db, const char *path, FileRemovals &removals) {
  auto id = lookupIdByPath(db, path, VELQUIN_KIND_VIDEO, ReadOn::MainConnection);
  if (foundId(id)) {
    listFilesOf(listThumbnailFiles, id->c_str(), db, removals);
    // Summaries' key frames stay: only the chapters' files are listed.
    listFilesOf(listKeyFrameFiles, id->c_str(), db, removals);
  }
  return runKeyedSequence(db, kVideoStatements, path);
}

ResultCode deleteImageMetadata(MetadataDb &db, const char *path, FileRemovals &removals) {
  auto id = lookupIdByPath(db, path, VELQUIN_KIND_IMAGE, ReadOn::MainConnection);
  if (foundId(id)) listFilesOf(listThumbnailFiles, id->c_str(), db, removals);
  return runKeyedSequence(db, kImageStatements, path);
}

ResultCode deleteAlbum(MetadataDb &db, const char *albumId, FileRemovals &removals) {
  listFilesOf(listArtworkFiles, albumId, db, removals);
  return runKeyedSequence(db, kAlbumStatements, albumId);
}

ResultCode deleteAudioMetadata(MetadataDb &db, const char *path, FileRemovals &removals) {
  auto album = lookupIdByPath(db, path, VELQUIN_KIND_ALBUM, ReadOn::MainConnection);  // before its link row goes
  ResultCode result = runKeyedSequence(db, kAudioStatements, path);
  if (foundId(album)) dropOrphanAlbum(album->c_str(), db, removals);
  return result;
}

ResultCode deleteTextMetadata(MetadataDb &db, const char *path) {
  // A text document names no files of its own on disk. Its facts in the
  // state are found through its row, so they go first.
  forgetDocumentFactsOf(db, path);
  return runKeyedSequence(db, kTextStatements, path);
}

// After a foreground write: outside the host's transaction, an answer of 0
// means that the deletion is committed (any failure to commit answers 15),
// and only then do its files go. Inside the host's transaction they go as
// soon as its statements have run, before the host commits: whether that
// transaction is kept is settled later, by the host's command 10, its own
// COMMIT or a loss under another import, and the framework holds nothing
// across commands to learn it. Any other answer leaves the files on disk;
// a deletion that failed half-way and was committed all the same leaves
// the files its rows no longer name to the sweep.
ResultCode removeFilesOnceWritten(ResultCode result, FileRemovals &removals, MetadataDb &db) {
  if (result == VELQUIN_OK) removals.removeNow(db);
  return result;
}

// The length of an album id; any other key without a media extension is
// not supported.
constexpr std::size_t kAlbumIdLength = 36;

}  // namespace

ResultCode deleteFileMetadata(const char *key, MediaKind kind, MetadataDb &db, FileRemovals &removals) {
  if (kind >= 8 || key == nullptr) return VELQUIN_MISSING_ARGUMENT;
  // The file's noted facts go with its entry, in the same transaction.
  if (kind != VELQUIN_KIND_ALBUM) forgetNotedFile(db, kind == 7 ? nullptr : key);
  switch (kind) {
    case VELQUIN_KIND_IMAGE: return deleteImageMetadata(db, key, removals);
    case VELQUIN_KIND_VIDEO: return deleteVideoMetadata(db, key, removals);
    case VELQUIN_KIND_AUDIO: return deleteAudioMetadata(db, key, removals);
    case VELQUIN_KIND_ALBUM: return deleteAlbum(db, key, removals);
    case VELQUIN_KIND_TEXT: return deleteTextMetadata(db, key);
    case 7: return clearLibrary(db, removals);
    default: return VELQUIN_NOT_SUPPORTED;
  }
}

ResultCode deleteFileMetadataInTransaction(const char *key, MediaKind kind, MetadataDb &db) {
  FileRemovals removals;
  ResultCode result = deleteFileMetadata(key, kind, db, removals);
  if (result == VELQUIN_OK) removals.removeNow(db);
  return result;
}

void dropOrphanAlbum(const char *albumId, MetadataDb &db, FileRemovals &removals) {
  if (albumId == nullptr) return;
  if (db.keepsToItsTransaction && !transactionOpen(db)) return;  // lost under the track's deletion
  SqliteText sql = formatSql(kAlbumCheckQuery, albumId);
  if (!sql) return;
  TableOwner table;
  SqliteText error;
  int rc = table.query(db.mainConnection, sql.get(), error);
  if (rc != SQLITE_OK) {
    logLine("@# SQLite Read Error(Check Metadata) : %d, %s\n", rc, error ? error.get() : "");
    return;  // the album stays
  }
  if (table.rows() == 0) {
    FileRemovals artwork;
    if (deleteAlbum(db, albumId, artwork) == VELQUIN_OK) removals.add(std::move(artwork));
  }
}

ResultCode clearLibrary(MetadataDb &db, FileRemovals &removals) {
  forgetDocumentFactsOf(db, nullptr);
  listFilesOf(listArtworkFiles, nullptr, db, removals);
  listFilesOf(listThumbnailFiles, nullptr, db, removals);
  listFilesOf(listKeyFrameFiles, nullptr, db, removals);
  return runFixedSequence(db, kClearStatements);
}

ResultCode clearCommand(MetadataDb &db, WriterGate &writer) {
  FileRemovals removals;
  return removeFilesOnceWritten(
      runForegroundWriteOutsideHostBatch(db, writer, [&] { return clearLibrary(db, removals); }), removals, db);
}

ResultCode deleteCommand(MetadataDb &db, WriterGate &writer, CommandArguments *arguments) {
  // The count is consulted before slot 1 is read: a host's vector with a
  // count of 0 may end at slot 0.
  if (argumentCount(arguments) < 1) return VELQUIN_NO_TARGET;
  const char *first = argumentPath(arguments, 1);
  if (first == nullptr) return VELQUIN_NO_TARGET;
  MediaKind kind = classifyPath(first);
  if (kind == VELQUIN_KIND_UNSUPPORTED && std::strlen(first) != kAlbumIdLength) return VELQUIN_NOT_SUPPORTED;
  // Statement by statement, a crash between the link rows and the main row
  // would leave an entry that the freshness check takes for stored while its
  // reads find nothing.
  FileRemovals removals;
  ResultCode result = runForegroundWriteOutsideHostBatch(db, writer, [&] {
    return kind != VELQUIN_KIND_UNSUPPORTED ? deleteFileMetadata(first, kind, db, removals)
                                            : deleteAlbum(db, first, removals);
  });
  return removeFilesOnceWritten(result, removals, db);
}

}  // namespace velquin
