/*
 * Keeps one row of facts per file path in a second SQLite file that is attached to the main
 * connection, and looks those rows up, replaces and deletes them. attachFileState has to run
 * first: it makes, attaches and if need be rebuilds the file, and then sets db.fileStateAttached,
 * which the row functions test before they touch the schema. They run the constant SQL below
 * through db.stateStatements, handing it a callback that binds and steps. For a new note,
 * currentFacts gathers the facts from disk and noteFile stores them. Failures come back as false
 * or as an empty answer.
 */
#include "store/file_state.h"

#include <cstdio>

#include "common/log.h"
#include "common/platform.h"
#include "common/sqlite_owners.h"
#include "store/document_facts.h"

namespace velquin {
namespace {

constexpr char kAttach[] = "ATTACH DATABASE ?1 AS velquin_state;";
constexpr char kDetach[] = "DETACH DATABASE velquin_state;";
// Counting the schema's entries makes SQLite read the attached file, so content that is corrupt or
// no database shows up here as an error code, before the tables are created.
constexpr char kProbe[] = "SELECT count(*) FROM velquin_state.sqlite_master;";
// The primary key allows one row per path, which is what lets the INSERT OR REPLACE of kNote take
// the place of an older note.
constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS velquin_state.FileState (filePath TEXT PRIMARY KEY NOT NULL, kind INTEGER, "
    "mediaId TEXT, size INTEGER, modificationNs INTEGER, changeNs INTEGER, inode INTEGER, device INTEGER, "
    "fingerprint TEXT, mountPoint TEXT, fileSystem TEXT, source TEXT, fileValues TEXT);";
// Serves the first half of the OR in kLike (same inode and device); the next index serves the
// second half (same size and fingerprint).
constexpr char kCreateInodeIndex[] =
    "CREATE INDEX IF NOT EXISTS velquin_state.FileState_inode ON FileState (inode, device);";
constexpr char kCreateContentIndex[] =
    "CREATE INDEX IF NOT EXISTS velquin_state.FileState_content ON FileState (size, fingerprint);";

// notedFileOfRow reads these columns by position, and kLike selects the same thirteen in the same
// order: a column added or moved here has to change in all three places.
constexpr char kRead[] =
    "SELECT filePath, kind, mediaId, size, modificationNs, changeNs, inode, device, fingerprint, mountPoint, "
    "fileSystem, source, fileValues FROM velquin_state.FileState WHERE filePath = ?1;";
constexpr char kNote[] =
    "INSERT OR REPLACE INTO velquin_state.FileState (filePath, kind, mediaId, size, modificationNs, changeNs, "
    "inode, device, fingerprint, mountPoint, fileSystem, source, fileValues) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13);";
// With the media id in the condition, a row noted for an earlier entry at the same path gives no
// row instead of that entry's status.
constexpr char kReadIdentity[] =
    "SELECT size, modificationNs, changeNs, inode, device FROM velquin_state.FileState "
    "WHERE filePath = ?1 AND mediaId = ?2;";
constexpr char kForget[] = "DELETE FROM velquin_state.FileState WHERE filePath = ?1;";
constexpr char kForgetAll[] = "DELETE FROM velquin_state.FileState;";
// An inode of 0 matches nothing by inode, and a null fingerprint turns off the comparison by
// content, so size alone is never enough. Without an ORDER BY, which 16 rows are given when more
// match is left open.
constexpr char kLike[] =
    "SELECT filePath, kind, mediaId, size, modificationNs, changeNs, inode, device, fingerprint, mountPoint, "
    "fileSystem, source, fileValues FROM velquin_state.FileState "
    "WHERE kind = ?1 AND filePath <> ?2 AND ((inode = ?3 AND device = ?4 AND ?3 <> 0) "
    "OR (?6 IS NOT NULL AND size = ?5 AND fingerprint = ?6)) LIMIT 16;";

// For statements without parameters. Rows are thrown away, so a SELECT run through it tells only
// whether it could be executed.
int run(sqlite3 *connection, const char *sql) { return sqlite3_exec(connection, sql, nullptr, nullptr, nullptr); }

// The path is bound, not pasted into the SQL, so a quote in it needs no escaping. On false the
// caller reads the reason from the connection, so nothing else may run on it in between.
bool attach(sqlite3 *connection, const std::string &statePath) {
  Statement statement;
  if (sqlite3_prepare_v2(connection, kAttach, -1, statement.out(), nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(statement.get(), 1, statePath.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(statement.get()) == SQLITE_DONE;
}

// The main connection opens files without creating them, and an attached
// file is opened with its flags: a missing state file is made here first.
// Another process may make it at the same moment; either file serves.
void makeStateFileIfMissing(const std::string &statePath) {
  if (pathKindOf(statePath.c_str()) != PathKind::missing) return;
  sqlite3 *connection = nullptr;
  if (sqlite3_open_v2(statePath.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK)
    (void)run(connection, "PRAGMA user_version = 1;");  // writes the header: an empty file is no database yet
  // Closed after a failed open too: SQLite usually hands out a handle even then, and closing a
  // null one does nothing.
  sqlite3_close(connection);
}

// Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
// 0xff is 11, SQLITE_CORRUPT. Other failures, such as a locked or unopenable file, are not damage
// and must not lead to the file being moved aside.
bool damaged(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// 0 usable, else SQLite's code of the probe or of the schema's creation.
int prepareSchema(sqlite3 *connection) {
  int rc = run(connection, kProbe);
  if (rc != SQLITE_OK) return rc;
  // The table comes before its two indexes, which cannot be created without it. The first failure
  // ends the loop and its code is kept in rc.
  for (const char *sql : {kCreateTable, kCreateInodeIndex, kCreateContentIndex, kCreateDocumentFacts}) {
    rc = run(connection, sql);
    if (rc != SQLITE_OK) break;
  }
  // A state that exists but cannot be written (a read-only folder or file)
  // is still read.
  if (rc != SQLITE_OK && run(connection, "SELECT 1 FROM velquin_state.FileState LIMIT 0;") == SQLITE_OK)
    return SQLITE_OK;
  // Still the code of the failed creation, not of the SELECT above, so the caller can tell damage
  // from other failures.
  return rc;
}

// Keeps NULL apart from an empty text. The text is copied because SQLite's pointer is good only
// until the statement is stepped or reset.
std::optional<std::string> textColumn(sqlite3_stmt *statement, int column) {
  const unsigned char *text = sqlite3_column_text(statement, column);
  if (text == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char *>(text));
}

NotedFile notedFileOfRow(sqlite3_stmt *statement) {
  NotedFile file;
  file.path = textColumn(statement, 0).value_or("");
  file.kind = sqlite3_column_int(statement, 1);
  file.mediaId = textColumn(statement, 2).value_or("");
  // SQLite integers are signed, so noteFile casts the unsigned facts and the casts here undo it:
  // an inode of 18446744073709551615 is stored as -1 and read back as the same number.
  file.identity.size = static_cast<uint64_t>(sqlite3_column_int64(statement, 3));
  file.identity.modificationNs = sqlite3_column_int64(statement, 4);
  file.identity.changeNs = sqlite3_column_int64(statement, 5);
  file.identity.inode = static_cast<uint64_t>(sqlite3_column_int64(statement, 6));
  file.identity.device = static_cast<uint64_t>(sqlite3_column_int64(statement, 7));
  file.identity.isRegular = true;
  file.fingerprint = textColumn(statement, 8);
  // The mount point decides whether a volume was noted at all; a NULL in the other two columns
  // becomes an empty text.
  if (auto point = textColumn(statement, 9))
    file.volume = Volume{*point, textColumn(statement, 10).value_or(""), textColumn(statement, 11).value_or("")};
  file.fileValues = textColumn(statement, 12);
  return file;
}

// SQLITE_TRANSIENT makes SQLite copy the text. noteFile passes temporaries for the volume's
// fields, which are gone before the statement is stepped.
void bindOptional(sqlite3_stmt *statement, int index, const std::optional<std::string> &text) {
  if (text) {
    sqlite3_bind_text(statement, index, text->c_str(), -1, SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement, index);
  }
}

}  // namespace

std::string fileStatePathOf(const std::string &dbPath) { return dbPath + ".velquin-state"; }

bool hasFileState(const MetadataDb &db) { return db.fileStateAttached; }

// The flag stays false until each step has succeeded, so an early return leaves the row functions
// answering nothing instead of querying a schema that is not there.
bool attachFileState(MetadataDb &db) {
  db.fileStateAttached = false;
  if (!db.dbPath || db.mainConnection == nullptr) return false;
  std::string statePath = fileStatePathOf(*db.dbPath);
  makeStateFileIfMissing(statePath);
  int rc = attach(db.mainConnection, statePath) ? prepareSchema(db.mainConnection)
                                                : sqlite3_extended_errcode(db.mainConnection);
  if (damaged(rc)) {
    // The framework's own file, and of no use to anyone as it is: kept
    // aside for a look, and made anew.
    (void)run(db.mainConnection, kDetach);
    // One damaged copy is kept: an earlier one is removed first, since the rename below does not
    // replace a file. If the rename does not succeed, the state is given up for this run and the
    // damaged file is not written over.
    std::string aside = statePath + ".damaged";
    (void)removeFileAt(aside.c_str());
    logLine("@# The file state %s is damaged: moved aside and made anew\n", statePath.c_str());
    if (renameWithoutReplacing(statePath.c_str(), aside.c_str()) != NoReplaceRename::renamed) return false;
    makeStateFileIfMissing(statePath);
    // The rebuild is tried once. SQLITE_CANTOPEN merely stands for a failed attach here; any code
    // but SQLITE_OK leads to the detach below.
    rc = attach(db.mainConnection, statePath) ? prepareSchema(db.mainConnection) : SQLITE_CANTOPEN;
  }
  // Also reached when ATTACH itself failed; the DETACH then has nothing to undo, and its error is
  // ignored.
  if (rc != SQLITE_OK) {
    (void)run(db.mainConnection, kDetach);
    return false;
  }
  // Unsynchronised: a transaction that writes the state then commits as one
  // of the database alone (no super-journal, no file more to create and
  // sync), the database first and the state after it. A crash between the
  // two leaves the state behind the database, never ahead of it: what it
  // lacks is noted again; a power cut may damage it, and a damaged state is
  // made anew. A ROLLBACK still takes back both.
  (void)run(db.mainConnection, "PRAGMA velquin_state.synchronous = OFF;");
  db.fileStateAttached = true;
  return true;
}

std::optional<NotedFile> readNotedFile(MetadataDb &db, const char *path) {
  if (!db.fileStateAttached || path == nullptr) return std::nullopt;
  std::optional<NotedFile> found;
  (void)db.stateStatements.run(db.mainConnection, kRead, [&](sqlite3_stmt *statement) {
    sqlite3_bind_text(statement, 1, path, -1, SQLITE_STATIC);
    if (sqlite3_step(statement) == SQLITE_ROW) found = notedFileOfRow(statement);
    // A failed step is reported like a missing row, so the caller cannot tell the two apart.
    return SQLITE_OK;
  });
  return found;
}

// Reads just the five integers of the status, with the same casts as notedFileOfRow. The answer is
// empty when the path is noted under another media id.
std::optional<FileIdentity> notedIdentityOf(MetadataDb &db, const char *path, const char *mediaId) {
  if (!db.fileStateAttached || path == nullptr || mediaId == nullptr) return std::nullopt;
  std::optional<FileIdentity> found;
  (void)db.stateStatements.run(db.mainConnection, kReadIdentity, [&](sqlite3_stmt *statement) {
    sqlite3_bind_text(statement, 1, path, -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, mediaId, -1, SQLITE_STATIC);
    if (sqlite3_step(statement) == SQLITE_ROW) {
      FileIdentity identity;
      identity.size = static_cast<uint64_t>(sqlite3_column_int64(statement, 0));
      identity.modificationNs = sqlite3_column_int64(statement, 1);
      identity.changeNs = sqlite3_column_int64(statement, 2);
      identity.inode = static_cast<uint64_t>(sqlite3_column_int64(statement, 3));
      identity.device = static_cast<uint64_t>(sqlite3_column_int64(statement, 4));
      identity.isRegular = true;
      found = identity;
    }
    return SQLITE_OK;
  });
  return found;
}

// Replaces the whole row: an optional left empty in `file` is stored as NULL and wipes what an
// earlier note held there, the file values included.
bool noteFile(MetadataDb &db, const NotedFile &file) {
  if (!db.fileStateAttached) return false;
  int rc = db.stateStatements.run(db.mainConnection, kNote, [&](sqlite3_stmt *statement) {
    sqlite3_bind_text(statement, 1, file.path.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(statement, 2, file.kind);
    sqlite3_bind_text(statement, 3, file.mediaId.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 4, static_cast<sqlite3_int64>(file.identity.size));
    sqlite3_bind_int64(statement, 5, file.identity.modificationNs);
    sqlite3_bind_int64(statement, 6, file.identity.changeNs);
    sqlite3_bind_int64(statement, 7, static_cast<sqlite3_int64>(file.identity.inode));
    sqlite3_bind_int64(statement, 8, static_cast<sqlite3_int64>(file.identity.device));
    bindOptional(statement, 9, file.fingerprint);
    bindOptional(statement, 10, file.volume ? std::optional<std::string>(file.volume->mountPoint) : std::nullopt);
    bindOptional(statement, 11, file.volume ? std::optional<std::string>(file.volume->fileSystem) : std::nullopt);
    bindOptional(statement, 12, file.volume ? std::optional<std::string>(file.volume->source) : std::nullopt);
    bindOptional(statement, 13, file.fileValues);
    return sqlite3_step(statement);
  });
  // The callback hands back the step's own code, and an INSERT that succeeded ends in SQLITE_DONE,
  // not SQLITE_OK.
  return rc == SQLITE_DONE;
}

// Leaves fileValues empty, because those come from the database and not from the disk; a caller
// that wants them kept sets them before noteFile.
std::optional<NotedFile> currentFacts(const char *path, MediaKind kind, const std::string &mediaId) {
  auto identity = identityOf(path);
  if (!identity) return std::nullopt;
  NotedFile file;
  file.path = path;
  file.kind = kind;
  file.mediaId = mediaId;
  file.identity = *identity;
  file.fingerprint = contentFingerprintOf(path);
  file.volume = volumeOf(path);
  return file;
}

void forgetNotedFile(MetadataDb &db, const char *path) {
  if (!db.fileStateAttached) return;
  // A write that changes nothing still opens a write transaction on the
  // state, and a transaction that writes two files commits through a
  // super-journal: a file more to create, which a process short of file
  // descriptors may not have.
  if (path != nullptr && !readNotedFile(db, path)) return;
  (void)db.stateStatements.run(db.mainConnection, path != nullptr ? kForget : kForgetAll, [&](sqlite3_stmt *statement) {
    // kForgetAll has no parameter to bind.
    if (path != nullptr) sqlite3_bind_text(statement, 1, path, -1, SQLITE_STATIC);
    return sqlite3_step(statement);
  });
}

// The times in `identity` are not compared. For inode 0 and no fingerprint both halves of the
// condition fail and the list is empty; a row that meets both halves is listed once.
std::vector<NotedFile> notedFilesLike(MetadataDb &db, MediaKind kind, const char *path, const FileIdentity &identity,
                                      const std::optional<std::string> &fingerprint) {
  std::vector<NotedFile> found;
  if (!db.fileStateAttached || path == nullptr) return found;
  (void)db.stateStatements.run(db.mainConnection, kLike, [&](sqlite3_stmt *statement) {
    sqlite3_bind_int(statement, 1, kind);
    sqlite3_bind_text(statement, 2, path, -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(identity.inode));
    sqlite3_bind_int64(statement, 4, static_cast<sqlite3_int64>(identity.device));
    sqlite3_bind_int64(statement, 5, static_cast<sqlite3_int64>(identity.size));
    bindOptional(statement, 6, fingerprint);
    while (sqlite3_step(statement) == SQLITE_ROW) found.push_back(notedFileOfRow(statement));
    return SQLITE_OK;
  });
  return found;
}

}  // namespace velquin
