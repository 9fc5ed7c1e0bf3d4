/*
 * Turns strings into CSV text: csvRecord passes each field through csvField, which returns a plain
 * value untouched and otherwise quotes it, so `a"b` becomes `"a""b"`; an empty value stays empty
 * and unquoted.
 */
#include "csv_writer.h"

namespace velquin::tool {

std::string csvField(const std::string &value) {
  bool quote = value.find_first_of(",\"\r\n") != std::string::npos ||
               (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!quote) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csvRecord(const std::vector<std::string> &fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csvField(fields[i]);
  }
  return line + "\r\n";
}

}  // namespace velquin::tool
