/*
 * Records the device and inode of the library's own folders and compares other directories with
 * them. The session form gathers the paths and passes them to the list form, which stats each one,
 * so a folder created afterwards is not recognised.
 */
#include "own_folders.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "config.h"
#include "session.h"

namespace velquin::tool {

OwnFolders OwnFolders::of(const std::vector<std::string> &directories) {
  OwnFolders own;
  for (const std::string &directory : directories) {
    struct stat status {};
    if (directory.empty() || ::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
    own.folders_.push_back({status.st_dev, status.st_ino, directory});
  }
  return own;
}

OwnFolders OwnFolders::of(Session &session) {
  std::vector<std::string> directories;
  std::optional<ConfigValue> thumbnails = readConfigKey(session.configPath(), "THUMBNAIL_PATH=", kThumbnailPathPiece);
  if (thumbnails) directories.push_back(thumbnails->value);
  // SQLite gives an empty name for an in-memory or temporary database, which has no folder to
  // record.
  const char *database = sqlite3_db_filename(VelquinGetDBInst(), "main");
  if (database != nullptr && *database != '\0')
    directories.push_back(std::filesystem::path(database).parent_path().string());
  return of(directories);
}

std::optional<std::string> OwnFolders::which(const std::string &directory) const {
  // Spares the stat call when there is nothing to compare with.
  if (folders_.empty()) return std::nullopt;
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0) return std::nullopt;
  for (const Folder &folder : folders_)
    if (folder.device == status.st_dev && folder.inode == status.st_ino) return folder.path;
  return std::nullopt;
}

}  // namespace velquin::tool
