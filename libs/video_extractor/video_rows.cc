/*
 * Writes the rows of one imported video. Each function prepares one INSERT on the caller's
 * connection, binds its values in a chain and answers what run() reports. The caller's id ties the
 * rows together: it is Videos.id and the video_id of the other three tables, so insertVideoRow has
 * to come before the chapters. No transaction is begun or committed here; whether the rows stand
 * or fall together is up to the caller.
 */
#include "video_extractor/video_rows.h"

#include "sibling_support/statement_binder.h"

namespace velquin::video {

bool insertVideoRow(sqlite3 *db, const std::string &id, const VideoFacts &facts) {
  sibling::StatementBinder insert(
      db,
      "INSERT INTO Videos (id, title, date, description, playLength, width, height, vcodec, acodec, bitrate, "
      "genre, copyright, nrAudioChannels, creator) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
      "?13, ?14);");
  // The bind numbers follow the column list, so a column added in the middle shifts each later
  // number in both places.
  return insert.text(1, id)
      .text(2, facts.title)
      .text(3, facts.date)
      .text(4, facts.description)
      .integer(5, facts.playLengthMs)
      .integer(6, facts.width)
      .integer(7, facts.height)
      .text(8, facts.vcodec)
      .text(9, facts.acodec)
      .integer(10, facts.bitrate)
      .text(11, facts.genre)
      .text(12, facts.copyright)
      .text(13, facts.nrAudioChannels)
      .text(14, facts.creator)
      .run();
}

bool insertVideoExtraInfoRow(sqlite3 *db, const std::string &id, const VideoFacts &facts,
                             const sibling::FileRecord &file) {
  sibling::StatementBinder insert(
      db,
      "INSERT INTO VideoExtraInfo (video_id, casting, director, fileName, filePath, fileSize, fileMediaType, "
      "captions, gpsCountry, gpsState, gpsCity, modificationDate) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
      "?10, ?11, ?12);");
  // Two sources feed this row: name, path, size and date (4, 5, 6, 12) come from the file record,
  // the rest from the facts, the media type included.
  return insert.text(1, id)
      .text(2, facts.casting)
      .text(3, facts.director)
      .text(4, file.fileName)
      .text(5, file.filePath)
      .text(6, file.fileSize)
      .text(7, facts.mediaType)
      .text(8, facts.captions)
      .text(9, facts.gpsCountry)
      .text(10, facts.gpsState)
      .text(11, facts.gpsCity)
      .text(12, file.modificationDate)
      .run();
}

bool insertChapterRow(sqlite3 *db, const std::string &id, const ChapterSpan &chapter,
                      const std::optional<std::string> &keyFrameUri) {
  sibling::StatementBinder insert(db,
                                  "INSERT INTO Chapters (video_id, name, keyFrameUri, mediaPositionType, "
                                  "startPoint, duration) VALUES (?1, ?2, ?3, ?4, ?5, ?6);");
  // A chapter from 1:30 lasting 45 s is stored as startPoint 90000 and duration 45000.
  return insert.text(1, id)
      .text(2, chapter.name)
      .text(3, keyFrameUri)
      .integer(4, kMillisecondPositions)
      .integer(5, chapter.startMs)
      .integer(6, chapter.durationMs)
      .run();
}

bool insertSummaryRow(sqlite3 *db, const std::string &id, const ChapterSpan &summary) {
  sibling::StatementBinder insert(db,
                                  "INSERT INTO Summaries (video_id, name, keyFrameUri, mediaDurationType, "
                                  "startPoint, duration) VALUES (?1, ?2, NULL, ?3, ?4, ?5);");
  // The literal NULL takes no placeholder, so the position type is ?3 here but ?4 for a chapter.
  return insert.text(1, id)
      .text(2, summary.name)
      .integer(3, kMillisecondPositions)
      .integer(4, summary.startMs)
      .integer(5, summary.durationMs)
      .run();
}

}  // namespace velquin::video
