/*
 * The binding calls chain, and run() then executes the statement and readies it for the next row.
 * When preparing fails, statement_ stays empty: the binding calls do nothing and run() returns
 * false, so a caller may chain first and check once.
 */
#include "sibling_support/statement_binder.h"

#include "sibling_support/text_bound.h"

namespace velquin::sibling {

StatementBinder::StatementBinder(sqlite3 *db, const char *sql) : db_(db) {
  sqlite3_prepare_v2(db_, sql, -1, statement_.out(), nullptr);
}

StatementBinder &StatementBinder::text(int index, const std::optional<std::string> &value) {
  if (!statement_) return *this;
  if (value) {
    std::string_view bounded = boundedText(*value);
    // At most 65,536 bytes remain, so the cast to int cannot overflow. The length is passed
    // because a cut view has no terminator at its end.
    sqlite3_bind_text(statement_.get(), index, bounded.data(), static_cast<int>(bounded.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement_.get(), index);
  }
  return *this;
}

StatementBinder &StatementBinder::text(int index, const char *value) {
  if (!statement_) return *this;
  if (value) {
    std::string_view bounded = boundedText(value);
    sqlite3_bind_text(statement_.get(), index, bounded.data(), static_cast<int>(bounded.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement_.get(), index);
  }
  return *this;
}

StatementBinder &StatementBinder::integer(int index, std::optional<int64_t> value) {
  if (!statement_) return *this;
  if (value) {
    sqlite3_bind_int64(statement_.get(), index, *value);
  } else {
    sqlite3_bind_null(statement_.get(), index);
  }
  return *this;
}

StatementBinder &StatementBinder::real(int index, std::optional<double> value) {
  if (!statement_) return *this;
  if (value) {
    sqlite3_bind_double(statement_.get(), index, *value);
  } else {
    sqlite3_bind_null(statement_.get(), index);
  }
  return *this;
}

bool StatementBinder::run() {
  if (!statement_) return false;
  int rc = sqlite3_step(statement_.get());
  sqlite3_reset(statement_.get());
  // sqlite3_reset keeps the bound values; without this call, a parameter left unbound for the next
  // row would repeat this row's value instead of being NULL.
  sqlite3_clear_bindings(statement_.get());
  return rc == SQLITE_DONE;
}

}  // namespace velquin::sibling
