#include "store/document_facts.h"

#include "store/file_state.h"

namespace velquin {
namespace {

constexpr char kAnyOfPath[] =
    "SELECT 1 FROM velquin_state.DocumentFacts WHERE mediaId IN (SELECT id FROM main.Texts WHERE filePath = ?1) "
    "LIMIT 1;";
constexpr char kForgetOfPath[] =
    "DELETE FROM velquin_state.DocumentFacts WHERE mediaId IN (SELECT id FROM main.Texts WHERE filePath = ?1);";
constexpr char kAny[] = "SELECT 1 FROM velquin_state.DocumentFacts LIMIT 1;";
constexpr char kForgetAll[] = "DELETE FROM velquin_state.DocumentFacts;";
constexpr char kAnyOfId[] = "SELECT 1 FROM velquin_state.DocumentFacts WHERE mediaId = ?1;";
constexpr char kForgetOfId[] = "DELETE FROM velquin_state.DocumentFacts WHERE mediaId = ?1;";
constexpr char kTakeOver[] = "UPDATE velquin_state.DocumentFacts SET mediaId = ?2 WHERE mediaId = ?1;";

// Runs `sql` with up to two texts bound; the answer of its step.
int step(MetadataDb &db, const char *sql, const char *first, const char *second = nullptr) {
  return db.stateStatements.run(db.mainConnection, sql, [&](sqlite3_stmt *statement) {
    if (first != nullptr) sqlite3_bind_text(statement, 1, first, -1, SQLITE_STATIC);
    if (second != nullptr) sqlite3_bind_text(statement, 2, second, -1, SQLITE_STATIC);
    return sqlite3_step(statement);
  });
}

// As forgetNotedFile does: a write that would change nothing is not run,
// since it opens a write transaction on the state all the same.
void runIfAny(MetadataDb &db, const char *probe, const char *write, const char *first, const char *second = nullptr) {
  if (step(db, probe, first) != SQLITE_ROW) return;
  (void)step(db, write, first, second);
}

}  // namespace

const char kCreateDocumentFacts[] =
    "CREATE TABLE IF NOT EXISTS velquin_state.DocumentFacts (mediaId TEXT PRIMARY KEY NOT NULL, title TEXT, "
    "author TEXT);";

void forgetDocumentFactsOf(MetadataDb &db, const char *path) {
  if (!hasFileState(db)) return;
  if (path == nullptr) {
    runIfAny(db, kAny, kForgetAll, nullptr);
  } else {
    runIfAny(db, kAnyOfPath, kForgetOfPath, path);
  }
}

void foldDocumentFacts(MetadataDb &db, const char *newId, const char *keptId) {
  if (!hasFileState(db) || newId == nullptr) return;
  if (keptId != nullptr) {
    runIfAny(db, kAnyOfId, kForgetOfId, keptId);
    runIfAny(db, kAnyOfId, kTakeOver, newId, keptId);
  } else {
    runIfAny(db, kAnyOfId, kForgetOfId, newId);
  }
}

}  // namespace velquin
