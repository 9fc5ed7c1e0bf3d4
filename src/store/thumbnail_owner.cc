#include "store/thumbnail_owner.h"

#include <optional>

#include "common/platform.h"

namespace velquin {
namespace {

constexpr char kMarkerHead[] = "VELQUIN-LIBRARY 1\n";

std::string markerPathOf(const std::string &thumbnailDir) {
  std::string path = thumbnailDir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + kLibraryMarkerName;
}

// The database a marker's content names; nothing for a text that is not
// a marker.
std::optional<std::string> namedDatabase(const std::string &content) {
  const std::string head = kMarkerHead;
  if (content.compare(0, head.size(), head) != 0) return std::nullopt;
  std::string rest = content.substr(head.size());
  std::size_t end = rest.find('\n');
  if (end == std::string::npos || end == 0) return std::nullopt;
  return rest.substr(0, end);
}

// Whether two paths name one file: their real paths are compared, so that
// links and relative spellings of one database agree.
bool sameFile(const std::string &a, const std::string &b) {
  std::optional<std::string> realA = resolvedPath(a.c_str()), realB = resolvedPath(b.c_str());
  return realA && realB && *realA == *realB;
}

// Writes the marker unless one exists: staged under a name of this
// process's own and renamed without replacing, so that of two libraries
// starting at once exactly one takes the directory.
bool writeMarkerOnce(const std::string &marker, const std::string &content) {
  std::string staged = marker + "." + std::to_string(currentProcessId()) + ".tmp";
  if (!replaceWholeFile(staged.c_str(), content)) return false;
  NoReplaceRename renamed = renameWithoutReplacing(staged.c_str(), marker.c_str());
  if (renamed != NoReplaceRename::renamed) (void)removeFileAt(staged.c_str());
  return renamed != NoReplaceRename::failed;
}

}  // namespace

DirectoryClaim claimThumbnailDirectory(const std::string &thumbnailDir, const std::string &databasePath, ClaimMode mode,
                                       std::string &owner) {
  if (thumbnailDir.empty() || pathKindOf(thumbnailDir.c_str()) != PathKind::directory)
    return DirectoryClaim::kNoDirectory;
  // A database not made yet is nobody's marker.
  std::optional<std::string> real = resolvedPath(databasePath.c_str());
  std::string marker = markerPathOf(thumbnailDir);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (pathKindOf(marker.c_str()) == PathKind::missing) {
      if (mode == ClaimMode::kCheckOnly || !real || !writeMarkerOnce(marker, kMarkerHead + *real + "\n"))
        return DirectoryClaim::kUnmarked;
    }
    std::optional<std::string> existing = readWholeFile(marker.c_str());
    std::optional<std::string> named = existing ? namedDatabase(*existing) : std::nullopt;
    if (!named) return DirectoryClaim::kUnmarked;
    owner = *named;
    if (real && sameFile(*named, *real)) return DirectoryClaim::kOurs;
    // A library whose database is gone no longer needs its files.
    if (pathKindOf(named->c_str()) != PathKind::missing) return DirectoryClaim::kForeign;
    if (mode != ClaimMode::kClaimOrphaned || !real || !replaceWholeFile(marker.c_str(), kMarkerHead + *real + "\n"))
      return DirectoryClaim::kUnmarked;
  }
  return DirectoryClaim::kUnmarked;
}

}  // namespace velquin
