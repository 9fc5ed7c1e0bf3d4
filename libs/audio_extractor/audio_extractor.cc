// The audio extractor's entry points: tags and audio properties through
// TagLib, written as the rows of one file (see audio_import.h).
#include <new>

#include "audio_extractor/audio_import.h"
#include "extractors/sibling_entry_points.h"

extern "C" {

// TagLib keeps no global state that needs setting up or tearing down.
VELQUIN_SIBLING_API int32_t InitAudioExtractor(void) { return 0; }
VELQUIN_SIBLING_API int32_t TerminateAudioExtractor(void) { return 0; }

VELQUIN_SIBLING_API int32_t AudioImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  // Nothing may cross the C boundary; the only exception the import can
  // meet is a failed allocation.
  try {
    return velquin::audio::importAudio(arguments, db, thumbnailDir);
  } catch (...) {
    return VELQUIN_MISSING_ARGUMENT;
  }
}

}
