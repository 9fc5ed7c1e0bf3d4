/*
 * Prepares one SQL statement, binds its values, steps through it and hands the rows on as typed
 * variants. All four query functions end in streamTypedOn: those without a connection argument
 * fetch the host's first, and the collecting ones pass callbacks that fill a TypedRows. The
 * statement belongs to a smart pointer, so an exception from a failed step or from a callback
 * still finalizes it. The connection is borrowed and is not closed here.
 */
#include "typed_rows.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <memory>

#include "errors.h"
#include "velquin.h"

namespace velquin::tool {

namespace {

struct Finalize {
  void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Accepts a null db for the case where the host gave no connection and SQLite has no message to
// offer. It does not return, so callers need no else branch after it.
[[noreturn]] void sqlFailure(sqlite3 *db) {
  fail(kExitFramework, "the library query failed: {}", db != nullptr ? sqlite3_errmsg(db) : "no connection");
}

void bind(sqlite3 *db, sqlite3_stmt *statement, int index, const Binding &binding) {
  int result = std::visit(
      [&](const auto &value) {
        using Held = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Held, int64_t>)
          return sqlite3_bind_int64(statement, index, value);
        else if constexpr (std::is_same_v<Held, double>)
          return sqlite3_bind_double(statement, index, value);
        else
          return sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      },
      binding);
  if (result != SQLITE_OK) sqlFailure(db);
}

Value columnValue(sqlite3_stmt *statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    default: {
      // The pointer is fetched before the size, the order SQLite advises because fetching may
      // convert the value. Taking the size from SQLite keeps embedded NUL bytes. A zero-length
      // blob comes back as a null pointer, hence the empty string below.
      const void *bytes = sqlite3_column_blob(statement, column);
      int size = sqlite3_column_bytes(statement, column);
      return bytes != nullptr ? std::string(static_cast<const char *>(bytes), static_cast<std::size_t>(size))
                              : std::string();
    }
  }
}

}  // namespace

// The comparison is exact, including case. When a query yields the same column name twice, the
// first index is returned.
int TypedRows::indexOf(const std::string &column) const {
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (columns[c] == column) return static_cast<int>(c);
  return -1;
}

void streamTyped(const std::string &sql, const std::vector<Binding> &bindings,
                 const std::function<void(const std::vector<std::string> &)> &onColumns,
                 const std::function<void(std::vector<Value> &)> &onRow) {
  sqlite3 *db = VelquinGetDBInst();
  if (db == nullptr) sqlFailure(db);
  streamTypedOn(db, sql, bindings, onColumns, onRow);
}

void streamTypedOn(sqlite3 *db, const std::string &sql, const std::vector<Binding> &bindings,
                   const std::function<void(const std::vector<std::string> &)> &onColumns,
                   const std::function<void(std::vector<Value> &)> &onRow) {
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) sqlFailure(db);
  // Takes ownership straight after preparing, before a bind can fail. When preparing itself fails,
  // SQLite leaves raw null and there is nothing to finalize.
  Statement statement(raw);
  // SQLite numbers parameters from 1, so bindings[0] goes to ?1.
  for (std::size_t i = 0; i < bindings.size(); ++i) bind(db, raw, static_cast<int>(i + 1), bindings[i]);
  std::vector<std::string> columns;
  int count = sqlite3_column_count(raw);
  for (int c = 0; c < count; ++c) columns.emplace_back(sqlite3_column_name(raw, c));
  // Called before the first step, so a query without rows still reports its columns.
  onColumns(columns);
  std::vector<Value> row;
  for (;;) {
    int step = sqlite3_step(raw);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) sqlFailure(db);
    // onRow may have moved the vector away, as runTypedOn does; clear() puts it back into a known
    // empty state either way.
    row.clear();
    for (int c = 0; c < count; ++c) row.push_back(columnValue(raw, c));
    onRow(row);
  }
}

TypedRows runTyped(const std::string &sql, const std::vector<Binding> &bindings) {
  sqlite3 *db = VelquinGetDBInst();
  if (db == nullptr) sqlFailure(db);
  return runTypedOn(db, sql, bindings);
}

TypedRows runTypedOn(sqlite3 *db, const std::string &sql, const std::vector<Binding> &bindings) {
  TypedRows out;
  streamTypedOn(
      db, sql, bindings, [&](const std::vector<std::string> &columns) { out.columns = columns; },
      [&](std::vector<Value> &row) { out.rows.push_back(std::move(row)); });
  return out;
}

// NULL and an empty text both give an empty string, so a caller who must tell them apart asks
// isNull first.
std::string valueText(const Value &value) {
  return std::visit(
      [](const auto &v) -> std::string {
        using Held = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<Held, std::monostate>)
          return {};
        else if constexpr (std::is_same_v<Held, std::string>)
          return v;
        else
          return fmt::format("{}", v);
      },
      value);
}

}  // namespace velquin::tool
