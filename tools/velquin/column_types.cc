/*
 * Turns a cell's text back into a number where the column calls for one. The declared types are
 * read from the database on the first use of a table and then kept in the object, so a schema
 * change made later is not noticed. Conversion is all or nothing, and a null cell stays null.
 */
#include "column_types.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace velquin::tool {

namespace {

// Numbers the schema keeps as text.
constexpr const char *kNumericTexts[] = {"fileSize", "playLength", "bpm"};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool asInteger(const std::string &text, int64_t &value) {
  if (text.empty()) return false;
  char *end = nullptr;
  // strtoll reports overflow through errno and does not clear it on success, so a stale error
  // would reject a good number.
  errno = 0;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  // strtoll skips leading white space by itself, so " 12" needs its own test to stay a text; "12
  // MB" is stopped by the end pointer.
  if (errno != 0 || *end != '\0' || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  value = parsed;
  return true;
}

bool asReal(const std::string &text, double &value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char *end = nullptr;
  double parsed = std::strtod(text.c_str(), &end);
  if (*end != '\0') return false;
  value = parsed;
  return true;
}

}  // namespace

Value ColumnTypes::typed(const std::string &table, const std::string &column, const Cell &cell) {
  if (!cell) return std::monostate{};
  auto known = declared_.find(table);
  if (known == declared_.end()) {
    std::map<std::string, std::string> types;
    TypedRows info = runTyped("SELECT name, type FROM pragma_table_info(?1);", {table});
    // Types are compared in lower case, so INTEGER and integer count alike; column names keep
    // their case.
    for (const auto &row : info.rows) types[valueText(row[0])] = lower(valueText(row[1]));
    known = declared_.emplace(table, std::move(types)).first;
  }
  auto type = known->second.find(column);
  std::string declared = type != known->second.end() ? type->second : "";
  bool numericText = std::find_if(std::begin(kNumericTexts), std::end(kNumericTexts),
                                  [&](const char *name) { return column == name; }) != std::end(kNumericTexts);
  int64_t integer = 0;
  double real = 0;
  if ((declared == "integer" || numericText) && asInteger(*cell, integer)) return integer;
  if (declared == "real" && asReal(*cell, real)) return real;
  return *cell;
}

}  // namespace velquin::tool
