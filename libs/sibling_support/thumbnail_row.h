// The Thumbnails row that names a thumbnail file of a video or an image.
#ifndef VELQUIN_SIBLING_SUPPORT_THUMBNAIL_ROW_H
#define VELQUIN_SIBLING_SUPPORT_THUMBNAIL_ROW_H

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace velquin::sibling {

struct ThumbnailRow {
  std::string contentId;  // the video's or the image's id
  int width = 0;
  int height = 0;
  uint64_t fileSize = 0;
  std::string filePath;
};

// Inserts the row; `resolution` is written as "<width>x<height>" and
// `fileSize` as decimal text. False when the insert failed.
bool insertThumbnailRow(sqlite3 *db, const ThumbnailRow &row);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_THUMBNAIL_ROW_H
