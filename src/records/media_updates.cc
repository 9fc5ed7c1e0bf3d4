#include "records/media_updates.h"

#include "common/log.h"
#include "common/sqlite_owners.h"
#include "records/media_reads.h"
#include "records/update_bindings.h"
#include "store/foreground_write.h"
#include "store/sqlite_failures.h"
#include "store/write_transaction.h"

namespace velquin {
namespace {

struct UpdateStatement {
  MediaFamily family;
  UpdateSelector selector;
  const char *sql;
  const RecordBindings &(*bindings)();
  // Selector 41 answers SQLite's step result instead of 0.
  bool answersStepResult;
  // The Images update logs its step result.
  bool logsStepResult;
};

// The fetch of each update is the read of the selector one below.
constexpr UpdateStatement kUpdateStatements[] = {
    {MediaFamily::Video, 2,
     "UPDATE Videos SET title=?1, description=?2, bookmark=?3, preference=?4, genre=?5, creator=?6 WHERE id=?7;",
     &videoUpdateBindings, false, false},
    {MediaFamily::Video, 12,
     "UPDATE VideoExtraInfo SET casting=?1, director=?2 , tag=?3 , captions=?4 , writeStatus=?5 , "
     "lastPlaybackTime=?6 , lastPlaybackTimeDaylightSaving=?7 , playbackCount=?8 , gpsCountry=?9 , "
     "gpsState=?10 , gpsCity=?11 , modificationDate=?12 WHERE video_id=?13;",
     &videoExtraUpdateBindings, false, false},
    {MediaFamily::Audio, 2,
     "UPDATE Audios SET title=?1, description=?2, performer=?3, composer=?4, writer=?5, fileOwner=?6, "
     "originalYear=?7, language=?8, mood=?9, preference=?10, bookmark=?11, lyrics=?12 WHERE id=?13;",
     &audioUpdateBindings, false, false},
    {MediaFamily::Audio, 12,
     "UPDATE AudioExtraInfo SET tag=?1, writeStatus=?2, lastPlaybackTime=?3, lastPlaybackTimeDaylightSaving=?4, "
     "playbackCount=?5, modificationDate=?6 WHERE audio_id=?7;",
     &audioExtraUpdateBindings, false, false},
    {MediaFamily::Audio, 21, "UPDATE Audio_Genres SET genres=?1 WHERE genreSystem=?2 and audio_id=?3;",
     &genreRatingUpdateBindings, false, false},
    {MediaFamily::Audio, 31, "UPDATE Audio_Ratings SET ratingValue=?1 WHERE ratingSystem=?2 and audio_id=?3;",
     &genreRatingUpdateBindings, false, false},
    {MediaFamily::Audio, 41, "UPDATE Audio_Album SET trackNo=?1 WHERE album_id=?2 and audio_id=?3;",
     &albumTrackUpdateBindings, true, false},
    {MediaFamily::Audio, 51, "UPDATE Albums SET title=?1, artwork=?2, rating=?3, artistName=?4 WHERE id=?5",
     &albumUpdateBindings, false, false},
    {MediaFamily::Audio, 61, "UPDATE AlbumExtraInfo SET tag=?1 WHERE album_id=?2;", &albumExtraUpdateBindings,
     false, false},
    {MediaFamily::Audio, 71, "UPDATE Audio_Genres SET genres=?1 WHERE genreSystem=?2 and audio_id=?3;",
     &genreRatingUpdateBindings, false, false},
    {MediaFamily::Image, 2,
     "UPDATE Images SET title=?1, description=?2, artist=?3, gpsLatitude=?4, gpsLongitude=?5, gpsCountry=?6, "
     "gpsState=?7, gpsCity=?8, gpsGeodeticSystem=?9, color=?10, composition=?11, preference=?12 WHERE id=?13;",
     &imageUpdateBindings, false, true},
    {MediaFamily::Image, 12,
     "UPDATE ImageExtraInfo SET tag=?1, writeStatus=?2, lastPlaybackTime=?3, lastPlaybackTimeDaylightSaving=?4, "
     "playbackCount=?5, userAnnotations=?6, modificationDate=?7 WHERE image_id=?8;",
     &imageExtraUpdateBindings, false, false},
    {MediaFamily::Image, 21,
     "UPDATE Faces SET left=?1, top=?2, width=?3, height=?4, angle=?5, smileScore=?6, blinkScore=?7, "
     "isMainFace=?8 WHERE image_id=?9;",
     &faceUpdateBindings, false, false},
};

const UpdateStatement *updateStatementOf(MediaFamily family, UpdateSelector selector) {
  for (const UpdateStatement &row : kUpdateStatements) {
    if (row.family == family && row.selector == selector) return &row;
  }
  return nullptr;
}

// Everything between "BEGIN;" and "COMMIT;". `openedTransaction` says whether
// the "BEGIN;" was this update's own, and so whether it may roll back.
ResultCode applyUpdate(MetadataDb &db, MediaFamily family, UpdateSelector selector, const char *path,
                       const void *record, sqlite3 *connection, bool openedTransaction) {
  const UpdateStatement *statement = updateStatementOf(family, selector);
  if (statement == nullptr) return VELQUIN_NO_TARGET;

  TableOwner fetched;
  SqliteText error;
  if (runReadQuery(db, readQueryOf(family, selector - 1), path, fetched, error) != SQLITE_OK) {
    logLine(readErrorMessageOf(family), error ? error.get() : sqlite3_errmsg(connection));
    return VELQUIN_DB_FAILURE;
  }
  if (fetched.rows() == 0) return VELQUIN_NOT_STORED;

  Statement update;
  if (noteSqliteResult(connection, sqlite3_prepare_v2(connection, statement->sql, -1, update.out(), nullptr)) !=
      SQLITE_OK) {
    // A transaction that was open before this update holds others' work,
    // which is not the update's to discard.
    if (openedTransaction) (void)rollbackIfOpen(db);  // a failure is printed; 15 either way
    return VELQUIN_DB_FAILURE;
  }
  BindingSource source{record, path, fetched, connection, readQueryOf(family, selector - 1)};
  if (!bindRecord(update.get(), statement->bindings(), source)) return VELQUIN_DB_FAILURE;

  int stepResult = noteSqliteResult(connection, sqlite3_step(update.get()));
  int finalized = update.finalize();
  if (statement->logsStepResult) logLine("@#@# (VIDEO EXTRA) SQLite3_step result : %d \n", stepResult);
  // Selector 41 hands on the step's own code, which is 101 only when the
  // row was written; every other selector must not answer 0 for a write
  // that failed (a lock held by another process, a read-only database).
  if (statement->answersStepResult) return stepResult;
  return stepResult == SQLITE_DONE && finalized == SQLITE_OK ? VELQUIN_OK : VELQUIN_DB_FAILURE;
}

ResultCode runUpdate(MetadataDb &db, WriterGate &writer, MediaFamily family, UpdateSelector selector, const char *path,
                     const void *record) {
  // A transaction already open (an import's, a writer batch, the host's) is
  // joined and committed with the update. Otherwise the update takes the
  // write lock as it begins, so that another process's write lock is waited
  // for here rather than failing the write.
  return runForegroundWrite(db, writer, [&](bool openedTransaction) {
    return applyUpdate(db, family, selector, path, record, db.mainConnection, openedTransaction);
  });
}

}  // namespace

ResultCode updateVideoMetadata(MetadataDb &db, WriterGate &writer, UpdateSelector selector, const char *path,
                               const void *record) {
  return runUpdate(db, writer, MediaFamily::Video, selector, path, record);
}

ResultCode updateAudioMetadata(MetadataDb &db, WriterGate &writer, UpdateSelector selector, const char *path,
                               const void *record) {
  return runUpdate(db, writer, MediaFamily::Audio, selector, path, record);
}

ResultCode updateImageMetadata(MetadataDb &db, WriterGate &writer, UpdateSelector selector, const char *path,
                               const void *record) {
  return runUpdate(db, writer, MediaFamily::Image, selector, path, record);
}

}  // namespace velquin
