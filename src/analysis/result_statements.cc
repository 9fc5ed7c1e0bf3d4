// The result writer's statements: one analysis result written on the main
// connection, each statement prepared, stepped and finalized on its own.
#include <optional>
#include <string>

#include "analysis/face_results.h"
#include "analysis/result_writer.h"
#include "common/log.h"
#include "common/sqlite_owners.h"
#include "store/sqlite_failures.h"

namespace velquin {
namespace {

constexpr const char kStoreMood[] = "UPDATE Audios SET mood=?1where id=?2;";
constexpr const char kStoreImage[] = "UPDATE Images SET color=?1, composition=?2 where id=?3;";
constexpr const char kStoreThumbnail[] =
    "INSERT INTO Thumbnails(content_id , width, height, resolution, fileSize, filePath) values "
    "(?1,?2,?3,?4,?5,?6)";

// Steps a write once and finalizes it: true when it ran to completion. The
// step's failure is remembered for VELQUIN_CMD_LAST_SQLITE_ERROR (finalize then repeats it).
bool stepOnce(sqlite3 *connection, Statement &statement) {
  int stepped = noteSqliteResult(connection, sqlite3_step(statement.get()));
  int finalized = noteSqliteResult(connection, statement.finalize());
  return stepped == SQLITE_DONE && finalized == SQLITE_OK;
}

void bindOptionalInt(sqlite3_stmt *statement, int index, int32_t value) {
  if (value != -1) sqlite3_bind_int(statement, index, value);
}

void bindOptionalText(sqlite3_stmt *statement, int index, const std::optional<std::string> &value) {
  if (value) sqlite3_bind_text(statement, index, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
}

}  // namespace

ResultCode writeMoodResult(MetadataDb &db, const char *id, const MoodResult *record) {
  if (record == nullptr) return VELQUIN_MISSING_ARGUMENT;
  if (id == nullptr) return VELQUIN_NOT_STORED;
  Statement statement;
  // A statement that cannot be prepared has changed nothing, so nothing of
  // the writer's needs undoing; a ROLLBACK here would also discard whatever
  // an import or the host's transaction has written in the same transaction.
  if (noteSqliteResult(db.mainConnection, sqlite3_prepare(db.mainConnection, kStoreMood, sizeof(kStoreMood) - 1,
                                                          statement.out(), nullptr)) != SQLITE_OK)
    return VELQUIN_DB_FAILURE;
  sqlite3_bind_text(statement.get(), 2, id, -1, SQLITE_STATIC);
  bindOptionalInt(statement.get(), 1, record->mood);
  return stepOnce(db.mainConnection, statement) ? VELQUIN_OK : VELQUIN_DB_FAILURE;
}

namespace {

bool insertThumbnail(sqlite3 *db, const char *id, const ThumbnailInfo &info) {
  Statement statement;
  if (sqlite3_prepare(db, kStoreThumbnail, sizeof(kStoreThumbnail) - 1, statement.out(), nullptr) != SQLITE_OK) {
    logLine("@#@# (IMAGE THUMBNAIL) sqlite3_prepare(): Error: %s\n", sqlite3_errmsg(db));
    return false;
  }
  sqlite3_bind_text(statement.get(), 1, id, -1, SQLITE_STATIC);
  bindOptionalInt(statement.get(), 2, info.width);
  bindOptionalInt(statement.get(), 3, info.height);
  bindOptionalText(statement.get(), 4, info.resolution);
  bindOptionalText(statement.get(), 5, info.fileSize);
  bindOptionalText(statement.get(), 6, info.filePath);
  return stepOnce(db, statement);
}

}  // namespace

// Nothing is rolled back here: the main connection is shared, and a
// ROLLBACK (or a rollback to a savepoint) would also undo an import's rows
// or the host's transaction written in between. Each statement is atomic by
// itself; a thumbnail description that was inserted is taken off the record,
// so that a re-queued record inserts only what is still missing.
ResultCode writeImageResult(MetadataDb &db, const char *id, ImageResult *record) {
  if (record == nullptr) return VELQUIN_MISSING_ARGUMENT;
  if (id == nullptr) return VELQUIN_NOT_STORED;
  sqlite3 *connection = db.mainConnection;
  bool failed = false;
  {
    Statement statement;
    if (sqlite3_prepare(connection, kStoreImage, sizeof(kStoreImage) - 1, statement.out(), nullptr) != SQLITE_OK) {
      logLine("@#@# (IMAGE UPDATE) sqlite3_prepare(): Error: %s\n", sqlite3_errmsg(connection));
      failed = true;
    } else {
      bindOptionalInt(statement.get(), 1, record->color);
      bindOptionalInt(statement.get(), 2, record->composition);
      sqlite3_bind_text(statement.get(), 3, id, -1, SQLITE_STATIC);
      failed = !stepOnce(connection, statement);
    }
  }
  if (record->thumbnails) {
    for (std::unique_ptr<ThumbnailInfo> *info : {&record->thumbnails->first, &record->thumbnails->second}) {
      if (!*info) continue;
      if (insertThumbnail(connection, id, **info)) {
        info->reset();
      } else {
        failed = true;
      }
    }
  }
  // Faces of deferred detection; rows already there are not written again
  // when a re-queued record comes back.
  if (record->faces && !writeFaceResults(connection, id, *record->faces)) failed = true;
  return failed ? VELQUIN_DB_FAILURE : VELQUIN_OK;
}

}  // namespace velquin
