// Removal of files that the database names (thumbnails, key frames, artwork).
// Those columns are data that a host's update, its own SQL or a database file
// from elsewhere can set to any path, so a file is removed only when it lies
// inside the configured thumbnail directory; anything else stays on disk.
#ifndef VELQUIN_COMMON_CONTAINED_REMOVAL_H
#define VELQUIN_COMMON_CONTAINED_REMOVAL_H

namespace velquin {

// Removes `file` when its resolved path lies strictly inside the resolved
// `directory` (so ".." and links cannot leave it). Answers whether it was
// removed. A null or unresolvable directory removes nothing.
bool removeFileInside(const char *file, const char *directory);

}  // namespace velquin

#endif  // VELQUIN_COMMON_CONTAINED_REMOVAL_H
