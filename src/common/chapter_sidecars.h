// Where a video's chapter sidecar lies. By default (and always at contract
// level 1) beside the video: its path followed by ".mta". A configuration
// may name a folder of the library's own ("CHAPTER_SIDECAR_DIR="); at level
// 2 the sidecars then lie there instead, under the video's own path, so
// that analysis writes nothing into the media folders. Like the contract
// level it is one fact of the process read from every layer and thread.
#ifndef VELQUIN_COMMON_CHAPTER_SIDECARS_H
#define VELQUIN_COMMON_CHAPTER_SIDECARS_H

#include <optional>
#include <string>

namespace velquin {

// Set at start-up from the configuration (nothing: beside the videos);
// cleared at tear-down. Trailing separators are dropped.
void setChapterSidecarFolder(std::optional<std::string> folder);

// The folder in effect: set, the contract extended, and the chapter
// analyser able to write elsewhere (`analyserTakesPath`, told at start).
std::optional<std::string> chapterSidecarFolder();
void setChapterAnalyserTakesPath(bool takesPath);

// The sidecar of the video at `videoPath` (UTF-8): in the folder in effect
// (the folder, then the video's path with a drive's colon dropped, then
// ".mta"), else beside the video. Null for a null or empty path.
std::optional<std::string> chapterSidecarPathOf(const char *videoPath);

// Creates the folders above `sidecarPath` that are missing, one level at a
// time; answers whether its folder exists afterwards.
bool makeSidecarFolders(const std::string &sidecarPath);

}  // namespace velquin

#endif  // VELQUIN_COMMON_CHAPTER_SIDECARS_H
