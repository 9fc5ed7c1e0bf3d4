#include "audio_extractor/cached_savepoint.h"

namespace velquin::audio {
namespace {

constexpr char kOpen[] = "SAVEPOINT velquin_audio_import;";
constexpr char kRelease[] = "RELEASE velquin_audio_import;";
constexpr char kRollBack[] = "ROLLBACK TO velquin_audio_import;";

}  // namespace

CachedSavepoint::CachedSavepoint(StatementCache &statements) : statements_(statements) {
  opened_ = StatementUse(statements_, kOpen).run();
}

CachedSavepoint::~CachedSavepoint() {
  if (!opened_ || done_) return;
  // SQLite rolled the whole transaction back already: nothing to undo, and
  // a failing ROLLBACK TO would replace the connection's error with its own.
  if (sqlite3_get_autocommit(statements_.db())) return;
  StatementUse(statements_, kRollBack).run();
  StatementUse(statements_, kRelease).run();
}

bool CachedSavepoint::commit() {
  if (!opened_ || done_) return false;
  if (!StatementUse(statements_, kRelease).run()) return false;
  done_ = true;
  return true;
}

}  // namespace velquin::audio
