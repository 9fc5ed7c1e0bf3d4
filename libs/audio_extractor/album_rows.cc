#include "audio_extractor/album_rows.h"

#include "sibling_support/media_id.h"

namespace velquin::audio {
namespace {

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
constexpr char kInsertAlbum[] =
    "INSERT INTO Albums (id, title, date, copyright, artistName, genres) VALUES (?1, ?2, ?3, ?4, ?5, ?6);";
constexpr char kInsertAlbumExtraInfo[] = "INSERT INTO AlbumExtraInfo (album_id) VALUES (?1);";
constexpr char kSetArtwork[] = "UPDATE Albums SET artwork = ?1 WHERE id = ?2;";

// 1 found, 0 not found, -1 SQLite failed.
int findAlbum(StatementCache &statements, const std::string &title, const std::optional<std::string> &artist,
              AlbumRef &album) {
  // "IS" so that an album without an artist matches only such albums.
  StatementUse select(statements, kFindAlbum);
  int rc = select.text(1, title).text(2, artist).step();
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) return -1;
  const unsigned char *id = sqlite3_column_text(select.get(), 0);
  if (id == nullptr) return -1;
  album.id = reinterpret_cast<const char *>(id);
  album.hasArtwork = sqlite3_column_int(select.get(), 1) != 0;
  return 1;
}

}  // namespace

std::optional<std::string> albumArtistOf(const AudioMetadata &m) { return m.albumArtist ? m.albumArtist : m.performer; }

bool findOrCreateAlbum(StatementCache &statements, const AudioMetadata &m, AlbumRef &album) {
  std::optional<std::string> artist = albumArtistOf(m);
  int found = findAlbum(statements, *m.album, artist, album);
  if (found != 0) return found == 1;

  album.id = sibling::newMediaId();
  album.hasArtwork = false;
  StatementUse insert(statements, kInsertAlbum);
  if (!insert.text(1, album.id).text(2, m.album).text(3, m.date).text(4, m.copyright).text(5, artist)
           .text(6, joinedGenres(m)).run())
    return false;
  // The extra-information row exists from the start so that the host's
  // album-extra updates find a row to change.
  StatementUse extra(statements, kInsertAlbumExtraInfo);
  return extra.text(1, album.id).run();
}

bool setAlbumArtwork(StatementCache &statements, const std::string &albumId, const std::string &path) {
  StatementUse update(statements, kSetArtwork);
  return update.text(1, path).text(2, albumId).run();
}

}  // namespace velquin::audio
