// The audio floor of the first scan: every audio file under a folder read
// with a bare TagLib loop (tags and audio properties), then the rows that
// the audio extractor would store for them (Audios, AudioExtraInfo and a
// genre row) written in one SQLite transaction into a fresh database with
// the framework's schema. Then the same files through command 20 in this
// process, on THREADS extraction threads (default 8), into a fresh library:
// the framework's own share without the tool's start and walk. Prints the
// times in seconds as "taglib_read <s>", "sqlite_write <s>" and
// "batch_import <s>". With BATCH_ONLY set, only the batch is run.
#include <sqlite3.h>
#include <sys/stat.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch_import/in_process_batch.h"
#include "store/schema.h"
#include "support/library_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Row {
  std::string path, name, title, artist, album, genre, year, size, modified;
  int track = 0, lengthMs = 0, bitrate = 0, channels = 0;
};

std::string utcText(std::time_t time) {
  char text[32];
  std::tm parts{};
  gmtime_r(&time, &parts);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::vector<Row> readAll(const std::vector<std::string> &paths) {
  std::vector<Row> rows;
  rows.reserve(paths.size());
  for (const std::string &path : paths) {
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull()) continue;
    Row row;
    row.path = path;
    row.name = fs::path(path).filename().string();
    if (TagLib::Tag *tag = ref.tag()) {
      row.title = tag->title().to8Bit(true);
      row.artist = tag->artist().to8Bit(true);
      row.album = tag->album().to8Bit(true);
      row.genre = tag->genre().to8Bit(true);
      row.year = std::to_string(tag->year());
      row.track = static_cast<int>(tag->track());
    }
    if (const TagLib::AudioProperties *properties = ref.audioProperties()) {
      row.lengthMs = properties->lengthInMilliseconds();
      row.bitrate = properties->bitrate();
      row.channels = properties->channels();
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
      row.size = std::to_string(status.st_size);
      row.modified = utcText(status.st_mtime);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void bind(sqlite3_stmt *statement, int index, const std::string &text) {
  sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void step(sqlite3_stmt *statement) {
  sqlite3_step(statement);
  sqlite3_reset(statement);
}

double writeAll(const std::vector<Row> &rows, const std::string &dbPath) {
  fs::remove(dbPath);
  sqlite3 *db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) return -1;
  for (const velquin::CreationText &text : velquin::kCreationTexts)
    sqlite3_exec(db, text.sql, nullptr, nullptr, nullptr);
  auto start = Clock::now();
  sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
  sqlite3_stmt *audio = nullptr, *extra = nullptr, *genre = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO Audios (id, title, date, playLength, performer, nrAudioChannels, bitrate) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7);",
                     -1, &audio, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO AudioExtraInfo (audio_id, fileName, filePath, fileSize, fileMediaType, "
                     "modificationDate) VALUES (?1, ?2, ?3, ?4, 'audio/mpeg', ?5);",
                     -1, &extra, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO Audio_Genres (genreSystem, genres, audio_id) VALUES ('ID3', ?1, ?2);", -1, &genre,
                     nullptr);
  std::size_t serial = 0;
  for (const Row &row : rows) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", ++serial);
    bind(audio, 1, id);
    bind(audio, 2, row.title);
    bind(audio, 3, row.year);
    bind(audio, 4, std::to_string(row.lengthMs));
    bind(audio, 5, row.artist);
    bind(audio, 6, std::to_string(row.channels));
    sqlite3_bind_int(audio, 7, row.bitrate);
    step(audio);
    bind(extra, 1, id);
    bind(extra, 2, row.name);
    bind(extra, 3, row.path);
    bind(extra, 4, row.size);
    bind(extra, 5, row.modified);
    step(extra);
    bind(genre, 1, row.genre);
    bind(genre, 2, id);
    step(genre);
  }
  sqlite3_finalize(audio);
  sqlite3_finalize(extra);
  sqlite3_finalize(genre);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_close(db);
  fs::remove(dbPath);
  return seconds;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MUSIC_DIR SCRATCH_DB [THREADS]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> paths =
      velquin::bench::filesUnder(argv[1], {".mp3", ".flac", ".ogg", ".m4a", ".wav", ".wma"});
  if (paths.empty()) {
    std::fprintf(stderr, "no audio files under %s\n", argv[1]);
    return 1;
  }
  velquin::bench::warmPageCache(paths);  // as for every other run
  // BATCH_ONLY=1: the batch alone, for a profile of the framework's share.
  const bool batchOnly = std::getenv("BATCH_ONLY") != nullptr;
  auto start = Clock::now();
  std::vector<Row> rows = batchOnly ? std::vector<Row>(paths.size()) : readAll(paths);
  double read = std::chrono::duration<double>(Clock::now() - start).count();
  double write = batchOnly ? 0.0 : writeAll(rows, argv[2]);
  int32_t threads = argc > 3 ? std::atoi(argv[3]) : 8;
  double batch = velquin::bench::batchImportInProcess(paths, VELQUIN_KIND_AUDIO,
                                                      fs::path(argv[2]).parent_path() / "batch-library", threads);
  std::printf("files %zu\ntaglib_read %.3f\nsqlite_write %.3f\nbatch_import %.3f\n", rows.size(), read, write, batch);
  return 0;
}
