#include "walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "console.h"
#include "sidecar_place.h"

namespace velquin::tool {

namespace fs = std::filesystem;

namespace {

bool isRegularFile(const std::string &path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The ".xml" of an audio file, either "song.mp3.xml" or "song.xml".
std::vector<std::string> xmlCandidates(const std::string &audioPath) {
  std::vector<std::string> names{audioPath + ".xml"};
  fs::path stem = fs::path(audioPath).replace_extension(".xml");
  if (stem.string() != audioPath) names.push_back(stem.string());
  return names;
}

// Why a file cannot be read as media, or nothing when it can: opened the
// way the framework opens media (without blocking on a FIFO).
std::optional<std::string> unreadableReason(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat status {};
  bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  ::close(fd);
  if (!regular) return std::string("not a regular file");
  return std::nullopt;
}

struct Collector {
  const MediaTypes &types;
  std::vector<std::string> &files;
  std::vector<Unreadable> &unreadable;
  const OwnFolders *library;
  std::vector<std::string> &ownMet;

  bool ownFolder(const fs::path &dir) {
    if (library == nullptr || !library->which(dir.string())) return false;
    ownMet.push_back(dir.string());
    return true;
  }

  bool isMedia(const std::string &path) const { return types.classify(path) != VELQUIN_KIND_UNSUPPORTED; }

  // A file given by name or met in a directory; only media files are
  // examined, the rest is passed over as unsupported.
  void file(const std::string &path) {
    if (isMedia(path)) {
      if (std::optional<std::string> reason = unreadableReason(path)) {
        unreadable.push_back({path, *reason});
        return;
      }
    }
    files.push_back(path);
  }

  void directory(const fs::path &dir) {
    if (ownFolder(dir)) return;
    std::error_code error;
    fs::directory_iterator it(dir, error), end;
    if (error) {
      unreadable.push_back({dir.string(), error.message()});
      return;
    }
    for (; it != end; it.increment(error)) {
      if (error) break;
      entry(it->path().lexically_normal());
    }
    if (error) unreadable.push_back({dir.string(), error.message()});
  }

  void entry(const fs::path &path) {
    std::error_code error;
    fs::file_status own = fs::symlink_status(path, error);
    if (error) {
      // A path too long to open may be a folder full of media: it is said,
      // never passed over in silence.
      if (isMedia(path.string()) || error == std::errc::filename_too_long)
        unreadable.push_back({path.string(), error.message()});
      return;
    }
    if (fs::is_symlink(own)) {
      fs::file_status target = fs::status(path, error);
      if (error || !fs::exists(target)) {
        if (isMedia(path.string())) unreadable.push_back({path.string(), "a link to nothing"});
        return;
      }
      if (fs::is_directory(target)) return;  // not followed
      file(path.string());
      return;
    }
    if (fs::is_directory(own)) {
      directory(path);
    } else if (fs::is_regular_file(own)) {
      file(path.string());
    } else if (isMedia(path.string())) {
      unreadable.push_back({path.string(), "not a regular file"});
    }
  }
};

}  // namespace

std::string absolutePath(const std::string &path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  std::string normal = absolute.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::vector<std::string> companionsOf(const std::string &path, MediaKind kind) {
  std::vector<std::string> companions;
  if (kind == VELQUIN_KIND_AUDIO) {
    for (const std::string &candidate : xmlCandidates(path))
      if (isRegularFile(candidate)) {
        companions.push_back(candidate);
        break;
      }
  } else if (kind == VELQUIN_KIND_VIDEO && isRegularFile(sidecarOf(path))) {
    companions.push_back(sidecarOf(path));
  }
  return companions;
}

WalkResult walkPaths(const std::vector<std::string> &paths, const MediaTypes &types, const OwnFolders *library) {
  WalkResult result;
  std::vector<std::string> found;
  for (const std::string &argument : paths) {
    std::string path = absolutePath(argument);
    std::error_code error;
    fs::file_status own = fs::symlink_status(path, error);
    if (error || !fs::exists(own)) {
      result.missing.push_back(argument);
      continue;
    }
    std::vector<std::string> inArgument;
    Collector collector{types, inArgument, result.unreadable, library, result.ownFolders};
    // A link named on the command line is followed, also to a directory.
    fs::file_status target = fs::status(path, error);
    if (!error && fs::is_directory(target)) collector.directory(path);
    else if (!collector.ownFolder(fs::path(path).parent_path()))
      collector.entry(path);
    std::sort(inArgument.begin(), inArgument.end());
    found.insert(found.end(), inArgument.begin(), inArgument.end());
  }

  // A file named twice (a directory and a file inside it) is imported once.
  std::set<std::string> seen;
  std::vector<MediaFile> media;
  std::set<std::string> companionPaths;
  for (const std::string &path : found) {
    if (!seen.insert(path).second) continue;
    MediaFile file{path, types.classify(path), {}};
    file.companions = companionsOf(path, file.kind);
    companionPaths.insert(file.companions.begin(), file.companions.end());
    media.push_back(std::move(file));
  }
  for (MediaFile &file : media)
    if (file.kind != VELQUIN_KIND_UNSUPPORTED || !companionPaths.count(file.path))
      result.files.push_back(std::move(file));
  return result;
}

}  // namespace velquin::tool
