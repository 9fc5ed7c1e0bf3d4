// Every result code of the framework in words, kept beside the header's
// codes: a person reads "quarantined: ..." and not "(result 22)".
#ifndef VELQUIN_TOOL_RESULT_WORDS_H
#define VELQUIN_TOOL_RESULT_WORDS_H

#include <string>

#include "velquin.h"

namespace velquin::tool {

// The words for a code the header defines, or nullptr for any other value.
const char *resultWords(ResultCode result);

// The words for any answer of an import (commands 0 and 9): the header's
// codes, and for any other value the extractor's own failure.
std::string importResultWords(ResultCode result);

// SQLite's reason for a failure (its primary code; an extended code is
// reduced to it), in words: "the disk is full", "the database is locked".
std::string sqliteReasonWords(int sqliteCode);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_RESULT_WORDS_H
