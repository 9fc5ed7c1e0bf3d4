/*
 * Finds or creates the album row a track belongs to, through cached SQLite statements. When albums
 * go by folder, the whole decision is handed on; otherwise a track without an album artist is
 * looked up by title and directory first, then by title and artist, and a new row is inserted only
 * when both come back empty. Both lookups report through one three-way result, 1, 0 or -1, so that
 * a database failure is never mistaken for a missing album.
 */
#include "audio_extractor/album_rows.h"

#include "audio_extractor/folder_albums.h"
#include "sibling_support/media_id.h"

namespace velquin::audio {
namespace {

// Genres become one string: "Rock" and "Jazz" give "Rock; Jazz". An empty list gives nullopt
// rather than an empty string.
std::optional<std::string> joinedGenres(const AudioMetadata &m) {
  if (m.genres.empty()) return std::nullopt;
  std::string text;
  for (const std::string &genre : m.genres) {
    if (!text.empty()) text += "; ";
    text += genre;
  }
  return text;
}

constexpr char kFindAlbum[] =
    "SELECT id, artwork IS NOT NULL FROM Albums WHERE title = ?1 AND artistName IS ?2 LIMIT 1;";
// The album of this title that holds a track lying directly in the
// directory: a path between "<dir>/" and "<dir>0" ('/' + 1) is under the
// directory, and one without a further separator lies in it.
constexpr char kFindAlbumInDirectory[] =
    "SELECT a.id, a.artwork IS NOT NULL FROM Albums a JOIN Audio_Album aa ON aa.album_id = a.id "
    "JOIN AudioExtraInfo e ON e.audio_id = aa.audio_id "
    "WHERE a.title = ?1 AND e.filePath >= ?2 AND e.filePath < ?3 "
    "AND instr(substr(e.filePath, length(?2) + 1), '/') = 0 "
    "AND instr(substr(e.filePath, length(?2) + 1), char(92)) = 0 LIMIT 1;";
constexpr char kInsertAlbum[] =
    "INSERT INTO Albums (id, title, date, copyright, artistName, genres) VALUES (?1, ?2, ?3, ?4, ?5, ?6);";
constexpr char kInsertAlbumExtraInfo[] = "INSERT INTO AlbumExtraInfo (album_id, tag) VALUES (?1, ?2);";
constexpr char kSetArtwork[] = "UPDATE Albums SET artwork = ?1 WHERE id = ?2;";

int findAlbum(StatementCache &statements, const std::string &title, const std::optional<std::string> &artist,
              AlbumRef &album) {
  // "IS" so that an album without an artist matches only such albums.
  StatementUse select(statements, kFindAlbum);
  return foundAlbum(select, select.text(1, title).text(2, artist).step(), album);
}

int findAlbumInDirectory(StatementCache &statements, const std::string &title, const char *trackPath,
                         AlbumRef &album) {
  std::string path(trackPath);
#if defined(_WIN32)
  std::size_t separator = path.find_last_of("/\\");
#else
  std::size_t separator = path.find_last_of('/');
#endif
  // A bare file name has no directory to search, so it counts as not found and the caller goes on
  // to the artist lookup.
  if (separator == std::string::npos) return 0;
  std::string lowest = path.substr(0, separator + 1);
  std::string above = lowest;
  // Raising the last character gives the exclusive upper bound: "/m/a/" becomes "/m/a0". With a
  // backslash as the last separator the bound ends in ']' instead.
  above.back() = static_cast<char>(above.back() + 1);
  StatementUse select(statements, kFindAlbumInDirectory);
  return foundAlbum(select, select.text(1, title).text(2, lowest).text(3, above).step(), album);
}

}  // namespace

int foundAlbum(StatementUse &select, int rc, AlbumRef &album) {
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) return -1;
  const unsigned char *id = sqlite3_column_text(select.get(), 0);
  if (id == nullptr) return -1;
  // The text is copied because SQLite's pointer is valid only until the statement is stepped or
  // reset.
  album.id = reinterpret_cast<const char *>(id);
  album.hasArtwork = sqlite3_column_int(select.get(), 1) != 0;
  return 1;
}

std::optional<std::string> albumArtistOf(const AudioMetadata &m) { return m.albumArtist ? m.albumArtist : m.performer; }

bool findOrCreateAlbum(StatementCache &statements, const AudioMetadata &m, const char *trackPath, AlbumRef &album) {
  if (albumsByFolder()) return findOrCreateFolderAlbum(statements, m, trackPath, album);
  std::optional<std::string> artist = albumArtistOf(m);
  int found = 0;
  if (!m.albumArtist && trackPath != nullptr) found = findAlbumInDirectory(statements, *m.album, trackPath, album);
  // Runs only on 0; a -1 from the directory lookup skips it and ends as false below, without an
  // insert.
  if (found == 0) found = findAlbum(statements, *m.album, artist, album);
  if (found != 0) return found == 1;
  return createAlbum(statements, m, std::nullopt, album);
}

bool createAlbum(StatementCache &statements, const AudioMetadata &m, const std::optional<std::string> &tag,
                 AlbumRef &album) {
  // The id is set before the inserts, so after a false return `album` may name a row that does not
  // exist.
  album.id = sibling::newMediaId();
  album.hasArtwork = false;
  StatementUse insert(statements, kInsertAlbum);
  if (!insert.text(1, album.id)
           .text(2, m.album)
           .text(3, m.date)
           .text(4, m.copyright)
           .text(5, albumArtistOf(m))
           .text(6, joinedGenres(m))
           .run())
    return false;
  // The extra-information row exists from the start so that the host's
  // album-extra updates find a row to change.
  StatementUse extra(statements, kInsertAlbumExtraInfo);
  return extra.text(1, album.id).text(2, tag).run();
}

// Changes only the row; an AlbumRef already held by the caller keeps its old hasArtwork.
bool setAlbumArtwork(StatementCache &statements, const std::string &albumId, const std::string &path) {
  StatementUse update(statements, kSetArtwork);
  return update.text(1, path).text(2, albumId).run();
}

}  // namespace velquin::audio
