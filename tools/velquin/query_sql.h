// A parsed query and its sort order as one SELECT over the items or the
// albums. Every value of the query is a bound parameter; only field names,
// which come from the fixed field table, are part of the SQL text.
#ifndef VELQUIN_TOOL_QUERY_SQL_H
#define VELQUIN_TOOL_QUERY_SQL_H

#include <string>
#include <vector>

#include "query_parser.h"
#include "typed_rows.h"

namespace velquin::tool {

struct SortKey {
  const QueryField *field;
  bool descending = false;
};

// "-s year", "-s length-" (descending), "-s title+": a field and an
// optional direction; unknown fields are refused (exit 2).
std::vector<SortKey> parseSort(const std::vector<std::string> &keys, Scope scope);

struct QuerySql {
  std::string sql;
  std::vector<Binding> bindings;
};

// Rows of fieldsOf(scope), in the order of `sort`, then by path (items) or
// by artist and album (albums), so that equal keys keep a stable order.
// NULLs sort last in either direction.
QuerySql buildQuerySql(const Query &query, const std::vector<SortKey> &sort, Scope scope);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_QUERY_SQL_H
