// Albums: found by title and album artist on the import's connection (so
// albums written earlier in the same open transaction count), or created
// with their AlbumExtraInfo row.
#ifndef VELQUIN_AUDIO_EXTRACTOR_ALBUM_ROWS_H
#define VELQUIN_AUDIO_EXTRACTOR_ALBUM_ROWS_H

#include <sqlite3.h>

#include <optional>
#include <string>

#include "audio_extractor/audio_metadata.h"
#include "audio_extractor/statement_cache.h"

namespace velquin::audio {

struct AlbumRef {
  std::string id;
  bool hasArtwork = false;
};

// The artist an album is keyed by: the album artist, else the performer.
std::optional<std::string> albumArtistOf(const AudioMetadata &metadata);

// The album of `metadata.album` (which must be set) and its album artist,
// compared exactly; created when no row matches. False when SQLite failed.
bool findOrCreateAlbum(StatementCache &statements, const AudioMetadata &metadata, AlbumRef &album);

// Names the artwork file in Albums.artwork.
bool setAlbumArtwork(StatementCache &statements, const std::string &albumId, const std::string &path);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_ALBUM_ROWS_H
