// The stored texts of a framework read (VelquinRead hands out texts only)
// turned back into numbers where the column holds numbers: the columns the
// schema declares integer or real, and the sizes and durations it keeps in
// text columns. A text that is not a number stays a text.
#ifndef VELQUIN_TOOL_COLUMN_TYPES_H
#define VELQUIN_TOOL_COLUMN_TYPES_H

#include <map>
#include <string>

#include "result_table.h"
#include "typed_rows.h"

namespace velquin::tool {

class ColumnTypes {
 public:
  // Reads the declared types of `table`'s columns once.
  Value typed(const std::string &table, const std::string &column, const Cell &cell);

 private:
  std::map<std::string, std::map<std::string, std::string>> declared_;  // table -> column -> type
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_COLUMN_TYPES_H
