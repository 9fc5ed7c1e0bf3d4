// The ".mta" sidecar of a video: the chapters and summaries that the chapter
// analyser found, read back by the video extractor. One format, defined here.
//
// A UTF-8 text file, lines ending in LF:
//   VELQUIN-MTA 1
//   chapter<TAB><start ms><TAB><duration ms><TAB><name>
//   summary<TAB><start ms><TAB><duration ms><TAB><name>
// Times are non-negative decimal integers; the name runs to the end of the
// line and holds no TAB, CR or LF. Lines of other kinds are ignored, so that
// later versions can add them; a file without the first line is rejected.
#ifndef VELQUIN_SIBLING_SUPPORT_CHAPTER_SIDECAR_H
#define VELQUIN_SIBLING_SUPPORT_CHAPTER_SIDECAR_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin::sibling {

struct SidecarSegment {
  int64_t startMs = 0;
  int64_t durationMs = 0;
  std::string name;
};

struct ChapterSidecar {
  std::vector<SidecarSegment> chapters;
  std::vector<SidecarSegment> summaries;
};

// The sidecar's path for a video is common/file_helpers.h's sidecarPathOf.

// Nothing when the file cannot be read, is no regular file (a FIFO is never
// waited on) or is not a sidecar of this format.
std::optional<ChapterSidecar> readChapterSidecar(const std::string &path);

// Who holds a sidecar's name: nobody, a sidecar of this format (its first
// line is the header), or anything else: another program's file, a link, a
// FIFO, a directory.
enum class SidecarOwner { kNone, kOurs, kForeign };
SidecarOwner sidecarOwnerAt(const std::string &path);

enum class SidecarWrite { kWritten, kForeign, kFailed };

// Writes atomically (new_file.h: a temporary file beside it, flushed, then
// published), but only where the name is free or holds a sidecar of ours:
// another program's ".mta" is never replaced (kForeign, the file left as it
// is). kFailed when writing failed; nothing is left behind then.
SidecarWrite writeOwnChapterSidecar(const std::string &path, const ChapterSidecar &sidecar);
// The same, true for kWritten.
bool writeChapterSidecar(const std::string &path, const ChapterSidecar &sidecar);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_CHAPTER_SIDECAR_H
