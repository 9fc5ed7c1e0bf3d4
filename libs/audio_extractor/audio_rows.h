// The rows of one audio file. Each answers false when SQLite refused the
// row; the caller's savepoint then takes back what was written.
#ifndef VELQUIN_AUDIO_EXTRACTOR_AUDIO_ROWS_H
#define VELQUIN_AUDIO_EXTRACTOR_AUDIO_ROWS_H

#include <sqlite3.h>

#include <string>

#include "audio_extractor/audio_metadata.h"
#include "audio_extractor/statement_cache.h"
#include "sibling_support/file_record.h"

namespace velquin::audio {

// Audios first: the AudioExtraInfo insert check needs it.
bool insertAudioRow(StatementCache &statements, const std::string &id, const AudioMetadata &metadata);
bool insertAudioExtraInfoRow(StatementCache &statements, const std::string &id, const sibling::FileRecord &file,
                             const char *mediaType);
// One Audio_Genres row per genre.
bool insertGenreRows(StatementCache &statements, const std::string &id, const AudioMetadata &metadata);
bool insertRatingRows(StatementCache &statements, const std::string &id, const AudioMetadata &metadata);
bool insertAudioAlbumRow(StatementCache &statements, const std::string &albumId, const std::string &audioId,
                         std::optional<int64_t> trackNo);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_AUDIO_ROWS_H
