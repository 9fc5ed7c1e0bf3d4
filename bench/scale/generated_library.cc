/*
 * Builds a synthetic music library on disk that comes out the same for the same size. Constructing
 * the object does the work: without the marker file the directory is wiped, the framework lays
 * down an empty schema, and rows, then track files, then the marker are written. Rows and files
 * agree because both take their paths from the track number through one function. A failed
 * statement or file creation ends the process before the marker, so the next run starts over.
 */
#include "generated_library.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "velquin.h"

namespace fs = std::filesystem;

namespace velquin::bench {
namespace {

// SplitMix64's step. Each operation can be undone modulo 2^64, so different inputs give different
// outputs, and neighbouring seeds give ids that look unrelated.
uint64_t splitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

void check(int rc, sqlite3 *db, const char *what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

// One prepared insert, bound and run once per row.
class Insert {
 public:
  Insert(sqlite3 *db, const char *sql) : db_(db) { check(sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr), db, sql); }
  // Must run before the connection closes, which is why writeRows keeps its inserts in an inner
  // block.
  ~Insert() { sqlite3_finalize(statement_); }
  Insert &text(int index, const std::string &value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so callers may pass temporaries.
    sqlite3_bind_text(statement_, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Insert &integer(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  void run() {
    check(sqlite3_step(statement_), db_, "insert");
    // Reset readies the statement for the next row but keeps its bindings: a parameter not bound
    // again would repeat its last value.
    sqlite3_reset(statement_);
  }

 private:
  sqlite3 *db_;
  sqlite3_stmt *statement_ = nullptr;
};

// Far enough apart that no int index bridges the gap: album 5 is 2^40 + 5, track 5 is 2^41 + 5.
constexpr uint64_t kAlbumSeed = 1ull << 40;
constexpr uint64_t kTrackSeed = 2ull << 40;

}  // namespace

// The first three groups come from `high`, the last two from `low`. The literal 4 is the version
// digit; 0x8000 plus 14 bits makes the fourth group start with 8, 9, a or b, the variant. The 36
// characters and the terminator fit the 40 bytes.
std::string uuidOf(uint64_t seed) {
  uint64_t high = splitMix(seed), low = splitMix(seed ^ 0x5555555555555555ull);
  char text[40];
  std::snprintf(text, sizeof text, "%08" PRIx32 "-%04" PRIx32 "-4%03" PRIx32 "-%04" PRIx32 "-%012" PRIx64,
                static_cast<uint32_t>(high >> 32), static_cast<uint32_t>((high >> 16) & 0xFFFF),
                static_cast<uint32_t>(high & 0xFFF), static_cast<uint32_t>(0x8000 | (low >> 50 & 0x3FFF)),
                low & UINT64_C(0xFFFFFFFFFFFF));
  return text;
}

GeneratedLibrary::GeneratedLibrary(const fs::path &root, int entries)
    : directory_(root / std::to_string(entries)), baseDatabase_(directory_ / "base.db"), entries_(entries) {
  if (!fs::exists(directory_ / "complete")) make();
}

// Track 1234 is in album 123, folder 1, as its fifth file: music/1/album 123/5 track.mp3.
std::string GeneratedLibrary::trackPath(int track) const {
  int album = track / kTracksPerAlbum;
  // A hundred albums a folder, a folder per album, as a music folder looks.
  return (directory_ / "music" / std::to_string(album / 100) / ("album " + std::to_string(album)) /
          (std::to_string(track % kTracksPerAlbum + 1) + " track.mp3"))
      .string();
}

std::string GeneratedLibrary::albumId(int album) { return uuidOf(kAlbumSeed + static_cast<uint64_t>(album)); }

void GeneratedLibrary::make() const {
  std::fprintf(stderr, "making a library of %d entries in %s ...\n", entries_, directory_.c_str());
  fs::remove_all(directory_);
  fs::create_directories(directory_ / "thumbs");
  // The schema as the framework makes it, its added indexes included.
  fs::path config = directory_ / "make.conf";
  // The temporary stream closes at the end of this statement, so the configuration is on disk
  // before VelquinInit reads it.
  std::ofstream(config) << "DB_PATH=" << baseDatabase_.string() << "\nTHUMBNAIL_PATH=" << (directory_ / "thumbs").string()
                        << "\n";
  if (VelquinInit(config.c_str(), nullptr) != 0 || VelquinTerminate() != 0) std::exit(1);
  writeRows();
  writeFiles();
  std::ofstream(directory_ / "complete") << entries_ << "\n";
}

void GeneratedLibrary::writeRows() const {
  sqlite3 *db = nullptr;
  check(sqlite3_open(baseDatabase_.c_str(), &db), db, "open");
  check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-1000000; BEGIN;",
                     nullptr, nullptr, nullptr),
        db, "begin");
  {
    Insert album(db, "INSERT INTO Albums (id, title, date, artistName, genres) VALUES (?1, ?2, '2001', ?3, 'Rock');");
    Insert albumExtra(db, "INSERT INTO AlbumExtraInfo (album_id) VALUES (?1);");
    Insert audio(db,
                 "INSERT INTO Audios (id, title, performer, playLength, bitrate, nrAudioChannels) "
                 "VALUES (?1, ?2, ?3, '215000', 192000, '2');");
    Insert extra(db,
                 "INSERT INTO AudioExtraInfo (audio_id, fileName, filePath, fileSize, fileMediaType, playbackCount, "
                 "modificationDate) VALUES (?1, ?2, ?3, '5160000', 'audio/mpeg', 0, '2020-01-01 00:00:00');");
    Insert link(db, "INSERT INTO Audio_Album (album_id, audio_id, trackNo) VALUES (?1, ?2, ?3);");
    Insert genre(db, "INSERT INTO Audio_Genres (genreSystem, genres, audio_id) VALUES ('ID3v2', 'Rock', ?1);");
    Insert rating(db, "INSERT INTO Audio_Ratings (ratingSystem, ratingValue, audio_id) VALUES ('POPM', '196', ?1);");
    for (int a = 0; a < albums(); ++a) {
      std::string albumKey = albumId(a), artist = "Artist " + std::to_string(a % 5000);
      album.text(1, albumKey).text(2, "Album " + std::to_string(a)).text(3, artist).run();
      albumExtra.text(1, albumKey).run();
      for (int t = 0; t < kTracksPerAlbum; ++t) {
        int track = a * kTracksPerAlbum + t;
        std::string id = uuidOf(kTrackSeed + static_cast<uint64_t>(track)), path = trackPath(track);
        audio.text(1, id).text(2, "Track " + std::to_string(track)).text(3, artist).run();
        extra.text(1, id).text(2, fs::path(path).filename().string()).text(3, path).run();
        link.text(1, albumKey).text(2, id).integer(3, t + 1).run();
        genre.text(1, id).run();
        if (track % 3 == 0) rating.text(1, id).run();
      }
    }
  }
  check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

void GeneratedLibrary::writeFiles() const {
  for (int track = 0; track < entries_; ++track) {
    std::string path = trackPath(track);
    // Tracks come in ascending order, so the first of each album makes the folder for the other
    // nine.
    if (track % kTracksPerAlbum == 0) fs::create_directories(fs::path(path).parent_path());
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    ::close(fd);
  }
}

}  // namespace velquin::bench
