// The image extractor's entry points. Exiv2 reports failures by throwing, and
// nothing may cross the C boundary: whatever escapes the import (a memory
// shortage included) ends here as a failure, its savepoint and thumbnail
// file already undone by their owners.
#include "extractors/sibling_entry_points.h"
#include "image_extractor/face_import.h"
#include "image_extractor/image_import.h"
#include "media/classification.h"

extern "C" {

VELQUIN_SIBLING_API int32_t ImageImportAt(CommandArguments *arguments, int32_t chosenSlot, sqlite3 *db,
                                          const char *thumbnailDir) {
  try {
    return velquin::image::importImage(arguments, db, thumbnailDir, chosenSlot);
  } catch (...) {
    return velquin::image::kImageNotReadable;
  }
}

VELQUIN_SIBLING_API int32_t ImageImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  return ImageImportAt(arguments, 0, db, thumbnailDir);
}

VELQUIN_SIBLING_API int32_t ImageImportReadAt(CommandArguments *arguments, int32_t chosenSlot, const char *thumbnailDir,
                                              VelquinImportRecord **record) {
  return velquin::sibling::handOutRecord<velquin::image::ImageRecord>(
      record, velquin::image::kImageNotReadable, [&](std::unique_ptr<velquin::image::ImageRecord> &read) {
        return velquin::image::readImage(arguments, thumbnailDir, read, chosenSlot);
      });
}

VELQUIN_SIBLING_API int32_t ImageImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                            VelquinImportRecord **record) {
  return ImageImportReadAt(arguments, 0, thumbnailDir, record);
}

// Optional: how the framework wants faces found (VELQUIN_FACES_*). A
// framework that never calls it gets detection at import.
VELQUIN_SIBLING_API int32_t ImageSetFaceDetection(int32_t mode) {
  velquin::image::setFaceDetection(mode);
  return VELQUIN_OK;
}

VELQUIN_SIBLING_API int32_t ImageImportWrite(VelquinImportRecord *record, sqlite3 *db) {
  return velquin::sibling::writeHandedRecord<velquin::image::ImageRecord>(
      record, db, VELQUIN_KIND_IMAGE, velquin::image::kImageNotReadable,
      [&](velquin::image::ImageRecord &owned) { return velquin::image::writeImage(owned, db); });
}

// The lists the framework's selection uses, so that this extractor picks
// the same path from the vector (and reads the extended formats at level 2).
VELQUIN_SIBLING_API void ImageImportFormatLists(int32_t level) {
  velquin::setSiblingFormatLists(velquin::formatListsOfLevel(level));
}

}  // extern "C"
