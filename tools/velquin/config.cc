#include "config.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "console.h"
#include "errors.h"

namespace velquin::tool {

namespace fs = std::filesystem;

namespace {

// An empty HOME counts as unset and falls through to the password database. fail throws, so no
// return is needed after it.
std::string homeDirectory() {
  const char *home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const struct passwd *entry = ::getpwuid(::getuid());
  if (entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  fail(kExitFramework, "cannot find the home directory: set HOME or use --config");
}

// XDG base directories must be absolute; a relative value is ignored.
std::string xdgOr(const char *variable, const char *fallbackUnderHome) {
  const char *value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  return homeDirectory() + "/" + fallbackUnderHome;
}

void createDirectories(const std::string &path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) fail(kExitFramework, "cannot create the directory {}: {}", path, error.message());
}

// library.db gives ".", /library.db gives "/" and /a/library.db gives /a. The root needs its own
// case because cutting at position 0 would leave an empty string.
std::string directoryOf(const std::string &path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

XdgDirectories xdgDirectories() {
  return {xdgOr("XDG_CONFIG_HOME", ".config"), xdgOr("XDG_DATA_HOME", ".local/share"),
          xdgOr("XDG_CACHE_HOME", ".cache")};
}

ResolvedConfig resolveConfig(const std::string &explicitPath) {
  if (!explicitPath.empty()) return {explicitPath, false};
  XdgDirectories xdg = xdgDirectories();
  std::string configDir = xdg.config + "/velquin";
  std::string configPath = configDir + "/velquin.conf";
  std::string dbDir = xdg.data + "/velquin";
  std::string thumbnailDir = xdg.cache + "/velquin/thumbnails";

  if (!fs::exists(configPath)) {
    std::string thumbnailLine = "THUMBNAIL_PATH=" + thumbnailDir;
    if (thumbnailLine.size() > kThumbnailPathPiece)
      fail(kExitFramework,
           "the thumbnail directory {} is too long for the configuration file (at most {} bytes); "
           "set XDG_CACHE_HOME to a shorter directory or use --config",
           thumbnailDir, kThumbnailPathPiece - 15);
    createDirectories(configDir);
    std::ofstream out(configPath);
    out << "DB_PATH=" << dbDir << "/library.db\n" << thumbnailLine << "\n";
    out.close();
    if (!out) fail(kExitFramework, "cannot write the configuration file {}", configPath);
  }
  // The default database is the tool's own: its directory is kept in place,
  // also after the user removed it. A path the user wrote into the file is
  // the user's, as with --config: a missing disk is not made anew.
  std::optional<ConfigValue> db = readConfigKey(configPath, "DB_PATH=", kDbPathPiece);
  bool toolsOwn = db && db->value == dbDir + "/library.db";
  if (toolsOwn) createDirectories(dbDir);
  return {configPath, toolsOwn};
}

std::optional<ConfigValue> readConfigKey(const std::string &configPath, const std::string &key,
                                         std::size_t pieceLength) {
  std::ifstream in(configPath);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t at = line.find(key);
    if (at == std::string::npos) continue;
    ConfigValue result;
    // The framework reads the line in pieces and takes the first piece that
    // holds the key; anything past that piece is lost to it.
    result.truncated = line.size() > pieceLength;
    std::string value;
    // Joins the pieces around each occurrence of the key, including any text before the first. In
    // DB_PATH=/a/DB_PATH=b the key stands at 0 and 11, so an empty piece, /a/ and b are added and
    // the value is /a/b.
    for (std::size_t from = 0;;) {
      std::size_t next = line.find(key, from);
      value += line.substr(from, next == std::string::npos ? std::string::npos : next - from);
      if (next == std::string::npos) break;
      from = next + key.size();
    }
    result.value = value;
    return result;
  }
  return std::nullopt;
}

namespace {

// The framework would create the database (and one missing directory level
// above it) wherever the configuration points, so a disk that is not
// mounted would turn into a new, empty library. Only `velquin init` and the
// tool's own default database may be new.
void checkDatabasePlace(const std::string &configPath, const std::string &dbPath, bool mayCreate) {
  std::string dir = directoryOf(dbPath);
  std::error_code error;
  if (!fs::is_directory(dir, error))
    fail(kExitFramework,
         "cannot open the database {}: the directory {} does not exist (is its disk mounted?); "
         "nothing was created",
         dbPath, dir);
  if (fs::exists(dbPath, error)) return;
  if (!mayCreate)
    fail(kExitFramework, "there is no library at {} (named by {}); 'velquin --config {} init' makes a new one", dbPath,
         configPath, configPath);
  if (::access(dir.c_str(), W_OK) != 0)
    fail(kExitFramework, "cannot create the database {}: the directory {} is not writable: {}", dbPath, dir,
         std::strerror(errno));
}

// The framework reads the first line that holds the key, whatever stands
// before it, and takes a relative path from the current directory: a line
// "#THUMBNAIL_PATH=/old" meant as a comment wins over a later line, and
// gives the directory "#/old" under wherever the tool runs.
void warnAboutValue(const std::string &configPath, const char *key, const std::string &value) {
  if (!value.empty() && value[0] == '#')
    warn(
        "the {} value of {} begins with '#' ('{}'): the configuration has no comments, so this line is the one "
        "used; remove it instead",
        key, configPath, value);
  else if (!value.empty() && !fs::path(value).is_absolute())
    warn("the {} value of {} is relative ('{}'): it is taken from the current directory, {}", key, configPath, value,
         fs::current_path().string());
}

}  // namespace

void checkConfigBeforeInit(const std::string &configPath, bool mayCreateLibrary) {
  std::ifstream probe(configPath);
  if (!probe) fail(kExitFramework, "cannot read the configuration file {}", configPath);
  probe.close();

  std::optional<ConfigValue> thumbnails = readConfigKey(configPath, "THUMBNAIL_PATH=", kThumbnailPathPiece);
  if (!thumbnails) fail(kExitFramework, "the configuration file {} has no THUMBNAIL_PATH= line", configPath);
  if (thumbnails->truncated)
    fail(kExitFramework,
         "the THUMBNAIL_PATH= line of {} is longer than {} bytes; the framework would cut the directory short",
         configPath, kThumbnailPathPiece);
  std::optional<ConfigValue> db = readConfigKey(configPath, "DB_PATH=", kDbPathPiece);
  if (db && db->truncated)
    fail(kExitFramework, "the DB_PATH= line of {} is longer than {} bytes; the framework would cut the path short",
         configPath, kDbPathPiece);
  warnAboutValue(configPath, "THUMBNAIL_PATH=", thumbnails->value);
  if (db) warnAboutValue(configPath, "DB_PATH=", db->value);
  checkDatabasePlace(configPath, db ? db->value : "mirel.db", mayCreateLibrary);
  // Created first, so that a warning is given only when it cannot be; a
  // commented-out value is no directory anybody meant.
  std::error_code created;
  if (!thumbnails->value.empty() && thumbnails->value[0] != '#' && !fs::is_directory(thumbnails->value))
    fs::create_directories(thumbnails->value, created);
  if (!fs::is_directory(thumbnails->value))
    warn("the thumbnail directory '{}' cannot be created{}; thumbnails cannot be written", thumbnails->value,
         created ? ": " + created.message() : "");

  if (!db) warn("{} has no DB_PATH= line; the database is mirel.db in the current directory", configPath);
}

std::optional<std::string> libraryOwningThumbnails(const std::string &thumbnailDir) {
  std::ifstream marker(fs::path(thumbnailDir) / ".velquin-library");
  std::string head, database;
  if (!std::getline(marker, head) || head != "VELQUIN-LIBRARY 1" || !std::getline(marker, database) || database.empty())
    return std::nullopt;
  return database;
}

std::string explainInitFailure(int result, const std::string &configPath) {
  std::string what;
  std::optional<ConfigValue> thumbnails =
      result == 18 ? readConfigKey(configPath, "THUMBNAIL_PATH=", kThumbnailPathPiece) : std::nullopt;
  std::optional<std::string> owner = thumbnails ? libraryOwningThumbnails(thumbnails->value) : std::nullopt;
  if (owner) {
    what = fmt::format(
        "the thumbnail directory {} belongs to the library {}: each library needs a THUMBNAIL_PATH= of its own",
        thumbnails->value, *owner);
  } else if (result == 18) {
    what = fmt::format("cannot use the configuration file {}: it cannot be read or has no THUMBNAIL_PATH= line",
                       configPath);
  } else if (result == 15) {
    std::optional<ConfigValue> db = readConfigKey(configPath, "DB_PATH=", kDbPathPiece);
    std::string dbPath = db ? db->value : "mirel.db";
    std::string dir = directoryOf(dbPath);
    if (!fs::is_directory(dir))
      what = fmt::format("cannot open or create the database {}: the directory {} does not exist", dbPath, dir);
    else
      what = fmt::format("cannot open or create the database {}", dbPath);
  } else if (result == 11) {
    what = "the framework could not start (no configuration path or no memory)";
  } else {
    what = "the framework could not start";
  }
  return fmt::format("{} (result {})", what, result);
}

}  // namespace velquin::tool
