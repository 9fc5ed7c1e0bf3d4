// The import states (import_state.h) that the extractor keeps between
// imports, one per connection, from InitAudioExtractor to
// TerminateAudioExtractor.
//
// A kept statement keeps its connection's memory alive: the framework
// closes its connections with sqlite3_close_v2, which leaves a connection
// whose statements are still held as a zombie that SQLite frees when the
// last of them is finalized. So a connection address in the registry can
// never stand for a later connection at the same address, as long as its
// state holds a statement; a state without one is never kept. The
// framework terminates the extractor after closing its connections and
// before it opens new ones, which frees the zombies.
//
// Threads: an import takes its connection's state out of the registry and
// puts it back when done, so two imports on one connection at once never
// share a statement (the second compiles its own, dropped on return).
#ifndef VELQUIN_AUDIO_EXTRACTOR_KEPT_IMPORT_STATE_H
#define VELQUIN_AUDIO_EXTRACTOR_KEPT_IMPORT_STATE_H

#include <sqlite3.h>

#include <memory>

#include "audio_extractor/import_state.h"

namespace velquin::audio {

// Starts keeping states, finalizing any kept before.
void startKeepingImportStates();
// Finalizes every kept statement and stops keeping states.
void stopKeepingImportStates();

// The kept state of `db`, or a new one when none is kept (or none is being
// kept at all). Hand it back with returnImportState.
std::unique_ptr<ImportState> takeImportState(sqlite3 *db);
// Keeps `state` for its connection unless keeping has stopped, it holds no
// statement or another is already kept for the connection; otherwise its
// statements are finalized.
void returnImportState(std::unique_ptr<ImportState> state);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_KEPT_IMPORT_STATE_H
