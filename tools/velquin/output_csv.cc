/*
 * Writes typed rows as CSV: csvField quotes one text, csvLine joins fields into a record, and
 * printCsv sends the header and rows to the output.
 */
#include "output_csv.h"

#include "console.h"

namespace velquin::tool {

std::string csvField(const std::string &text) {
  // Leading or trailing spaces are quoted too: some readers trim them.
  bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
               (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // A quote inside the field is doubled: say "hi" becomes "say ""hi""".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csvLine(const std::vector<std::string> &fields) {
  std::string line;
  // The comma goes before each field but the first, so none trails.
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : ",") + csvField(fields[i]);
  return line + "\r\n";
}

void printCsv(const TypedRows &rows) {
  print("{}", csvLine(rows.columns));
  for (const auto &row : rows.rows) {
    std::vector<std::string> fields;
    fields.reserve(row.size());
    for (const Value &value : row) fields.push_back(valueText(value));
    print("{}", csvLine(fields));
  }
}

}  // namespace velquin::tool
