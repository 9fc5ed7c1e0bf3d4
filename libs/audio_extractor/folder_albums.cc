#include "audio_extractor/folder_albums.h"

#include <atomic>
#include <cctype>

namespace velquin::audio {
namespace {

std::atomic<int32_t> hostContractLevel{1};

// AlbumExtraInfo.tag of an album made from tracks with a MusicBrainz album
// id: how the album is found again by that id.
constexpr char kMusicBrainzTagPrefix[] = "musicbrainz-album:";

constexpr char kFindByMusicBrainzId[] =
    "SELECT a.id, a.artwork IS NOT NULL FROM Albums a JOIN AlbumExtraInfo x ON x.album_id = a.id "
    "WHERE x.tag = ?1 LIMIT 1;";
// The albums of this title with a track under the folder; which of those
// tracks lie in the folder itself or in a disc folder of it is decided here,
// not in SQL.
constexpr char kAlbumsUnderFolder[] =
    "SELECT a.id, a.artwork IS NOT NULL, a.artistName, a.date, e.filePath FROM Albums a "
    "JOIN Audio_Album aa ON aa.album_id = a.id JOIN AudioExtraInfo e ON e.audio_id = aa.audio_id "
    "WHERE a.title = ?1 AND e.filePath >= ?2 AND e.filePath < ?3;";

bool isSeparator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::size_t lastSeparator(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

bool startsWithWord(std::string_view name, std::string_view word) {
  if (name.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != word[i]) return false;
  }
  return true;
}

// The year of a date text ("2001", "2001-05-04"); the whole text otherwise.
std::string_view yearOf(std::string_view date) {
  if (date.size() >= 4 && std::isdigit(static_cast<unsigned char>(date[0])) &&
      std::isdigit(static_cast<unsigned char>(date[1])) && std::isdigit(static_cast<unsigned char>(date[2])) &&
      std::isdigit(static_cast<unsigned char>(date[3])))
    return date.substr(0, 4);
  return date;
}

// Two years that both exist and differ make two albums.
bool yearsAgree(const unsigned char *stored, const std::optional<std::string> &track) {
  if (stored == nullptr || *stored == '\0' || !track || track->empty()) return true;
  return yearOf(reinterpret_cast<const char *>(stored)) == yearOf(*track);
}

int findByMusicBrainzId(StatementCache &statements, const std::string &tag, AlbumRef &album) {
  StatementUse select(statements, kFindByMusicBrainzId);
  return foundAlbum(select, select.text(1, tag).step(), album);
}

int findInFolder(StatementCache &statements, const AudioMetadata &m, const std::string &folder, AlbumRef &album) {
  std::string above = folder;
  above.back() = static_cast<char>(above.back() + 1);
  StatementUse select(statements, kAlbumsUnderFolder);
  select.text(1, *m.album).text(2, folder).text(3, above);
  for (;;) {
    int rc = select.step();
    if (rc == SQLITE_DONE) return 0;
    if (rc != SQLITE_ROW) return -1;
    sqlite3_stmt *row = select.get();
    const unsigned char *id = sqlite3_column_text(row, 0);
    const unsigned char *artist = sqlite3_column_text(row, 2);
    const unsigned char *path = sqlite3_column_text(row, 4);
    if (id == nullptr || path == nullptr) continue;
    if (albumFolderOf(reinterpret_cast<const char *>(path)) != folder) continue;
    // With an album-artist tag the artist must agree; without one the
    // folder alone keeps a compilation's tracks together.
    if (m.albumArtist && (artist == nullptr || *m.albumArtist != reinterpret_cast<const char *>(artist))) continue;
    if (!yearsAgree(sqlite3_column_text(row, 3), m.date)) continue;
    album.id = reinterpret_cast<const char *>(id);
    album.hasArtwork = sqlite3_column_int(row, 1) != 0;
    return 1;
  }
}

}  // namespace

void setContractLevel(int32_t level) { hostContractLevel.store(level, std::memory_order_relaxed); }

bool albumsByFolder() { return hostContractLevel.load(std::memory_order_relaxed) >= 2; }

bool isDiscFolderName(std::string_view name) {
  std::size_t at = 0;
  if (startsWithWord(name, "disc") || startsWithWord(name, "disk")) {
    at = 4;
  } else if (startsWithWord(name, "cd")) {
    at = 2;
  } else {
    return false;
  }
  while (at < name.size() && (name[at] == ' ' || name[at] == '-' || name[at] == '_' || name[at] == '.')) ++at;
  std::size_t digits = 0;
  while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at, ++digits;
  if (digits == 0 || digits > 3) return false;
  // "CD1" ends there, "Disc 1 - Live" goes on after a separator; "CD100x"
  // or "Discography" is a name of its own.
  return at == name.size() || !std::isalnum(static_cast<unsigned char>(name[at]));
}

std::string albumFolderOf(std::string_view trackPath) {
  std::size_t separator = lastSeparator(trackPath);
  if (separator == std::string_view::npos) return {};
  std::string_view directory = trackPath.substr(0, separator);
  std::size_t above = lastSeparator(directory);
  if (above != std::string_view::npos && isDiscFolderName(directory.substr(above + 1)))
    return std::string(directory.substr(0, above + 1));
  return std::string(trackPath.substr(0, separator + 1));
}

bool findOrCreateFolderAlbum(StatementCache &statements, const AudioMetadata &m, const char *trackPath,
                             AlbumRef &album) {
  std::optional<std::string> tag;
  if (m.musicBrainzAlbumId) tag = kMusicBrainzTagPrefix + *m.musicBrainzAlbumId;
  std::string folder = trackPath != nullptr ? albumFolderOf(trackPath) : std::string();
  int found = 0;
  if (tag) {
    found = findByMusicBrainzId(statements, *tag, album);
  } else if (!folder.empty()) {
    found = findInFolder(statements, m, folder, album);
  }
  if (found != 0) return found == 1;
  return createAlbum(statements, m, tag, album);
}

}  // namespace velquin::audio
