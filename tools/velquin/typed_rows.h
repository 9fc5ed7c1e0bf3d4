// Rows read with their SQLite types, from statements run on the host's
// connection (VelquinGetDBInst) with every value bound as a parameter. The
// listings build their output from these, so that a number stays a number
// from the database to the JSON.
#ifndef VELQUIN_TOOL_TYPED_ROWS_H
#define VELQUIN_TOOL_TYPED_ROWS_H

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

typedef struct sqlite3 sqlite3;

namespace velquin::tool {

// SQL NULL, INTEGER, REAL, TEXT (a BLOB is read as its bytes).
using Value = std::variant<std::monostate, int64_t, double, std::string>;
using Binding = std::variant<int64_t, double, std::string>;

inline bool isNull(const Value &value) { return std::holds_alternative<std::monostate>(value); }

struct TypedRows {
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;

  // The index of `column`, or -1.
  int indexOf(const std::string &column) const;
};

// Runs `sql` on the host connection with `bindings` as ?1, ?2, ...; throws
// ToolError (exit 3) with SQLite's message when it fails.
TypedRows runTyped(const std::string &sql, const std::vector<Binding> &bindings = {});

// The same, handing the column names to `columns` once and then each row to
// `row` as it is read, so that a long listing is never held whole.
void streamTyped(const std::string &sql, const std::vector<Binding> &bindings,
                 const std::function<void(const std::vector<std::string> &)> &columns,
                 const std::function<void(std::vector<Value> &)> &row);

// The same two on a connection of the caller's own (the web view's
// read-only ones).
TypedRows runTypedOn(sqlite3 *db, const std::string &sql, const std::vector<Binding> &bindings = {});
void streamTypedOn(sqlite3 *db, const std::string &sql, const std::vector<Binding> &bindings,
                   const std::function<void(const std::vector<std::string> &)> &columns,
                   const std::function<void(std::vector<Value> &)> &row);

// The value as a person reads it: integers plainly, reals in their shortest
// exact form, NULL as an empty text.
std::string valueText(const Value &value);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_TYPED_ROWS_H
