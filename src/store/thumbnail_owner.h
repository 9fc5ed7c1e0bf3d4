// The thumbnail directory belongs to one library. The extractors name their
// files by media id alone, and the sweep removes the files that no row of
// its own database names: two libraries sharing one directory would each
// remove all of the other's. So the directory holds a marker file,
// ".velquin-library", with the real path of the database it belongs to,
// written by the first library that starts on it (or sweeps it, when the
// directory was made later); another library naming the directory is
// refused at start, and its sweep removes nothing there.
#ifndef VELQUIN_STORE_THUMBNAIL_OWNER_H
#define VELQUIN_STORE_THUMBNAIL_OWNER_H

#include <string>

namespace velquin {

inline constexpr char kLibraryMarkerName[] = ".velquin-library";

enum class DirectoryClaim {
  kOurs,         // the marker names this database (written now or before)
  kForeign,      // the marker names another database, which still exists
  kNoDirectory,  // nothing to mark: the directory does not exist (yet)
  kUnmarked,     // the marker could not be read or written
};

enum class ClaimMode {
  kCheckOnly,      // nothing written: kForeign or kOurs as the marker says, else kUnmarked
  kClaimUnmarked,  // a marker is written when there is none (a start writes no existing file)
  kClaimOrphaned,  // also replacing a marker whose database no longer exists (the sweep)
};

// Takes `thumbnailDir` for the database at `databasePath` as `mode` allows,
// unless another existing database has it. `owner` receives the path the
// marker names.
DirectoryClaim claimThumbnailDirectory(const std::string &thumbnailDir, const std::string &databasePath, ClaimMode mode,
                                       std::string &owner);

}  // namespace velquin

#endif  // VELQUIN_STORE_THUMBNAIL_OWNER_H
