// The import's savepoint around all the rows of one file, so that a failure
// leaves no half-written file behind whatever transaction the framework
// has opened; its three statements come from the import's statement cache
// rather than being compiled for every file.
#ifndef VELQUIN_AUDIO_EXTRACTOR_CACHED_SAVEPOINT_H
#define VELQUIN_AUDIO_EXTRACTOR_CACHED_SAVEPOINT_H

#include "audio_extractor/statement_cache.h"

namespace velquin::audio {

class CachedSavepoint {
 public:
  // Opens the savepoint; check opened().
  explicit CachedSavepoint(StatementCache &statements);
  // Rolls back to the savepoint and releases it unless commit() ran.
  ~CachedSavepoint();
  CachedSavepoint(const CachedSavepoint &) = delete;
  CachedSavepoint &operator=(const CachedSavepoint &) = delete;

  bool opened() const { return opened_; }
  // Releases the savepoint, keeping its rows. False when that failed (the
  // rows are then rolled back by the destructor).
  bool commit();

 private:
  StatementCache &statements_;
  bool opened_ = false;
  bool done_ = false;
};

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_CACHED_SAVEPOINT_H
