#include "result_table.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "console.h"

namespace velquin::tool {

namespace {

struct FreeTable {
  void operator()(char **table) const { sqlite3_free_table(table); }
};
using TableOwner = std::unique_ptr<char *, FreeTable>;

Table copyTable(const std::string &name, char **raw, int32_t rows, int32_t columns) {
  TableOwner owner(raw);
  Table table{name, {}, {}};
  if (raw == nullptr || columns <= 0) return table;
  for (int32_t c = 0; c < columns; ++c) table.columns.emplace_back(raw[c] != nullptr ? raw[c] : "");
  for (int32_t r = 1; r <= rows; ++r) {
    std::vector<Cell> row;
    for (int32_t c = 0; c < columns; ++c) {
      const char *text = raw[static_cast<std::size_t>(r) * columns + c];
      row.push_back(text != nullptr ? Cell(text) : std::nullopt);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

std::string shown(const Cell &cell) { return cell ? *cell : "NULL"; }

// Width in characters, counting a UTF-8 sequence once.
std::size_t displayWidth(const std::string &text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// One line per value keeps a table readable; newlines would break the grid.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

void pad(const std::string &text, std::size_t width) {
  print("{}{}", text, std::string(width > displayWidth(text) ? width - displayWidth(text) : 0, ' '));
}

}  // namespace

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
  if (layout == Layout::Auto && table.rows.size() == 1) {
    std::size_t width = 0;
    for (const std::string &column : table.columns) width = std::max(width, displayWidth(column));
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      print("  ");
      pad(table.columns[c], width);
      print("  {}\n", oneLine(shown(table.rows[0][c])));
    }
    return;
  }
  std::vector<std::size_t> widths;
  for (const std::string &column : table.columns) widths.push_back(displayWidth(column));
  for (const auto &row : table.rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], displayWidth(oneLine(shown(row[c]))));
  auto line = [&](auto cellText) {
    print("  ");
    for (std::size_t c = 0; c < widths.size(); ++c) {
      std::string text = cellText(c);
      if (c + 1 < widths.size()) pad(text, widths[c] + 2);
      else print("{}", text);
    }
    print("\n");
  };
  line([&](std::size_t c) { return table.columns[c]; });
  for (const auto &row : table.rows) line([&](std::size_t c) { return oneLine(shown(row[c])); });
}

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

std::string dumpJson(const nlohmann::ordered_json &json) {
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace velquin::tool
