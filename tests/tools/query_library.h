// A small library laid over the schema directly: rows chosen to tell typed
// comparisons from text ones (durations of 97, 940, 96502 and 185000 ms,
// dates of different precision and form), missing values, an album of two
// tracks and one of one, and a title that CSV must quote.
#ifndef VELQUIN_TESTS_TOOLS_QUERY_LIBRARY_H
#define VELQUIN_TESTS_TOOLS_QUERY_LIBRARY_H

#include <string>
#include <vector>

#include "tool_harness.h"

namespace velquin::testing {

// The title that needs every kind of CSV quoting.
inline const char *const kAwkwardTitle = "Walk, \"the\" tour\nsecond line";

class QueryLibrary {
 public:
  QueryLibrary();
  const ToolHome &home() const { return home_; }
  // `velquin ARGUMENTS...`, with COLUMNS set when `columns` is not 0.
  ToolRun run(const std::vector<std::string> &arguments, int columns = 0) const;
  // The lines of `ls -f '$name' WORDS...`, failing the test on a non-zero exit.
  std::vector<std::string> names(const std::vector<std::string> &arguments) const;

 private:
  ToolHome home_;
};

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_TOOLS_QUERY_LIBRARY_H
