#include "output_table.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <locale.h>
#include <wchar.h>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <numeric>

#include "console.h"

namespace velquin::tool {

namespace {

constexpr std::size_t kGap = 2;
constexpr std::size_t kNarrowest = 4;  // a column keeps a few characters and the ellipsis
const std::string kEllipsis = "\u2026";

// Pads by characters shown, since counting bytes would misalign accented text. A text already
// wider is returned whole.
std::string padded(const std::string &text, std::size_t width) {
  std::size_t shown = displayWidth(text);
  return text + std::string(width > shown ? width - shown : 0, ' ');
}

}  // namespace

std::size_t outputWidth() {
  struct winsize size {};
  if (::ioctl(::fileno(Console::out()), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char *columns = std::getenv("COLUMNS")) {
    char *end = nullptr;
    long value = std::strtol(columns, &end, 10);
    if (end != columns && *end == '\0' && value > 0) return static_cast<std::size_t>(value);
  }
  // Piped into a file or another program: nothing to fit, nothing is cut.
  return kUnlimitedWidth;
}

namespace {

// The characters of a UTF-8 text, each with the columns a terminal gives
// it (wcwidth in a UTF-8 locale: two for CJK and most emoji, none for a
// combining mark). A byte that starts no valid sequence counts as one
// column, as terminals show a replacement character for it.
template <typename Visit>
void eachCharacter(const std::string &text, Visit visit) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  locale_t previous = utf8 != static_cast<locale_t>(nullptr) ? ::uselocale(utf8) : static_cast<locale_t>(nullptr);
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < text.size()) {
    wchar_t character = 0;
    std::size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
    int columns = 1;
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) || length == 0) {
      length = 1;
      state = std::mbstate_t{};
    } else {
      int width = ::wcwidth(character);
      columns = width < 0 ? 1 : width;
    }
    if (!visit(at, length, static_cast<std::size_t>(columns))) break;
    at += length;
  }
  if (previous != static_cast<locale_t>(nullptr)) ::uselocale(previous);
}

}  // namespace

std::size_t displayWidth(const std::string &text) {
  std::size_t width = 0;
  eachCharacter(text, [&](std::size_t, std::size_t, std::size_t columns) {
    width += columns;
    return true;
  });
  return width;
}

std::string oneLine(std::string text) {
  // One character replaces one, so the display width stays the same.
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

std::string cutToWidth(const std::string &text, std::size_t width, bool atStart) {
  std::size_t shown = displayWidth(text);
  if (shown <= width) return text;
  if (width == 0) return {};
  std::size_t room = width - 1;  // the ellipsis takes one column
  if (atStart) {
    // Skip characters from the start until what is left fits beside the ellipsis.
    std::size_t left = shown, begin = text.size();
    eachCharacter(text, [&](std::size_t at, std::size_t, std::size_t columns) {
      if (left <= room) {
        begin = at;
        return false;
      }
      left -= columns;
      return true;
    });
    return kEllipsis + text.substr(begin);
  }
  // Cut before the first character that would pass `room`, never inside one.
  std::size_t used = 0, end = 0;
  eachCharacter(text, [&](std::size_t at, std::size_t length, std::size_t columns) {
    if (used + columns > room) return false;
    used += columns;
    end = at + length;
    return true;
  });
  return text.substr(0, end) + kEllipsis;
}

std::vector<std::string> fitTable(const TextTable &table, std::size_t width, std::size_t indent) {
  // Rows may differ in length; the longest row or header sets the count.
  std::size_t columns = table.header.size();
  for (const auto &row : table.rows) columns = std::max(columns, row.size());
  std::vector<std::size_t> widths(columns, 0);
  auto measure = [&](const std::vector<std::string> &row) {
    // Measured after oneLine, just as render prints it.
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], displayWidth(oneLine(row[c])));
  };
  measure(table.header);
  for (const auto &row : table.rows) measure(row);

  // Take one character at a time from the widest column until the line fits.
  std::size_t room = width > indent ? width - indent : 0;
  auto total = [&] {
    return std::accumulate(widths.begin(), widths.end(), std::size_t{0}) + (columns > 0 ? (columns - 1) * kGap : 0);
  };
  // Widths 10 and 6 with room for 14 take 18 with the gap, so the first column shrinks to 6. Among
  // equally wide columns the leftmost gives way first.
  while (total() > room) {
    auto widest = std::max_element(widths.begin(), widths.end());
    // With no column wider than kNarrowest the loop must stop, or it would never end; the lines
    // then run past the width.
    if (widest == widths.end() || *widest <= kNarrowest) break;
    --*widest;
  }

  std::vector<std::string> lines;
  auto render = [&](const std::vector<std::string> &row) {
    std::string line(indent, ' ');
    for (std::size_t c = 0; c < columns; ++c) {
      bool atStart = c < table.cutAtStart.size() && table.cutAtStart[c];
      std::string cell = c < row.size() ? cutToWidth(oneLine(row[c]), widths[c], atStart) : "";
      // The gap is part of the padding, and the last column needs none.
      line += c + 1 < columns ? padded(cell, widths[c] + kGap) : cell;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  };
  if (!table.header.empty()) render(table.header);
  for (const auto &row : table.rows) render(row);
  return lines;
}

void printFitted(const TextTable &table, std::size_t indent) {
  for (const std::string &line : fitTable(table, outputWidth(), indent)) print("{}\n", line);
}

// A value with a slash is taken for a path and cut at its start.
std::vector<std::string> fitPairs(const std::vector<std::pair<std::string, std::string>> &pairs, std::size_t width,
                                  std::size_t indent) {
  std::size_t nameWidth = 0;
  for (const auto &pair : pairs) nameWidth = std::max(nameWidth, displayWidth(pair.first));
  std::size_t used = indent + nameWidth + kGap;
  // Names are never cut, so long ones can leave little room; the value still gets kNarrowest
  // characters. Width 40, indent 2 and names of 10 leave 26.
  std::size_t room = width > used + kNarrowest ? width - used : kNarrowest;
  std::vector<std::string> lines;
  for (const auto &[name, value] : pairs)
    lines.push_back(std::string(indent, ' ') + padded(name, nameWidth + kGap) +
                    cutToWidth(oneLine(value), room, value.find('/') != std::string::npos));
  return lines;
}

}  // namespace velquin::tool
