#include "records/path_move.h"

#include <mutex>
#include <string>

#include "common/log.h"
#include "common/sqlite_owners.h"
#include "extractors/argument_vector.h"
#include "media/classification.h"
#include "media/file_facts.h"
#include "store/deletion.h"
#include "store/foreground_write.h"
#include "store/sqlite_failures.h"
#include "store/write_transaction.h"

namespace velquin {
namespace {

// The one table of each kind that names the file; every other row of the
// file hangs on its id, which stays.
const char *pathTableOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO: return "AudioExtraInfo";
    case VELQUIN_KIND_VIDEO: return "VideoExtraInfo";
    case VELQUIN_KIND_IMAGE: return "ImageExtraInfo";
    case VELQUIN_KIND_TEXT: return "Texts";
    default: return nullptr;
  }
}

enum class StoredFacts { Same, Differ, NotStored, Failed };

// Compared as the freshness check compares them: the whole-second UTC time,
// and the size text when one is stored.
StoredFacts compareStoredFacts(MetadataDb &db, const char *table, const char *from, const char *to) {
  SqliteText sql = formatSql("SELECT modificationDate, fileSize FROM %s WHERE filePath='%q';", table, from);
  if (!sql) return StoredFacts::Failed;
  TableOwner rows;
  SqliteText error;
  int rc = noteSqliteResult(db.mainConnection, rows.query(db.mainConnection, sql.get(), error));
  if (rc != SQLITE_OK) {
    logLine("@# SQLite Read Error(Move Path) : %d, %s\n", rc, error ? error.get() : "");
    return StoredFacts::Failed;
  }
  if (rows.rows() == 0) return StoredFacts::NotStored;
  std::optional<FileFacts> facts = collectFileFacts(to);
  if (!facts || !facts->modificationTime || facts->size == 0) return StoredFacts::Differ;
  const char *storedTime = rows.cell(0, 0);
  const char *storedSize = rows.cell(0, 1);
  if (storedTime == nullptr || *facts->modificationTime != storedTime) return StoredFacts::Differ;
  if (storedSize != nullptr && std::to_string(facts->size) != storedSize) return StoredFacts::Differ;
  return StoredFacts::Same;
}

bool execute(MetadataDb &db, const char *sql) {
  SqliteText error;
  int rc = noteSqliteResult(db.mainConnection, sqlite3_exec(db.mainConnection, sql, nullptr, nullptr, error.out()));
  if (rc != SQLITE_OK) logLine("@# SQLite Write Error(Move Path) : %d, %s\n", rc, error ? error.get() : "");
  return rc == SQLITE_OK;
}

// Inside a transaction. A file already stored at the new path was replaced
// by the move (a rename over it): its entry goes first; its thumbnails join
// `replaced`, for the caller to remove once the move is kept.
ResultCode applyMove(MetadataDb &db, MediaKind kind, const char *from, const char *to, FileRemovals &replaced) {
  const char *table = pathTableOf(kind);
  switch (compareStoredFacts(db, table, from, to)) {
    case StoredFacts::Failed: return VELQUIN_DB_FAILURE;
    case StoredFacts::NotStored: return VELQUIN_NO_ROW;
    case StoredFacts::Differ: return VELQUIN_NOT_STORED;
    case StoredFacts::Same: break;
  }
  if (std::string(from) == to) return VELQUIN_OK;
  if (deleteFileMetadata(to, kind, db, replaced) != 0) return VELQUIN_DB_FAILURE;
  std::optional<std::string> name = fileNameOf(to);
  SqliteText sql = formatSql("UPDATE %s SET filePath='%q', fileName=%Q WHERE filePath='%q';", table, to,
                             name ? name->c_str() : nullptr, from);
  if (!sql) return VELQUIN_MISSING_ARGUMENT;
  return execute(db, sql.get()) ? VELQUIN_OK : VELQUIN_DB_FAILURE;
}

// Inside the host's batch (command 9): joined, committed by command 10.
ResultCode moveInHostTransaction(MetadataDb &db, AnalysisControl &control, MediaKind kind, const char *from,
                                 const char *to, FileRemovals &replaced) {
  if (checkHostTransaction(control, db) != 0) return VELQUIN_DB_FAILURE;
  ResultCode result = applyMove(db, kind, from, to, replaced);
  if (checkHostTransaction(control, db) != 0) return VELQUIN_DB_FAILURE;
  return result;
}

// On its own: a transaction of its own (or the writer's open batch, joined
// and committed with it, as an update does), the writer held back meanwhile.
ResultCode moveInOwnTransaction(MetadataDb &db, AnalysisControl &control, MediaKind kind, const char *from,
                                const char *to, FileRemovals &replaced) {
  WriterGate writer = writerGateOf(control);
  return runForegroundWrite(db, writer, [&](bool ownTransaction) {
    ResultCode result = applyMove(db, kind, from, to, replaced);
    // Half a replacement must not stay; a joined batch is the writer's work
    // and is committed as it would have been.
    if (result == VELQUIN_DB_FAILURE && ownTransaction) (void)rollbackIfOpen(db);  // printed; 15 either way
    return result;
  });
}

}  // namespace

ResultCode movePathCommand(CommandArguments *arguments, MetadataDb &db, AnalysisControl &control) {
  if (arguments == nullptr || argumentCount(arguments) < 2) return VELQUIN_MISSING_ARGUMENT;
  const char *from = argumentPath(arguments, 1);
  const char *to = argumentPath(arguments, 2);
  if (from == nullptr || to == nullptr) return VELQUIN_MISSING_ARGUMENT;
  MediaKind kind = classifyPath(from);
  if (pathTableOf(kind) == nullptr || classifyPath(to) != kind) return VELQUIN_NOT_SUPPORTED;
  MutexLock record(control.writer.recordLock);
  // An answer of 0 means that the move is committed, or inside the host's
  // batch that its statements ran: the host commits in a later command.
  FileRemovals replaced;
  ResultCode result = control.hostTransactionOpen ? moveInHostTransaction(db, control, kind, from, to, replaced)
                                                  : moveInOwnTransaction(db, control, kind, from, to, replaced);
  if (result == VELQUIN_OK) replaced.removeNow(db);
  return result;
}

}  // namespace velquin
