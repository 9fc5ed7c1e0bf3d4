/*
 * Reads the thumbnail paths stored for one content id on the main connection and tests each on
 * disk, stopping at the first that exists.
 */
#include "store/missing_thumbnail.h"

#include "common/platform.h"
#include "common/sqlite_owners.h"

namespace velquin {

bool thumbnailMissing(MetadataDb &db, MediaKind kind, const char *contentId) {
  if (kind != VELQUIN_KIND_VIDEO && kind != VELQUIN_KIND_IMAGE) return false;
  if (contentId == nullptr || !db.thumbnailDir || db.thumbnailDir->empty()) return false;
  Statement statement;
  if (sqlite3_prepare_v2(db.mainConnection, "SELECT filePath FROM Thumbnails WHERE content_id = ?1;", -1,
                         statement.out(), nullptr) != SQLITE_OK)
    return false;
  sqlite3_bind_text(statement.get(), 1, contentId, -1, SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const unsigned char *file = sqlite3_column_text(statement.get(), 0);
    if (file != nullptr && pathKindOf(reinterpret_cast<const char *>(file)) != PathKind::missing) return false;
  }
  // Only a scan that ran to its end proves that no file is there. An id without rows ends here too
  // and answers true; a failed step answers false.
  return rc == SQLITE_DONE;
}

}  // namespace velquin
