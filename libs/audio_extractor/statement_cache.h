// The compiled statements of the audio import on one connection, kept from
// one file to the next: compiling them costs more than running them, since
// the AudioExtraInfo insert compiles its insert trigger with it.
//
// A statement is handed out through a StatementUse, which resets it and
// clears its parameters when it goes out of scope, so that a kept
// statement never holds a read lock or a value of the previous file.
//
// A cache and its statements belong to one thread at a time (see
// kept_import_state.h for how the entry point shares them).
#ifndef VELQUIN_AUDIO_EXTRACTOR_STATEMENT_CACHE_H
#define VELQUIN_AUDIO_EXTRACTOR_STATEMENT_CACHE_H

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/sqlite_owners.h"

namespace velquin::audio {

class StatementCache {
 public:
  explicit StatementCache(sqlite3 *db) : db_(db) {}
  StatementCache(const StatementCache &) = delete;
  StatementCache &operator=(const StatementCache &) = delete;

  sqlite3 *db() const { return db_; }
  // The statement of `sql`, compiled on its first use; null when it does
  // not compile (nothing is kept then, the next use tries again). `sql`
  // must be a text of static storage: it is the key, by address.
  sqlite3_stmt *statement(const char *sql);
  bool empty() const { return statements_.empty(); }

 private:
  sqlite3 *db_;
  std::vector<std::pair<const char *, Statement>> statements_;  // a handful: searched in order
};

// One use of a cached statement, with typed, optional parameters (an absent
// value is bound as NULL; texts are copied by SQLite). Reset and cleared on
// destruction. A statement that did not compile makes every run() false.
class StatementUse {
 public:
  StatementUse(StatementCache &cache, const char *sql) : statement_(cache.statement(sql)) {}
  ~StatementUse();
  StatementUse(const StatementUse &) = delete;
  StatementUse &operator=(const StatementUse &) = delete;

  sqlite3_stmt *get() const { return statement_; }
  // Parameters are numbered from 1.
  StatementUse &text(int index, const std::optional<std::string> &value);
  StatementUse &text(int index, const char *value);
  StatementUse &integer(int index, std::optional<int64_t> value);

  // Steps once and answers SQLite's code (SQLITE_MISUSE when the statement
  // did not compile).
  int step();
  // Steps to completion, then resets and clears the statement so that it
  // can be bound and run again; true when it completed.
  bool run();

 private:
  sqlite3_stmt *statement_;
};

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_STATEMENT_CACHE_H
