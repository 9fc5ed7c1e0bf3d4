// What the audio import keeps from one file to the next on one connection:
// its compiled statements and the last directory seen without a cover.
#ifndef VELQUIN_AUDIO_EXTRACTOR_IMPORT_STATE_H
#define VELQUIN_AUDIO_EXTRACTOR_IMPORT_STATE_H

#include <sqlite3.h>

#include "audio_extractor/artwork.h"
#include "audio_extractor/statement_cache.h"

namespace velquin::audio {

struct ImportState {
  explicit ImportState(sqlite3 *db) : statements(db) {}

  StatementCache statements;
  CoverlessDirectory coverless;
};

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_IMPORT_STATE_H
