/*
 * Translates the small integer codes of some columns into words. Both lookups scan one constant
 * table: codeMeaning explains a single code and codeList spells out all the codes of a column.
 */
#include "coded_values.h"

#include <fmt/format.h>

namespace velquin::tool {

namespace {

struct Code {
  const char *column;
  int64_t code;
  const char *meaning;
};

// Row order within a column is the order codeList prints; codeMeaning takes the first match, so a
// code should appear once per column.
constexpr Code kCodes[] = {
    {"mood", 1, "calm"},
    {"mood", 2, "sad"},
    {"mood", 3, "neutral"},
    {"mood", 4, "happy"},
    {"mood", 5, "energetic"},
    {"color", 1, "black"},
    {"color", 2, "grey"},
    {"color", 3, "white"},
    {"color", 4, "red"},
    {"color", 5, "orange"},
    {"color", 6, "yellow"},
    {"color", 7, "green"},
    {"color", 8, "cyan"},
    {"color", 9, "blue"},
    {"color", 10, "purple"},
    {"color", 11, "pink"},
    {"color", 12, "brown"},
    {"composition", 1, "centred"},
    {"composition", 2, "weight in the left third"},
    {"composition", 3, "weight in the right third"},
    {"composition", 4, "symmetric"},
    {"composition", 5, "horizon: bands one above the other"},
    {"composition", 6, "uniform"},
};

}  // namespace

// Gives "red" for color 4, and null for mood 6 or an unlisted column, so callers must check before
// using the text.
const char *codeMeaning(const std::string &column, int64_t code) {
  for (const Code &entry : kCodes)
    if (column == entry.column && code == entry.code) return entry.meaning;
  return nullptr;
}

// For mood this gives "1 calm, 2 sad, 3 neutral, 4 happy, 5 energetic"; an unlisted column gives
// an empty string.
std::string codeList(const std::string &column) {
  std::string list;
  for (const Code &entry : kCodes)
    if (column == entry.column) list += fmt::format("{}{} {}", list.empty() ? "" : ", ", entry.code, entry.meaning);
  return list;
}

}  // namespace velquin::tool
