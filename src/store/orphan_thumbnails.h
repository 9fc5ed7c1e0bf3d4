// Thumbnail, key-frame and artwork files that no row names any more: left
// behind when a process was killed between writing a file and committing
// its row, or when a batch failed after its extractor had written files.
// The sweep removes them.
#ifndef VELQUIN_STORE_ORPHAN_THUMBNAILS_H
#define VELQUIN_STORE_ORPHAN_THUMBNAILS_H

#include <string>

#include "store/metadata_db.h"

namespace velquin {

// True for the names that the extractors give their files in the thumbnail
// directory: "<id>.jpg" (a video's or image's thumbnail), "<id>-chapter<n>.jpg"
// (a chapter's key frame) and "<id>-artwork.<jpg|png|gif|bmp|webp>" (an
// album's artwork), where <id> is a media id in its lower-case UUID form.
bool isGeneratedFileName(const std::string &name);

// Removes, from the thumbnail directory itself (not its subdirectories),
// every file with a generated name that no Thumbnails, Chapters, Summaries
// or Albums row names and that is at least a minute old; and the files an
// extractor left under a generated name with its process id and ".part"
// (staged by a split import) or ".tmp" (half written) appended, at least a
// minute old, once that process is no longer alive or the file is a day
// old (the id may have been given to another process since). The rows are read
// on the main connection, so the rows of a transaction open there (the
// host's batch) count. The caller holds the write lock, so no other process
// has uncommitted rows; the age spares a file that another process's import
// has written and not yet named. A name counts as named when any row's
// path ends in it, whatever directory that path gives. No file with a
// generated name is removed when the rows cannot be read. Answers the
// number of files removed.
int removeOrphanThumbnails(MetadataDb &db, const std::string &thumbnailDir);

}  // namespace velquin

#endif  // VELQUIN_STORE_ORPHAN_THUMBNAILS_H
