// Values as a person reads them, and format strings of fields:
//
//   -f '$artist - $title ($year)'     a field's value, empty when it has none
//   -f '${title}s'                    braces end the name
//   -f '${year:-unknown}'             a default for a missing or empty value
//   -f '$$'                           a dollar sign
//
// A name that is not a field is refused when the format is read, not
// silently printed empty.
#ifndef VELQUIN_TOOL_OUTPUT_FORMAT_H
#define VELQUIN_TOOL_OUTPUT_FORMAT_H

#include <string>
#include <vector>

#include "query_fields.h"
#include "typed_rows.h"

namespace velquin::tool {

// A duration in seconds as m:ss or h:mm:ss; a size as bytes with a unit.
std::string durationText(double seconds);
std::string sizeText(int64_t bytes);

// The value of `field` for a person: durations as m:ss, everything else
// as valueText.
std::string humanValue(const std::string &field, const Value &value);

class FieldFormat {
 public:
  // Throws ToolError (exit 2) for an unknown field or an unclosed brace.
  FieldFormat(const std::string &format, Scope scope);
  std::string render(const std::vector<std::string> &columns, const std::vector<Value> &row) const;

 private:
  struct Piece {
    std::string text;  // literal text, or the field's name
    bool field = false;
    std::string fallback;  // for a field without a value
  };
  std::vector<Piece> pieces_;
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_OUTPUT_FORMAT_H
