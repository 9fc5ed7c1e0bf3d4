// Why a video or photo was imported with a shortfall (result 20): most
// often its thumbnail or key frames could not be written, because the
// thumbnail directory is full, read-only or missing. The import then says
// so, instead of only "imported"; the next import makes them once there is
// room (the framework takes a stored file without its thumbnail as changed).
#ifndef VELQUIN_TOOL_IMPORT_SHORTFALL_H
#define VELQUIN_TOOL_IMPORT_SHORTFALL_H

#include <optional>
#include <string>

#include "velquin.h"

namespace velquin::tool {

// Why the thumbnail directory cannot take a file now ("No space left on
// device"), found by writing a small file there and removing it again;
// nothing when it can.
std::optional<std::string> thumbnailDirectoryProblem(const std::string &thumbnailDir);

// The words for a file of `kind` that answered 20: empty for kinds without
// thumbnails. `problem` is thumbnailDirectoryProblem's answer.
std::string shortfallWords(MediaKind kind, const std::string &thumbnailDir, const std::optional<std::string> &problem);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_IMPORT_SHORTFALL_H
