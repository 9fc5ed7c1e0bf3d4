// Removal of files that the database names (thumbnails, key frames, artwork).
// Those columns are data that a host's update, its own SQL or a database file
// from elsewhere can set to any path, so a file is removed only when it lies
// inside the configured thumbnail directory; anything else stays on disk.
#ifndef VELQUIN_COMMON_CONTAINED_REMOVAL_H
#define VELQUIN_COMMON_CONTAINED_REMOVAL_H

namespace velquin {

// Removes `file` when its directory, resolved, is the resolved `directory`
// or lies inside it (so ".." and links cannot leave it). The removal walks
// down from a descriptor of `directory`, one component at a time without
// following links (openat with O_NOFOLLOW | O_DIRECTORY), and removes the
// last name relative to that descriptor: a directory swapped for a link
// between the check and the removal cannot lead it outside. A link inside
// is removed itself, never its target; a dangling link inside goes too.
// Answers whether it was removed. A null or unresolvable directory removes
// nothing. On Windows the file is opened as itself (a link not followed),
// its final path checked and that same handle deleted.
bool removeFileInside(const char *file, const char *directory);

}  // namespace velquin

#endif  // VELQUIN_COMMON_CONTAINED_REMOVAL_H
