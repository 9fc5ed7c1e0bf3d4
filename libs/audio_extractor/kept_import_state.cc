/*
 * Lends each connection's import state to one import at a time: taking a state moves it out of a
 * mutex-guarded map to the caller, and returning it moves ownership back in.
 */
#include "audio_extractor/kept_import_state.h"

#include <map>
#include <mutex>
#include <utility>

namespace velquin::audio {
namespace {

using Registry = std::map<sqlite3 *, std::unique_ptr<ImportState>>;

std::mutex registryLock;
// Guarded by registryLock. Null while states are not kept: before
// InitAudioExtractor and after TerminateAudioExtractor.
Registry *registry = nullptr;

}  // namespace

void startKeepingImportStates() {
  Registry *fresh = new Registry();
  Registry *old;
  {
    std::lock_guard guard(registryLock);
    // Swapped under the lock, so another thread finds either the old map or the new one, never one
    // being deleted.
    old = std::exchange(registry, fresh);
  }
  delete old;  // finalized outside the lock
}

void stopKeepingImportStates() {
  Registry *old;
  {
    std::lock_guard guard(registryLock);
    old = std::exchange(registry, nullptr);
  }
  delete old;
}

std::unique_ptr<ImportState> takeImportState(sqlite3 *db) {
  {
    std::lock_guard guard(registryLock);
    if (registry != nullptr) {
      auto found = registry->find(db);
      if (found != registry->end()) {
        // Moved out first, because erase destroys whatever the entry still owns.
        std::unique_ptr<ImportState> state = std::move(found->second);
        registry->erase(found);
        return state;
      }
    }
  }
  return std::make_unique<ImportState>(db);
}

void returnImportState(std::unique_ptr<ImportState> state) {
  if (!state || state->statements.empty()) return;
  {
    std::lock_guard guard(registryLock);
    sqlite3 *db = state->statements.db();
    // Of two states returned for one connection, the first is kept; the second finds a count of 1
    // and falls through.
    if (registry != nullptr && registry->count(db) == 0) {
      registry->emplace(db, std::move(state));
      return;
    }
  }
  // `state` is finalized here, outside the lock.
}

}  // namespace velquin::audio
