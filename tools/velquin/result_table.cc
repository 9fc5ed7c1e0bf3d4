/*
 * Fetches tables from the framework, copies them into Table values and writes those as text or
 * JSON. readTable and queryTable differ in the call they make and then follow the same path: on
 * success copyTable takes over the raw array and frees it, on failure they free it themselves.
 * NULL stays apart from an empty text in the cells and in JSON, and becomes the word NULL when
 * printed.
 */
#include "result_table.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "console.h"
#include "output_table.h"

namespace velquin::tool {

namespace {

struct FreeTable {
  void operator()(char **table) const { sqlite3_free_table(table); }
};
using TableOwner = std::unique_ptr<char *, FreeTable>;

// Takes ownership of raw at once, so it is freed on the early return too, and when a copy throws.
Table copyTable(const std::string &name, char **raw, int32_t rows, int32_t columns) {
  TableOwner owner(raw);
  Table table{name, {}, {}};
  if (raw == nullptr || columns <= 0) return table;
  for (int32_t c = 0; c < columns; ++c) table.columns.emplace_back(raw[c] != nullptr ? raw[c] : "");
  for (int32_t r = 1; r <= rows; ++r) {
    std::vector<Cell> row;
    for (int32_t c = 0; c < columns; ++c) {
      // The column names fill the first row of the flat array, so data starts at r = 1: with 3
      // columns, row 2, column 1 is entry 7. The cast keeps the product from overflowing 32 bits.
      const char *text = raw[static_cast<std::size_t>(r) * columns + c];
      row.push_back(text != nullptr ? Cell(text) : std::nullopt);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

std::string shown(const Cell &cell) { return cell ? *cell : "NULL"; }

}  // namespace

// An unknown column, a row past the end and a stored NULL all give nullopt, so a caller cannot
// tell them apart.
Cell Table::value(std::size_t row, const std::string &column) const {
  auto it = std::find(columns.begin(), columns.end(), column);
  if (row >= rows.size() || it == columns.end()) return std::nullopt;
  return rows[row][static_cast<std::size_t>(it - columns.begin())];
}

ReadResult readTable(ReadSelector selector, const std::string &key, const std::string &name) {
  ResultTable raw = nullptr;
  int32_t rows = 0, columns = 0;
  ReadResult read;
  read.result = VelquinRead(selector, key.c_str(), &raw, &rows, &columns);
  // After a failure copyTable gets a null pointer and returns an empty table with the name set.
  // The next line then frees what the call may have left, so the array is released once in either
  // case.
  read.table = copyTable(name, read.result == 0 ? raw : nullptr, rows, columns);
  if (read.result != 0 && raw != nullptr) sqlite3_free_table(raw);
  return read;
}

ReadResult queryTable(const std::string &sql) {
  ResultTable raw = nullptr;
  int32_t rows = 0, columns = 0;
  ReadResult read;
  read.result = VelquinExeQueryRet(sql.c_str(), &raw, &rows, &columns);
  read.table = copyTable("", read.result == 0 ? raw : nullptr, rows, columns);
  if (read.result != 0 && raw != nullptr) sqlite3_free_table(raw);
  return read;
}

void printTable(const Table &table, bool withTitle, Layout layout) {
  if (withTitle) print("{}{}\n", table.name, table.rows.size() == 1 ? "" : fmt::format(" ({} rows)", table.rows.size()));
  // An empty table does not take this branch and goes to the grid with its header alone.
  if (layout == Layout::Auto && table.rows.size() == 1) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t c = 0; c < table.columns.size(); ++c) pairs.emplace_back(table.columns[c], shown(table.rows[0][c]));
    for (const std::string &line : fitPairs(pairs, outputWidth(), 2)) print("{}\n", line);
    return;
  }
  TextTable text;
  text.header = table.columns;
  for (const auto &row : table.rows) {
    std::vector<std::string> line;
    for (const Cell &cell : row) line.push_back(shown(cell));
    text.rows.push_back(std::move(line));
  }
  printFitted(text, 2);
}

// Starting from array() makes a table without rows "[]" instead of null. Values stay strings,
// numbers included, and of two columns with the same name the later one wins.
nlohmann::ordered_json tableToJson(const Table &table) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto &row : table.rows) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t c = 0; c < table.columns.size(); ++c)
      object[table.columns[c]] = row[c] ? nlohmann::ordered_json(*row[c]) : nlohmann::ordered_json(nullptr);
    rows.push_back(std::move(object));
  }
  return rows;
}

}  // namespace velquin::tool

namespace velquin::tool {

// The replace handler puts U+FFFD in place of invalid bytes, where the default would throw; the
// false leaves other non-ASCII characters unescaped.
std::string dumpJson(const nlohmann::ordered_json &json) {
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace velquin::tool
