// Albums: found by title and album artist, or by title and directory for a
// track without an album artist, on the import's connection (so albums
// written earlier in the same open transaction count), or created with
// their AlbumExtraInfo row.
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

// The first row of a lookup whose columns 0 and 1 are an album's id and
// artwork: 1 found (into `album`), 0 not found, -1 SQLite failed.
int foundAlbum(StatementUse &select, int rc, AlbumRef &album);

// The artist an album is keyed by: the album artist, else the performer.
std::optional<std::string> albumArtistOf(const AudioMetadata &metadata);

// The album of the track at `trackPath`, created when none matches; false
// when SQLite failed. `metadata.album` must be set. Titles and artists are
// compared exactly. A track without an album-artist tag belongs to the album
// of the same title that holds a track of its own directory (not of a
// subdirectory), whatever the performers: that is how a compilation lies on
// disk, and keying it by performer would split it into one album per
// performer. Otherwise, and for a track with an album-artist tag, the album
// is the one of that title and album artist (the performer when there is no
// album artist), so two albums of one title by two album artists stay two.
// That is level 1 of the contract; at level 2 the album is the folder's
// (folder_albums.h).
bool findOrCreateAlbum(StatementCache &statements, const AudioMetadata &metadata, const char *trackPath,
                       AlbumRef &album);

// A new album of the track's title, date, copyright, artist and genres,
// with its AlbumExtraInfo row holding `tag`; false when SQLite failed.
bool createAlbum(StatementCache &statements, const AudioMetadata &metadata, const std::optional<std::string> &tag,
                 AlbumRef &album);

// Names the artwork file in Albums.artwork.
bool setAlbumArtwork(StatementCache &statements, const std::string &albumId, const std::string &path);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_ALBUM_ROWS_H
