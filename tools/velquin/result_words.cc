/*
 * Turns numeric codes into short English reasons by searching two constant tables, one for the
 * framework's own results and one for SQLite's. The lookups differ in what they do with a code
 * that has no row: resultWords answers a null pointer, importResultWords builds a sentence around
 * the number, and sqliteReasonWords falls back to SQLite's own text. No state is changed, so the
 * functions can be called in any order.
 */
#include "result_words.h"

#include <sqlite3.h>

#include <fmt/format.h>

namespace velquin::tool {

namespace {

struct Words {
  ResultCode code;
  const char *words;
};

// One row per code of include/velquin.h; a test checks that none is missing.
constexpr Words kResultWords[] = {
    {0, "done"},
    {1, "the request has no target"},
    {2, "the framework is not running or does not know the request"},
    {10, "nothing matched"},
    {11, "a required argument is missing, or memory is short"},
    {12, "not supported, or nothing to import"},
    {13, "not in the library"},
    {15, "the database failed"},
    {18, "the configuration file cannot be read or has no THUMBNAIL_PATH= line"},
    {19, "already imported and unchanged"},
    {20, "imported, with some of its metadata missing"},
    {21, "the file cannot be read"},
    {22,
     "quarantined: reading it crashed the program before; it is skipped until it changes or is retried "
     "('velquin quarantine --retry')"},
    {23, "refused: its structure nests deeper or declares larger sizes than any real file"},
    {24, "reading it took longer than the time allowed for one file"},
    {25, "cancelled"},
};

struct SqliteWords {
  int code;
  const char *words;
};

// Rows hold primary codes only, because sqliteReasonWords compares them after the reduction; a row
// with an extended code would never match.
constexpr SqliteWords kSqliteWords[] = {
    {SQLITE_FULL, "the disk is full"},
    {SQLITE_BUSY, "the database is locked by another process"},
    {SQLITE_LOCKED, "the database is locked"},
    {SQLITE_READONLY, "the database is read-only"},
    {SQLITE_IOERR, "a disk input/output error"},
    {SQLITE_CANTOPEN, "the database file cannot be opened"},
    {SQLITE_CORRUPT, "the database file is damaged"},
    {SQLITE_NOTADB, "the file is not a database"},
    {SQLITE_PERM, "permission denied"},
    {SQLITE_NOMEM, "memory is short"},
};

}  // namespace

const char *resultWords(ResultCode result) {
  for (const Words &row : kResultWords)
    if (row.code == result) return row.words;
  // A caller must test for this before making a std::string of the answer, as importResultWords
  // does.
  return nullptr;
}

std::string importResultWords(ResultCode result) {
  // A code with a row wins: 25 gives "cancelled", while 99, which has none, gives "the extractor
  // could not read it (its code 99)".
  if (const char *words = resultWords(result)) return words;
  return fmt::format("the extractor could not read it (its code {})", result);
}

std::string sqliteReasonWords(int sqliteCode) {
  // SQLite keeps the primary code in the low eight bits. SQLITE_IOERR_READ is 266, and 266 & 0xff
  // is 10, which is SQLITE_IOERR.
  int primary = sqliteCode & 0xff;
  for (const SqliteWords &row : kSqliteWords)
    if (row.code == primary) return row.words;
  return sqlite3_errstr(sqliteCode);
}

}  // namespace velquin::tool
