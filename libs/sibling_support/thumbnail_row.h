// The Thumbnails row that names a thumbnail file of a video or an image,
// and the writing of such a file together with its row.
#ifndef VELQUIN_SIBLING_SUPPORT_THUMBNAIL_ROW_H
#define VELQUIN_SIBLING_SUPPORT_THUMBNAIL_ROW_H

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "sibling_support/rgb_image.h"
#include "sibling_support/thumbnail_file.h"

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

// Writes `picture` as a JPEG at `path` and answers the row that names it
// for `contentId`; the file joins `written`, so that it goes again if the
// import fails. Nothing when the file could not be written.
std::optional<ThumbnailRow> writeThumbnailFile(const RgbImage &picture, const std::string &path,
                                               const std::string &contentId, WrittenFiles &written);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_THUMBNAIL_ROW_H
