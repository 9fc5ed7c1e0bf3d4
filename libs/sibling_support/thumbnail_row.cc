/*
 * Writes a thumbnail's JPEG and stores its Thumbnails row as two separate steps.
 * writeThumbnailFile only builds the row and leaves the database alone; the caller passes it to
 * insertThumbnailRow.
 */
#include "sibling_support/thumbnail_row.h"

#include "sibling_support/statement_binder.h"

namespace velquin::sibling {

bool insertThumbnailRow(sqlite3 *db, const ThumbnailRow &row) {
  StatementBinder insert(db,
                         "INSERT INTO Thumbnails (content_id, width, height, resolution, fileSize, filePath) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6);");
  return insert.text(1, row.contentId)
      .integer(2, row.width)
      .integer(3, row.height)
      .text(4, std::to_string(row.width) + "x" + std::to_string(row.height))
      .text(5, std::to_string(row.fileSize))
      .text(6, row.filePath)
      .run();
}

std::optional<ThumbnailRow> writeThumbnailFile(const RgbImage &picture, const std::string &path,
                                               const std::string &contentId, WrittenFiles &written) {
  std::optional<uint64_t> bytes = writeJpegFile(path, picture);
  if (!bytes) return std::nullopt;
  // Registered only after a successful write: doing so earlier would make the guard delete
  // whatever already held that path when the write fails.
  written.add(path);
  return ThumbnailRow{contentId, picture.width, picture.height, *bytes, path};
}

}  // namespace velquin::sibling
