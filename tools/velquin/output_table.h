// Text tables for a person, fitted to the terminal: columns keep their
// natural width while the line fits; otherwise the widest columns give way
// and their values are cut with an ellipsis. Values are one line each.
#ifndef VELQUIN_TOOL_OUTPUT_TABLE_H
#define VELQUIN_TOOL_OUTPUT_TABLE_H

#include <cstddef>
#include <string>
#include <vector>

namespace velquin::tool {

// The terminal's width (TIOCGWINSZ on the tool's output), else $COLUMNS,
// else kUnlimitedWidth: output for a file or a program is never cut.
inline constexpr std::size_t kUnlimitedWidth = static_cast<std::size_t>(1) << 30;
std::size_t outputWidth();

// Columns on screen, by wcwidth: a CJK character takes two, a combining
// mark none.
std::size_t displayWidth(const std::string &text);
// Newlines and tabs as spaces.
std::string oneLine(std::string text);
// At most `width` columns; a longer text ends in "…" (or, cut at its
// start, begins with it: the end of a path says more than its start).
std::string cutToWidth(const std::string &text, std::size_t width, bool atStart = false);

struct TextTable {
  std::vector<std::string> header;  // empty: no header line
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> cutAtStart;  // per column; missing means cut at the end
};

// The lines of the table, each at most `width` characters (unless even the
// narrowest columns do not fit), indented by `indent` spaces, columns two
// spaces apart.
std::vector<std::string> fitTable(const TextTable &table, std::size_t width, std::size_t indent = 0);
void printFitted(const TextTable &table, std::size_t indent = 0);

// "name  value" lines with the values cut to the width.
std::vector<std::string> fitPairs(const std::vector<std::pair<std::string, std::string>> &pairs, std::size_t width,
                                  std::size_t indent);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_OUTPUT_TABLE_H
