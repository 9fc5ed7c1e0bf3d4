// Where the tool looks for a video's chapter sidecar: beside the video, or,
// when the configuration names a folder of the library's own
// (CHAPTER_SIDECAR_DIR=), there under the video's path, as the framework
// puts it for a host of the extended contract (which the tool is).
#ifndef VELQUIN_TOOL_SIDECAR_PLACE_H
#define VELQUIN_TOOL_SIDECAR_PLACE_H

#include <optional>
#include <string>

namespace velquin::tool {

// Read from the configuration at the session's start.
void setSidecarFolder(std::optional<std::string> folder);
const std::optional<std::string> &sidecarFolder();

// The video's sidecar: its path followed by ".mta", or, with the folder,
// the folder, the video's path and ".mta".
std::string sidecarOf(const std::string &videoPath);

// Why a video's chapter analysis could leave no sidecar when its folder
// cannot take one (a read-only media folder), in words that name the
// folder and the way out; nothing when the folder is writable.
std::optional<std::string> sidecarFolderProblem(const std::string &videoPath);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SIDECAR_PLACE_H
