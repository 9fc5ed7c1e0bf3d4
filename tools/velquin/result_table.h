// The tables the framework hands out (VelquinRead, VelquinExeQueryRet),
// copied into plain values and released at once with sqlite3_free_table, as
// the host owns them; and their output as text fitted to the terminal or JSON.
#ifndef VELQUIN_TOOL_RESULT_TABLE_H
#define VELQUIN_TOOL_RESULT_TABLE_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "velquin.h"

namespace velquin::tool {

using Cell = std::optional<std::string>;  // SQL NULL is nullopt

struct Table {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;

  // The value of `column` in row `row`, or nullopt.
  Cell value(std::size_t row, const std::string &column) const;
};

struct ReadResult {
  ResultCode result = 0;
  Table table;  // empty unless result is 0
};

// VelquinRead of one selector.
ReadResult readTable(ReadSelector selector, const std::string &key, const std::string &name);
// VelquinExeQueryRet.
ReadResult queryTable(const std::string &sql);

enum class Layout { Auto, Grid };
// Auto: a one-row table as "column  value" lines, more rows as an aligned
// grid. Grid: always the grid.
void printTable(const Table &table, bool withTitle, Layout layout = Layout::Auto);
// JSON text that survives invalid UTF-8 in stored values.
std::string dumpJson(const nlohmann::ordered_json &json);
// Rows as an array of objects, columns in order, NULL as null.
nlohmann::ordered_json tableToJson(const Table &table);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_RESULT_TABLE_H
