// Feeds each input to the audio import as a file of its own, named with the
// extension its first bytes suggest (so that the corpus seeds reach the
// reader of their format first), with a fresh in-memory database holding
// the real schema. An import either stores exactly one file or nothing.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio_extractor/audio_import.h"
#include "support/import_case.h"

namespace {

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
  velquin::fuzz::ImportCase input(data, size, extensionFor(data, size));
  if (!input.written()) return 0;
  int32_t result = velquin::audio::importAudio(input.slots(), input.db(), input.thumbnails());
  int64_t audios = count(input.db(), "Audios"), extras = count(input.db(), "AudioExtraInfo");
  if (result == 0 || result == 20) {
    if (audios != 1 || extras != 1) std::abort();
  } else if (result == velquin::audio::kAudioNotReadable || result == VELQUIN_REFUSED_STRUCTURE ||
             result == VELQUIN_TIMED_OUT) {
    // Unreadable, refused for its structure, or over the time budget: nothing stored.
    if (audios != 0 || extras != 0) std::abort();
  } else {
    std::abort();  // a file on disk is imported, unreadable or refused
  }
  return 0;
}
