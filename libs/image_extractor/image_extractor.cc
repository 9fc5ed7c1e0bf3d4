// The image extractor's entry points. Exiv2 reports failures by throwing, and
// nothing may cross the C boundary: whatever escapes the import (a memory
// shortage included) ends here as a failure, its savepoint and thumbnail
// file already undone by their owners.
#include "extractors/sibling_entry_points.h"
#include "image_extractor/image_import.h"

extern "C" {

VELQUIN_SIBLING_API int32_t ImageImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  try {
    return velquin::image::importImage(arguments, db, thumbnailDir);
  } catch (...) {
    return velquin::image::kImageNotReadable;
  }
}

VELQUIN_SIBLING_API int32_t ImageImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                            VelquinImportRecord **record) {
  if (record == nullptr) return VELQUIN_MISSING_ARGUMENT;
  *record = nullptr;
  try {
    std::unique_ptr<velquin::image::ImageRecord> read;
    int32_t result = velquin::image::readImage(arguments, thumbnailDir, read);
    if (result == VELQUIN_OK) *record = read.release();
    return result;
  } catch (...) {
    return velquin::image::kImageNotReadable;
  }
}

VELQUIN_SIBLING_API int32_t ImageImportWrite(VelquinImportRecord *record, sqlite3 *db) {
  std::unique_ptr<velquin::image::ImageRecord> owned =
      velquin::sibling::takeRecord<velquin::image::ImageRecord>(record, VELQUIN_KIND_IMAGE);
  if (db == nullptr) return VELQUIN_OK;
  if (!owned) return VELQUIN_MISSING_ARGUMENT;
  try {
    return velquin::image::writeImage(*owned, db);
  } catch (...) {
    return velquin::image::kImageNotReadable;
  }
}

}  // extern "C"
