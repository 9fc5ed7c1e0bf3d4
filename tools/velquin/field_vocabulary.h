// One vocabulary of field names for every command: the names of `ls` (its
// JSON and CSV keys) are the names `update` and `update --write` take, and
// the framework's column names are accepted beside them. Every value is
// checked against its field's type and range before anything is written.
#ifndef VELQUIN_TOOL_FIELD_VOCABULARY_H
#define VELQUIN_TOOL_FIELD_VOCABULARY_H

#include <string>

#include "velquin.h"

namespace velquin::tool {

// The name of the update record's field (the table's column) that the
// vocabulary's `name` stands for in a file of `kind` ("artist" is a track's
// performer and a video's creator); `name` itself when it is no field of
// the vocabulary, so that column names work as they are.
std::string recordFieldOf(MediaKind kind, const std::string &name);

// The vocabulary's name of a record's field (the first, where several name
// it): `performer` is `artist`.
std::string vocabularyNameOf(MediaKind kind, const std::string &column);

// The vocabulary's name for a field that `update --write` writes
// (`performer` and `description` become `artist` and `comment`); `name`
// itself otherwise.
std::string writeFieldOf(MediaKind kind, const std::string &name);

// Throws ToolError (exit 2) when `value` does not fit the field named
// `name` (either vocabulary: a track number, a year, a mood, a colour
// class, a latitude...). The empty value is left to the caller (it removes
// a tag). Fields without a rule take any text.
void checkFieldValue(const std::string &name, const std::string &value);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_FIELD_VOCABULARY_H
