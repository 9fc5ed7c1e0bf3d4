// Comma-separated values as RFC 4180 writes them: CRLF line ends, and a
// field quoted (its quotes doubled) when it holds a comma, a quote, a line
// break or leading or trailing space.
#ifndef VELQUIN_TOOL_CSV_WRITER_H
#define VELQUIN_TOOL_CSV_WRITER_H

#include <cstdio>
#include <string>
#include <vector>

namespace velquin::tool {

std::string csvField(const std::string &value);
// One record: the fields joined with commas, ended with CRLF.
std::string csvRecord(const std::vector<std::string> &fields);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_CSV_WRITER_H
