// The library's own folders: its thumbnail directory and its database's
// directory. Importing or watching them would store thumbnails of
// thumbnails, one more each run (and, under watch, without end), so walks
// and watches pass over them however they are reached: by their own path, a
// link, a bind mount or another spelling. They are told apart by device and
// inode, not by name.
#ifndef VELQUIN_TOOL_OWN_FOLDERS_H
#define VELQUIN_TOOL_OWN_FOLDERS_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velquin::tool {

class Session;

class OwnFolders {
 public:
  OwnFolders() = default;
  // The thumbnail directory of the session's configuration and the
  // directory of its database file, those of them that exist.
  static OwnFolders of(Session &session);
  // The same for named directories (tests, and hosts of their own).
  static OwnFolders of(const std::vector<std::string> &directories);

  // The own folder that `directory` is (links followed), if it is one.
  std::optional<std::string> which(const std::string &directory) const;
  bool empty() const { return folders_.empty(); }

 private:
  struct Folder {
    dev_t device;
    ino_t inode;
    std::string path;
  };
  std::vector<Folder> folders_;
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_OWN_FOLDERS_H
