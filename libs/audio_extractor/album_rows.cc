#include "audio_extractor/album_rows.h"

#include "common/sqlite_owners.h"
#include "sibling_support/media_id.h"
#include "sibling_support/statement_binder.h"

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

void bindOptional(sqlite3_stmt *statement, int index, const std::optional<std::string> &value) {
  if (value) {
    sqlite3_bind_text(statement, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement, index);
  }
}

// 1 found, 0 not found, -1 SQLite failed.
int findAlbum(sqlite3 *db, const std::string &title, const std::optional<std::string> &artist, AlbumRef &album) {
  Statement select;
  // "IS" so that an album without an artist matches only such albums.
  if (sqlite3_prepare_v2(db, "SELECT id, artwork IS NOT NULL FROM Albums WHERE title = ?1 AND artistName IS ?2 LIMIT 1;",
                         -1, select.out(), nullptr) != SQLITE_OK)
    return -1;
  sqlite3_bind_text(select.get(), 1, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
  bindOptional(select.get(), 2, artist);
  int rc = sqlite3_step(select.get());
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

bool findOrCreateAlbum(sqlite3 *db, const AudioMetadata &m, AlbumRef &album) {
  std::optional<std::string> artist = albumArtistOf(m);
  int found = findAlbum(db, *m.album, artist, album);
  if (found != 0) return found == 1;

  album.id = sibling::newMediaId();
  album.hasArtwork = false;
  sibling::StatementBinder insert(
      db, "INSERT INTO Albums (id, title, date, copyright, artistName, genres) VALUES (?1, ?2, ?3, ?4, ?5, ?6);");
  if (!insert.text(1, album.id).text(2, m.album).text(3, m.date).text(4, m.copyright).text(5, artist)
           .text(6, joinedGenres(m)).run())
    return false;
  // The extra-information row exists from the start so that the host's
  // album-extra updates find a row to change.
  sibling::StatementBinder extra(db, "INSERT INTO AlbumExtraInfo (album_id) VALUES (?1);");
  return extra.text(1, album.id).run();
}

bool setAlbumArtwork(sqlite3 *db, const std::string &albumId, const std::string &path) {
  sibling::StatementBinder update(db, "UPDATE Albums SET artwork = ?1 WHERE id = ?2;");
  return update.text(1, path).text(2, albumId).run();
}

}  // namespace velquin::audio
