/*
 * Maps a video's path to the path of its chapter sidecar and checks that the sidecar could be
 * written there. One process-wide setting decides between the two places, so setSidecarFolder has
 * to run before the first lookup. The check builds on sidecarOf, so both agree on the place.
 */
#include "sidecar_place.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velquin::tool {

namespace {

std::optional<std::string> &folderSetting() {
  static std::optional<std::string> folder;
  return folder;
}

}  // namespace

// "/data/meta//" becomes "/data/meta", and an empty text means no folder.
void setSidecarFolder(std::optional<std::string> folder) {
  while (folder && folder->size() > 1 && folder->back() == '/') folder->pop_back();
  if (folder && folder->empty()) folder.reset();
  folderSetting() = std::move(folder);
}

const std::optional<std::string> &sidecarFolder() { return folderSetting(); }

// With the folder "/data/meta", "/films/a:b.mkv" gives "/data/meta/films/ab.mkv.mta": colons are
// dropped and a missing leading slash is added.
std::string sidecarOf(const std::string &videoPath) {
  const std::optional<std::string> &folder = sidecarFolder();
  if (!folder) return videoPath + ".mta";
  std::string relative;
  for (char c : videoPath)
    if (c != ':') relative += c;
  if (relative.empty() || relative.front() != '/') relative.insert(relative.begin(), '/');
  return *folder + relative + ".mta";
}

std::optional<std::string> sidecarFolderProblem(const std::string &videoPath) {
  std::string sidecar = sidecarOf(videoPath);
  std::filesystem::path folder = std::filesystem::path(sidecar).parent_path();
  // The library's own folder is made as needed: look at its nearest existing part.
  std::error_code error;
  while (sidecarFolder() && !folder.empty() && !std::filesystem::exists(folder, error)) folder = folder.parent_path();
  if (folder.empty() || ::access(folder.c_str(), W_OK) == 0) return std::nullopt;
  // Read straight after access(), before another call can change errno.
  std::string reason = std::strerror(errno);
  if (sidecarFolder())
    return fmt::format("the folder {} cannot take its chapter sidecar ({})", folder.string(), reason);
  return fmt::format(
      "the folder {} cannot take its chapter sidecar ({}); CHAPTER_SIDECAR_DIR= in the configuration keeps the "
      "sidecars in a folder of the library's own",
      folder.string(), reason);
}

}  // namespace velquin::tool
