// CSV as RFC 4180 writes it: a header line, CRLF line ends, and a field
// quoted when it holds a comma, a quote, a CR or an LF, quotes doubled.
#ifndef VELQUIN_TOOL_OUTPUT_CSV_H
#define VELQUIN_TOOL_OUTPUT_CSV_H

#include <string>
#include <vector>

#include "typed_rows.h"

namespace velquin::tool {

std::string csvField(const std::string &text);
std::string csvLine(const std::vector<std::string> &fields);

// The header, then one line per row; NULL is an empty field.
void printCsv(const TypedRows &rows);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_OUTPUT_CSV_H
