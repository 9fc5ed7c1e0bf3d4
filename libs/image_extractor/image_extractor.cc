// The image extractor's entry point. Exiv2 reports failures by throwing, and
// nothing may cross the C boundary: whatever escapes the import (a memory
// shortage included) ends here as a failure, its savepoint and thumbnail
// file already undone by their owners.
#include "extractors/sibling_entry_points.h"
#include "image_extractor/image_import.h"

extern "C" VELQUIN_SIBLING_API int32_t ImageImport(CommandArguments *arguments, sqlite3 *db,
                                                   const char *thumbnailDir) {
  try {
    return velquin::image::importImage(arguments, db, thumbnailDir);
  } catch (...) {
    return velquin::image::kImageNotReadable;
  }
}
