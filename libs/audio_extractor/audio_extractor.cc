// The audio extractor's entry points: tags and audio properties through
// TagLib, written as the rows of one file (see audio_import.h).
#include <new>

#include "audio_extractor/audio_import.h"
#include "audio_extractor/folder_albums.h"
#include "audio_extractor/kept_import_state.h"
#include "extractors/sibling_entry_points.h"
#include "media/classification.h"

namespace {

// The write half on the connection's kept state (its compiled statements
// and the last directory seen without a cover).
int32_t writeWithKeptState(const velquin::audio::AudioRecord &record, sqlite3 *db) {
  std::unique_ptr<velquin::audio::ImportState> state = velquin::audio::takeImportState(db);
  int32_t result = velquin::audio::writeAudio(record, *state);
  velquin::audio::returnImportState(std::move(state));
  return result;
}

}  // namespace

extern "C" {

// TagLib keeps no global state; what the extractor keeps between imports
// is its compiled statements, per connection (see kept_import_state.h).
VELQUIN_SIBLING_API int32_t InitAudioExtractor(void) {
  velquin::audio::setContractLevel(1);  // every start of the framework begins at level 1
  try {
    velquin::audio::startKeepingImportStates();
  } catch (...) {
    // Without the registry every import compiles its own statements.
  }
  return 0;
}

VELQUIN_SIBLING_API int32_t TerminateAudioExtractor(void) {
  velquin::audio::stopKeepingImportStates();
  return 0;
}

// Nothing may cross the C boundary; the only exception the import can meet
// is a failed allocation.
VELQUIN_SIBLING_API int32_t AudioImportAt(CommandArguments *arguments, int32_t chosenSlot, sqlite3 *db,
                                          const char *thumbnailDir) {
  try {
    if (db == nullptr) return VELQUIN_MISSING_ARGUMENT;
    std::unique_ptr<velquin::audio::AudioRecord> record;
    int32_t result = velquin::audio::readAudio(arguments, thumbnailDir, record, chosenSlot);
    if (result != VELQUIN_OK) return result;
    return writeWithKeptState(*record, db);
  } catch (...) {
    return VELQUIN_MISSING_ARGUMENT;
  }
}

VELQUIN_SIBLING_API int32_t AudioImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  return AudioImportAt(arguments, 0, db, thumbnailDir);
}

VELQUIN_SIBLING_API int32_t AudioImportReadAt(CommandArguments *arguments, int32_t chosenSlot, const char *thumbnailDir,
                                              VelquinImportRecord **record) {
  return velquin::sibling::handOutRecord<velquin::audio::AudioRecord>(
      record, VELQUIN_MISSING_ARGUMENT, [&](std::unique_ptr<velquin::audio::AudioRecord> &read) {
        return velquin::audio::readAudio(arguments, thumbnailDir, read, chosenSlot);
      });
}

VELQUIN_SIBLING_API int32_t AudioImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                            VelquinImportRecord **record) {
  return AudioImportReadAt(arguments, 0, thumbnailDir, record);
}

VELQUIN_SIBLING_API int32_t AudioImportWrite(VelquinImportRecord *record, sqlite3 *db) {
  return velquin::sibling::writeHandedRecord<velquin::audio::AudioRecord>(
      record, db, VELQUIN_KIND_AUDIO, VELQUIN_MISSING_ARGUMENT,
      [&](velquin::audio::AudioRecord &owned) { return writeWithKeptState(owned, db); });
}

// The host's contract level, told by the framework when it rises.
VELQUIN_SIBLING_API int32_t AudioExtractorSetContractLevel(int32_t level) {
  velquin::audio::setContractLevel(level);
  return 0;
}

// The lists the framework's selection uses, so that this extractor picks
// the same path from the vector (and reads the extended formats at level 2).
VELQUIN_SIBLING_API void AudioImportFormatLists(int32_t level) {
  velquin::setSiblingFormatLists(velquin::formatListsOfLevel(level));
}

}  // extern "C"
