/*
 * Turns one track's record into database rows through prepared statements borrowed from the
 * connection's cache. The caller inserts the audio row first and passes the same id to the other
 * functions, which tie their rows to it. Each function binds its values by position and reports
 * the outcome of the run as a bool, so a false has to stop the caller's chain.
 */
#include "audio_extractor/audio_rows.h"

#include "audio_extractor/statement_cache.h"

namespace velquin::audio {
namespace {

// The placeholder numbers are the contract with insertAudioRow: a column added or moved here needs
// its bind index changed there too.
constexpr char kInsertAudio[] =
    "INSERT INTO Audios (id, title, date, description, isrc, playLength, performer, composer, writer, bpm, "
    "originalYear, language, mood, preference, nrAudioChannels, lyrics, bitrate) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17);";
constexpr char kInsertExtraInfo[] =
    "INSERT INTO AudioExtraInfo (audio_id, fileName, filePath, fileSize, fileMediaType, modificationDate) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6);";
// The audio id comes last here and in the ratings insert, as ?3, not first as in the two inserts
// above.
constexpr char kInsertGenre[] = "INSERT INTO Audio_Genres (genreSystem, genres, audio_id) VALUES (?1, ?2, ?3);";
constexpr char kInsertRating[] = "INSERT INTO Audio_Ratings (ratingSystem, ratingValue, audio_id) VALUES (?1, ?2, ?3);";
constexpr char kInsertAudioAlbum[] = "INSERT INTO Audio_Album (album_id, audio_id, trackNo) VALUES (?1, ?2, ?3);";

// Keeps an absent number absent, so the column becomes NULL, while a real zero is stored as "0";
// 215000 ms becomes "215000".
std::optional<std::string> textOf(std::optional<int64_t> value) {
  if (!value) return std::nullopt;
  return std::to_string(*value);
}

}  // namespace

bool insertAudioRow(StatementCache &statements, const std::string &id, const AudioMetadata &m) {
  StatementUse insert(statements, kInsertAudio);
  return insert.text(1, id)
      .text(2, m.title)
      .text(3, m.date)
      .text(4, m.description)
      .text(5, m.isrc)
      .text(6, textOf(m.playLengthMs))
      .text(7, m.performer)
      .text(8, m.composer)
      .text(9, m.writer)
      .text(10, m.bpm)
      .text(11, m.originalYear)
      .text(12, m.language)
      .integer(13, m.mood)
      .integer(14, m.preference)
      .text(15, textOf(m.channels))
      .text(16, m.lyrics)
      .integer(17, m.bitrate)
      .run();
}

bool insertAudioExtraInfoRow(StatementCache &statements, const std::string &id, const sibling::FileRecord &file,
                             const char *mediaType) {
  StatementUse insert(statements, kInsertExtraInfo);
  return insert.text(1, id)
      .text(2, file.fileName)
      .text(3, file.filePath)
      .text(4, file.fileSize)
      .text(5, mediaType)
      .text(6, file.modificationDate)
      .run();
}

bool insertGenreRows(StatementCache &statements, const std::string &id, const AudioMetadata &m) {
  // A track without genres counts as success and never asks for the statement.
  if (m.genres.empty()) return true;
  StatementUse insert(statements, kInsertGenre);
  for (const std::string &genre : m.genres) {
    // One statement serves every genre, with all three values bound again for each row. The first
    // failure ends the loop with earlier rows already inserted.
    if (!insert.text(1, m.genreSystem).text(2, genre).text(3, id).run()) return false;
  }
  return true;
}

bool insertRatingRows(StatementCache &statements, const std::string &id, const AudioMetadata &m) {
  if (m.ratings.empty()) return true;
  StatementUse insert(statements, kInsertRating);
  for (const Rating &rating : m.ratings) {
    // Only the tag's own text is stored; the percent reaches the database solely through the
    // preference in the Audios row.
    if (!insert.text(1, rating.system).text(2, rating.value).text(3, id).run()) return false;
  }
  return true;
}

bool insertAudioAlbumRow(StatementCache &statements, const std::string &albumId, const std::string &audioId,
                         std::optional<int64_t> trackNo) {
  StatementUse insert(statements, kInsertAudioAlbum);
  return insert.text(1, albumId).text(2, audioId).integer(3, trackNo).run();
}

}  // namespace velquin::audio
