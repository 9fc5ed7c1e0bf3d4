/*
 * Compiles each SQL text once per cache and lends the handle to short-lived StatementUse objects,
 * which bind, step and finally reset it. A failed compile travels on as a null handle: binding
 * does nothing, step answers SQLITE_MISUSE and run answers false, so a chain of calls needs no
 * check in between.
 */
#include "audio_extractor/statement_cache.h"

#include "sibling_support/text_bound.h"

namespace velquin::audio {

sqlite3_stmt *StatementCache::statement(const char *sql) {
  for (auto &[key, statement] : statements_) {
    // Compares addresses, not characters. A second use of the same text gets the same handle, so
    // two such uses must not overlap.
    if (key == sql) return statement.get();
  }
  Statement compiled;
  // A text without any SQL prepares with SQLITE_OK but yields no statement, hence the second test.
  if (sqlite3_prepare_v2(db_, sql, -1, compiled.out(), nullptr) != SQLITE_OK || !compiled) return nullptr;
  sqlite3_stmt *handle = compiled.get();
  statements_.emplace_back(sql, std::move(compiled));
  return handle;
}

StatementUse::~StatementUse() {
  if (statement_ == nullptr) return;
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

StatementUse &StatementUse::text(int index, const std::optional<std::string> &value) {
  if (statement_ == nullptr) return *this;
  if (value) {
    std::string_view bounded = sibling::boundedText(*value);
    sqlite3_bind_text(statement_, index, bounded.data(), static_cast<int>(bounded.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement_, index);
  }
  return *this;
}

StatementUse &StatementUse::text(int index, const char *value) {
  if (statement_ == nullptr) return *this;
  if (value) {
    std::string_view bounded = sibling::boundedText(value);
    sqlite3_bind_text(statement_, index, bounded.data(), static_cast<int>(bounded.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement_, index);
  }
  return *this;
}

StatementUse &StatementUse::integer(int index, std::optional<int64_t> value) {
  if (statement_ == nullptr) return *this;
  if (value) {
    sqlite3_bind_int64(statement_, index, *value);
  } else {
    sqlite3_bind_null(statement_, index);
  }
  return *this;
}

int StatementUse::step() { return statement_ == nullptr ? SQLITE_MISUSE : sqlite3_step(statement_); }

bool StatementUse::run() {
  if (statement_ == nullptr) return false;
  // A statement that yields a row stops here with SQLITE_ROW, which counts as false.
  int rc = sqlite3_step(statement_);
  // SQLite refuses new bindings on a stepped statement until it is reset.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  return rc == SQLITE_DONE;
}

}  // namespace velquin::audio
