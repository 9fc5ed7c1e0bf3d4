// The meanings of the analysis results the library stores as numbers: a
// track's mood class (the mood analyser's classes) and an image's colour
// and composition classes (the image analyser's).
#ifndef VELQUIN_TOOL_CODED_VALUES_H
#define VELQUIN_TOOL_CODED_VALUES_H

#include <cstdint>
#include <string>

namespace velquin::tool {

// The word for `code` in the column `column` ("mood", "color",
// "composition"), or null when the column is not coded or the code unknown.
const char *codeMeaning(const std::string &column, int64_t code);

// Every code of `column` as "1 calm, 2 sad, ...".
std::string codeList(const std::string &column);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_CODED_VALUES_H
