#include "walk.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "console.h"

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

void collectDirectory(const std::string &root, std::vector<std::string> &files) {
  std::error_code error;
  // Directory links are not followed, so a link cycle cannot trap the walk.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
  if (error) {
    warn("cannot read the directory {}: {}", root, error.message());
    return;
  }
  for (; it != end; it.increment(error)) {
    if (error) {
      warn("cannot read in {}: {}", root, error.message());
      break;
    }
    std::error_code statError;
    if (it->is_regular_file(statError)) files.push_back(it->path().lexically_normal().string());
  }
}

}  // namespace

std::string absolutePath(const std::string &path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  std::string normal = absolute.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string sidecarOf(const std::string &videoPath) { return videoPath + ".mta"; }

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

WalkResult walkPaths(const std::vector<std::string> &paths, const MediaTypes &types) {
  WalkResult result;
  std::vector<std::string> found;
  for (const std::string &argument : paths) {
    std::string path = absolutePath(argument);
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
      result.missing.push_back(argument);
    } else if (fs::is_directory(status)) {
      std::vector<std::string> inDirectory;
      collectDirectory(path, inDirectory);
      std::sort(inDirectory.begin(), inDirectory.end());
      found.insert(found.end(), inDirectory.begin(), inDirectory.end());
    } else {
      found.push_back(path);
    }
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
