/*
 * Answers a media read by looking up fixed SQL for a family and selector, running it with the path
 * or id bound, and handing the rows to the caller as a table. The four public reads differ only in
 * the family they pass; one shared routine sets the outputs, picks the log messages and maps
 * SQLite's outcome to a result code. The lookup and the query runner are also exposed separately,
 * so that an update can fetch its current row without the read's logging or result codes.
 */
#include "records/media_reads.h"

#include "common/log.h"
#include "common/sqlite_owners.h"

namespace velquin {
namespace {

// Family and selector together are the key, because a selector number is reused between families:
// 30 is Summaries for video, Audio_Ratings for audio and Thumbnails for images.
struct ReadQuery {
  MediaFamily family;
  ReadSelector selector;
  const char *query;
};

// Every query selects all columns of one table; parameter 1 is the path or
// id, whatever quotes or SQL it holds.
constexpr ReadQuery kReadQueries[] = {
    {MediaFamily::Video, 1, "SELECT * FROM Videos WHERE id=(SELECT video_id from VideoExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Video, 11, "SELECT * FROM VideoExtraInfo WHERE filePath=?1;"},
    {MediaFamily::Video, 20,
     "SELECT * FROM Chapters WHERE video_id=(SELECT video_id from VideoExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Video, 30,
     "SELECT * FROM Summaries WHERE video_id=(SELECT video_id from VideoExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Video, 40,
     "SELECT * FROM Thumbnails WHERE content_id=(SELECT video_id from VideoExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Audio, 1, "SELECT * FROM Audios WHERE id=(SELECT audio_id from AudioExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Audio, 11, "SELECT * FROM AudioExtraInfo WHERE filePath=?1;"},
    {MediaFamily::Audio, 20,
     "SELECT * FROM Audio_Genres WHERE audio_id=(SELECT audio_id from AudioExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Audio, 30,
     "SELECT * FROM Audio_Ratings WHERE audio_id=(SELECT audio_id from AudioExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Audio, 40,
     "SELECT * FROM Audio_Album WHERE audio_id=(SELECT audio_id from AudioExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Audio, 50, "SELECT * FROM Albums WHERE id=?1;"},
    {MediaFamily::Audio, 60, "SELECT * FROM AlbumExtraInfo WHERE album_id=?1;"},
    {MediaFamily::Audio, 70, "SELECT * FROM Audio_Genres WHERE audio_id=?1;"},
    {MediaFamily::Image, 1, "SELECT * FROM Images WHERE id=(SELECT image_id from ImageExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Image, 11, "SELECT * FROM ImageExtraInfo WHERE filePath=?1;"},
    {MediaFamily::Image, 20,
     "SELECT * FROM Faces WHERE image_id=(SELECT image_id from ImageExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Image, 30,
     "SELECT * FROM Thumbnails WHERE content_id=(SELECT image_id from ImageExtraInfo WHERE filePath=?1);"},
    {MediaFamily::Text, 1, "SELECT * FROM Texts WHERE filePath=?1;"},
};

// What each read prints; null prints nothing. The text read is silent.
struct ReadMessages {
  const char *noSuchTable;
  // Serves as the format string itself, so it needs exactly one %s; the other two are printed as
  // plain text through "%s".
  const char *readError;
  const char *success;
};

// The sets are static, so the returned reference stays valid after the call. Text leaves the
// switch by break and shares the final return with any value outside the enum.
const ReadMessages &messagesOf(MediaFamily family) {
  static constexpr ReadMessages kVideo{"@# No such table \n", "@# SQLite Read Error(Video) : %s\n", nullptr};
  static constexpr ReadMessages kAudio{"@# No such table \n", "@# SQLite Read Error(Audio) : %s\n",
                                       "@# DB Read Success ~~!!\n"};
  static constexpr ReadMessages kImage{"@# No such table \n", "@# SQLite Read Error(Image) : %s\n", nullptr};
  static constexpr ReadMessages kText{nullptr, nullptr, nullptr};
  switch (family) {
    case MediaFamily::Video: return kVideo;
    case MediaFamily::Audio: return kAudio;
    case MediaFamily::Image: return kImage;
    case MediaFamily::Text: break;
  }
  return kText;
}

ResultCode readFamily(MetadataDb &db, MediaFamily family, ReadSelector selector, const char *path, ResultTable *table,
                      int32_t *rows, int32_t *columns) {
  *rows = 0;
  *columns = 0;
  const ReadMessages &messages = messagesOf(family);
  const char *query = readQueryOf(family, selector);
  // *table is not touched on this path, unlike the later failures, which set it to null; the
  // header promises hosts this difference.
  if (query == nullptr) {
    if (messages.noSuchTable != nullptr) logLine("%s", messages.noSuchTable);
    return VELQUIN_DB_FAILURE;
  }
  TableOwner result;
  SqliteText error;
  if (runReadQuery(db, query, path, result, error) != SQLITE_OK) {
    if (messages.readError != nullptr) {
      // `error` is null here only if its copy could not be allocated; the connection's own message
      // then stands in.
      logLine(messages.readError, error ? error.get() : sqlite3_errmsg(db.mainConnection));
    }
    *table = nullptr;
    return VELQUIN_DB_FAILURE;
  }
  // No match is not a failure: it returns before the success message, so an audio read that finds
  // nothing logs nothing.
  if (result.rows() == 0) {
    *table = nullptr;
    return VELQUIN_NO_ROW;
  }
  // The counts are read while `result` still holds the table; release() comes last because it
  // gives the table up to the host.
  if (messages.success != nullptr) logLine("%s", messages.success);
  *rows = result.rows();
  *columns = result.columns();
  *table = result.release();
  return VELQUIN_OK;
}

}  // namespace

// `query` must not be null, so callers check readQueryOf's answer or know the pair exists. The
// statement is bound and its rows collected inside one callback, whose code becomes the answer.
int runReadQuery(MetadataDb &db, const char *query, const char *path, TableOwner &rows, SqliteText &error) {
  sqlite3 *connection = db.mainConnection;
  int rc = db.readStatements.run(connection, query, [&](sqlite3_stmt *statement) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so `path` must stay valid
    // while the statement runs. Ids for selectors such as 50 are bound as text as well.
    sqlite3_bind_text(statement, 1, path, -1, SQLITE_STATIC);
    return rows.collect(statement);
  });
  // Taken at once: the connection's message is the next call's to replace.
  if (rc != SQLITE_OK) error = SqliteText(sqlite3_mprintf("%s", sqlite3_errmsg(connection)));
  return rc;
}

// Scans the table for the pair. An update passes its own selector minus one: video update 12
// fetches with 11, the VideoExtraInfo row. The text is a literal and needs no freeing.
const char *readQueryOf(MediaFamily family, ReadSelector selector) {
  for (const ReadQuery &row : kReadQueries) {
    if (row.family == family && row.selector == selector) return row.query;
  }
  return nullptr;
}

// Callers use the answer as a format string, so a family that may be Text needs a null check
// first.
const char *readErrorMessageOf(MediaFamily family) { return messagesOf(family).readError; }

ResultCode readVideoMetadata(MetadataDb &db, ReadSelector selector, const char *path, ResultTable *table, int32_t *rows,
                             int32_t *columns) {
  return readFamily(db, MediaFamily::Video, selector, path, table, rows, columns);
}

ResultCode readAudioMetadata(MetadataDb &db, ReadSelector selector, const char *path, ResultTable *table, int32_t *rows,
                             int32_t *columns) {
  return readFamily(db, MediaFamily::Audio, selector, path, table, rows, columns);
}

ResultCode readImageMetadata(MetadataDb &db, ReadSelector selector, const char *path, ResultTable *table, int32_t *rows,
                             int32_t *columns) {
  return readFamily(db, MediaFamily::Image, selector, path, table, rows, columns);
}

// Selector 1 is the one text query; any other answers VELQUIN_DB_FAILURE without a log line.
ResultCode readTextMetadata(MetadataDb &db, ReadSelector selector, const char *path, ResultTable *table, int32_t *rows,
                            int32_t *columns) {
  return readFamily(db, MediaFamily::Text, selector, path, table, rows, columns);
}

}  // namespace velquin
