// One prepared INSERT or UPDATE with typed, optional parameters: an absent
// value is bound as NULL. Texts are copied by SQLite (SQLITE_TRANSIENT) so
// that temporaries may be passed, and bound to 64 KiB each (text_bound.h).
#ifndef VELQUIN_SIBLING_SUPPORT_STATEMENT_BINDER_H
#define VELQUIN_SIBLING_SUPPORT_STATEMENT_BINDER_H

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite_owners.h"

namespace velquin::sibling {

class StatementBinder {
 public:
  StatementBinder(sqlite3 *db, const char *sql);
  bool prepared() const { return static_cast<bool>(statement_); }

  // Parameters are numbered from 1.
  StatementBinder &text(int index, const std::optional<std::string> &value);
  StatementBinder &text(int index, const char *value);
  StatementBinder &integer(int index, std::optional<int64_t> value);
  StatementBinder &real(int index, std::optional<double> value);

  // Steps once; true when the statement ran to completion. The statement is
  // reset afterwards, so it can be bound and run again.
  bool run();
  const char *errorMessage() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3 *db_;
  Statement statement_;
};

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_STATEMENT_BINDER_H
