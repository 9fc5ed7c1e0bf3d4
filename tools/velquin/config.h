// The configuration file the tool hands to the framework.
//
// With --config the user's file is used as it is. Without it the tool uses
// $XDG_CONFIG_HOME/velquin/velquin.conf, creating it on first use with the
// database under $XDG_DATA_HOME/velquin and thumbnails under
// $XDG_CACHE_HOME/velquin (the XDG defaults when the variables are unset).
#ifndef VELQUIN_TOOL_CONFIG_H
#define VELQUIN_TOOL_CONFIG_H

#include <optional>
#include <string>

namespace velquin::tool {

struct XdgDirectories {
  std::string config;  // $XDG_CONFIG_HOME or ~/.config
  std::string data;    // $XDG_DATA_HOME or ~/.local/share
  std::string cache;   // $XDG_CACHE_HOME or ~/.cache
};
XdgDirectories xdgDirectories();

// The configuration path to use; creates the default file and its
// directories when needed. Throws ToolError when that is impossible.
// `toolsOwnDatabase`: the default file names the default database, which
// the tool makes when it is missing.
struct ResolvedConfig {
  std::string path;
  bool toolsOwnDatabase = false;
};
ResolvedConfig resolveConfig(const std::string &explicitPath);

// A key's value as the framework reads it: the first line holding the key,
// with every occurrence of the key and the line feed removed. `pieceLength`
// is the framework's read size for the key; a line longer than that is read
// in pieces there, so `truncated` tells that the framework would not see the
// whole value.
struct ConfigValue {
  std::string value;
  bool truncated = false;
};
std::optional<ConfigValue> readConfigKey(const std::string &configPath, const std::string &key,
                                         std::size_t pieceLength);

inline constexpr std::size_t kDbPathPiece = 1023;
inline constexpr std::size_t kThumbnailPathPiece = 127;

// Checks what the framework would silently get wrong: an unreadable file
// (it would then create "mirel.db" in the current directory), a line it
// would cut short, and a database it would create where none is wanted: a
// missing database directory is always refused (a disk that is not
// mounted), a missing database file unless `mayCreateLibrary`. Then creates
// a missing thumbnail directory and warns only when that fails; warns about
// a missing DB_PATH= line.
void checkConfigBeforeInit(const std::string &configPath, bool mayCreateLibrary);

// The database that the marker file of a thumbnail directory names (the
// framework's: one library to a directory), or nothing without a marker.
std::optional<std::string> libraryOwningThumbnails(const std::string &thumbnailDir);

// A plain-words explanation of a VelquinInit result.
std::string explainInitFailure(int result, const std::string &configPath);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_CONFIG_H
