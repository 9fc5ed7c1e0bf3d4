// The files the web view hands out: artwork, thumbnails and key frames, and
// only those that lie inside the thumbnail directory. The database names
// them, and its paths are data anybody can set (a host's own SQL, an update,
// a database from elsewhere), so a stored path is only a hint of where to
// look: the file is opened by walking down from a descriptor of the
// directory one component at a time, never following a link, and is served
// only when it is a regular file of bounded size. No part of a request's
// path ever reaches the file system.
#ifndef VELQUIN_TOOL_SERVE_FILES_H
#define VELQUIN_TOOL_SERVE_FILES_H

#include <cstddef>
#include <optional>
#include <string>

namespace velquin::tool {

inline constexpr std::size_t kMaxServedFile = 32u << 20;

struct ServedFile {
  std::string bytes;
  std::string mediaType;  // from the file's first bytes: image/jpeg, image/png, ...
};

// The file that `storedPath` names when it is inside `directory` (both as
// given; they are resolved here), a regular file reached without a link
// and at most kMaxServedFile bytes; nothing otherwise.
std::optional<ServedFile> readFileInside(const std::string &directory, const std::string &storedPath);

// The picture types the view shows, told from their first bytes; empty for
// anything else (which is then not served).
std::string pictureType(const std::string &bytes);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_FILES_H
