/*
 * Finds what keeps the open library from being written, looking at the file, then its folder, then
 * SQLite's own connection, and stops at the first obstacle. No answer means that none was found,
 * or that no database is open.
 */
#include "library_access.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console.h"
#include "errors.h"

namespace velquin::tool {

namespace {

// Empty when SQLite has no file name to give, so callers test for that before using it as a path.
std::string databaseFile() {
  const char *file = sqlite3_db_filename(VelquinGetDBInst(), "main");
  return file != nullptr ? file : "";
}

// /a.db gives /, and a bare a.db gives the working directory.
std::string folderOf(const std::string &path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> whyLibraryIsReadOnly() {
  sqlite3 *db = VelquinGetDBInst();
  if (db == nullptr) return std::nullopt;
  std::string file = databaseFile();
  // access() answers EROFS on a read-only file system even for root.
  if (!file.empty() && ::access(file.c_str(), W_OK) != 0) return std::strerror(errno);
  std::string folder = folderOf(file);
  // SQLite creates its rollback journal beside the database, so a writable file in a read-only
  // folder is not enough.
  if (!file.empty() && ::access(folder.c_str(), W_OK) != 0)
    return fmt::format("its folder {} cannot take the journal: {}", folder, std::strerror(errno));
  // SQLite opens a file it may not write read-only without a word.
  if (sqlite3_db_readonly(db, "main") == 1) return "the database was opened read-only";
  return std::nullopt;
}

void requireWritableLibrary(const std::string &what) {
  if (std::optional<std::string> why = whyLibraryIsReadOnly())
    fail(kExitFramework, "the library {} is read-only ({}); {}", databaseFile(), *why, what);
}

int runInit(Session &, bool existedBefore) {
  std::string file = databaseFile();
  if (existedBefore)
    print("the library {} exists already\n", file);
  else
    print("created the library {}\n", file);
  return kExitSuccess;
}

}  // namespace velquin::tool
