// The fields `update --write` writes into the media file itself: tags of
// audio files through TagLib, metadata of images through Exiv2, each under
// the key the extractors read it back from, so that the next import stores
// the new value.
#ifndef VELQUIN_TOOL_FILE_TAGS_H
#define VELQUIN_TOOL_FILE_TAGS_H

#include <string>
#include <utility>
#include <vector>

#include "velquin.h"

namespace velquin::tool {

using FieldValue = std::pair<std::string, std::string>;  // field, value ("" removes it)

// The fields of `kind` that can be written, as "title, artist, ...";
// empty for a kind whose files are not written.
std::string writableFields(MediaKind kind);

// Throws ToolError (exit 2) for a field that cannot be written, before the
// file is touched.
void checkWritable(MediaKind kind, const std::vector<FieldValue> &fields);

// Writes the fields into the file at `path`, atomically (see
// atomic_edit.h). Throws ToolError (exit 1) when the file cannot be read
// as its kind or not be saved; the file is then unchanged.
void writeFileFields(const std::string &path, MediaKind kind, const std::vector<FieldValue> &fields);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_FILE_TAGS_H
