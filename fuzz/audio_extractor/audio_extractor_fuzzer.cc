// Feeds each input to the audio import as a file of its own, named with the
// extension its first bytes suggest (so that the corpus seeds reach the
// reader of their format first), with a fresh in-memory database holding
// the real schema. An import either stores exactly one file or nothing.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio_extractor/audio_import.h"
#include "store/schema.h"

namespace {

const std::string &workDirectory() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string &directory = *new std::string([] {
    char pattern[] = "/tmp/velquin-audio-fuzz-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made);
  }());
  return directory;
}

const bool kRemovedAtExit = std::atexit([] {
  std::error_code ignored;
  std::filesystem::remove_all(workDirectory(), ignored);
}) == 0;

bool startsWith(const uint8_t *data, size_t size, const char *magic, size_t at = 0) {
  size_t length = std::strlen(magic);
  return size >= at + length && std::memcmp(data + at, magic, length) == 0;
}

const char *extensionFor(const uint8_t *data, size_t size) {
  if (startsWith(data, size, "fLaC")) return ".flac";
  if (startsWith(data, size, "OggS")) return ".ogg";
  if (startsWith(data, size, "RIFF")) return ".wav";
  if (startsWith(data, size, "ftyp", 4)) return ".m4a";
  if (startsWith(data, size, "MAC ")) return ".ape";
  if (startsWith(data, size, "\x30\x26\xB2\x75")) return ".wma";
  return ".mp3";
}

int64_t count(sqlite3 *db, const char *table) {
  std::string sql = std::string("SELECT count(*) FROM ") + table + ";";
  sqlite3_stmt *statement = nullptr;
  int64_t rows = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    rows = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &work = workDirectory();
  std::string path = work + "/input" + extensionFor(data, size);
  std::string thumbnails = work + "/thumbs";
  if (std::FILE *file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }

  sqlite3 *db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
  for (const velquin::CreationText &text : velquin::kCreationTexts) sqlite3_exec(db, text.sql, nullptr, nullptr, nullptr);
  void *slots[2] = {reinterpret_cast<void *>(static_cast<intptr_t>(1)), const_cast<char *>(path.c_str())};
  int32_t result = velquin::audio::importAudio(slots, db, thumbnails.c_str());
  int64_t audios = count(db, "Audios"), extras = count(db, "AudioExtraInfo");
  if (result == 0 || result == 20) {
    if (audios != 1 || extras != 1) std::abort();
  } else if (result == velquin::audio::kAudioNotReadable) {
    if (audios != 0 || extras != 0) std::abort();
  } else {
    std::abort();  // a file on disk is either imported or unreadable
  }
  sqlite3_close(db);
  std::remove(path.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(thumbnails, ignored);
  return 0;
}
