// The audio extractor's entry points: tags and audio properties through
// TagLib, written as the rows of one file (see audio_import.h).
#include <new>

#include "audio_extractor/audio_import.h"
#include "audio_extractor/kept_import_state.h"
#include "extractors/sibling_entry_points.h"

extern "C" {

// TagLib keeps no global state; what the extractor keeps between imports
// is its compiled statements, per connection (see kept_import_state.h).
VELQUIN_SIBLING_API int32_t InitAudioExtractor(void) {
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

VELQUIN_SIBLING_API int32_t AudioImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  // Nothing may cross the C boundary; the only exception the import can
  // meet is a failed allocation.
  try {
    if (db == nullptr) return VELQUIN_MISSING_ARGUMENT;
    std::unique_ptr<velquin::audio::ImportState> state = velquin::audio::takeImportState(db);
    int32_t result = velquin::audio::importAudio(arguments, *state, thumbnailDir);
    velquin::audio::returnImportState(std::move(state));
    return result;
  } catch (...) {
    return VELQUIN_MISSING_ARGUMENT;
  }
}

}
