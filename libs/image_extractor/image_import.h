// The import of one image file (JPEG, PNG, GIF, BMP, MPO): its Images,
// ImageExtraInfo and Thumbnails rows and its thumbnail file.
//
// Results:
//   0   imported: metadata read and a thumbnail written.
//   20  imported with a shortfall: the pixels could not be decoded or no
//       thumbnail could be written (no Thumbnails row then), or the
//       metadata could not be read (the Images row then holds only the
//       dimensions).
//   11  no image path in the argument vector, or no connection.
//   15  a row could not be written; nothing was kept.
//   21  not a readable image: the file cannot be read (or is no regular
//       file: a FIFO, socket or device is never opened so that it could
//       block), its content is none of the four formats, or neither its
//       metadata nor its pixels can be read. Nothing was written.
//
// Time budget: kImportBudget (sibling_support/time_budget.h, 10 s) for the
// decoding of the pixels; a decode still running then is given up, and the
// image is stored without a thumbnail (20). The metadata reading (Exiv2)
// walks the file's structure once and is not interrupted.
#ifndef VELQUIN_IMAGE_EXTRACTOR_IMAGE_IMPORT_H
#define VELQUIN_IMAGE_EXTRACTOR_IMAGE_IMPORT_H

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "face_detection/face_box.h"
#include "image_extractor/image_metadata.h"
#include "sibling_support/file_record.h"
#include "sibling_support/import_record.h"
#include "sibling_support/staged_file.h"
#include "velquin.h"

namespace velquin::image {

inline constexpr int32_t kImageNotReadable = 21;

// Thumbnails go to `thumbnailDir` (created when missing), named from the
// image's id; a null directory means no thumbnail (result 20).
int32_t importImage(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir, int32_t chosenSlot = 0);

// What the read half learns of one image, with its thumbnail file written
// under a staging name; the write half stores it.
struct ImageRecord : VelquinImportRecord {
  ImageRecord() : VelquinImportRecord(VELQUIN_KIND_IMAGE) {}
  std::string id;
  sibling::FileRecord file;
  std::optional<ImageMetadata> metadata;
  sibling::PixelSize size;
  const char *mediaType = nullptr;  // a static text
  std::optional<sibling::StagedThumbnail> thumbnail;
  std::vector<faces::FaceBox> faces;  // in the shown image's pixels
};

// Touches no connection; safe on any thread. 0 and the record, or the
// import's failure (11, 21) with nothing left on disk.
int32_t readImage(CommandArguments *arguments, const char *thumbnailDir, std::unique_ptr<ImageRecord> &record,
                  int32_t chosenSlot = 0);
// The rows through `db` and the thumbnail's final name (0, 20 or 15, as the
// import answers). The record's files go with it unless stored.
int32_t writeImage(ImageRecord &record, sqlite3 *db);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_IMAGE_IMPORT_H
