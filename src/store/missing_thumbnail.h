// A stored video or image whose thumbnail is not on disk: the thumbnail
// directory was full or unwritable at its import (which answered 20), or
// the file has been removed since. Under the extended contract the import
// takes such a file as changed and makes the thumbnail again.
#ifndef VELQUIN_STORE_MISSING_THUMBNAIL_H
#define VELQUIN_STORE_MISSING_THUMBNAIL_H

#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// True when the library has a thumbnail directory, `kind` is a video or an
// image, and no Thumbnails row of `contentId` names a file that exists.
// False when the rows cannot be read (the entry is then kept as it is).
bool thumbnailMissing(MetadataDb &db, MediaKind kind, const char *contentId);

}  // namespace velquin

#endif  // VELQUIN_STORE_MISSING_THUMBNAIL_H
