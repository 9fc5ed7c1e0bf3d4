// The Images and ImageExtraInfo rows of one image file.
#ifndef VELQUIN_IMAGE_EXTRACTOR_IMAGE_ROWS_H
#define VELQUIN_IMAGE_EXTRACTOR_IMAGE_ROWS_H

#include <sqlite3.h>

#include <optional>
#include <string>

#include "image_extractor/image_metadata.h"
#include "sibling_support/file_record.h"

namespace velquin::image {

// The Images row: the metadata (all NULL when it could not be read) and
// the dimensions, NULL when unknown.
bool insertImageRow(sqlite3 *db, const std::string &id, const std::optional<ImageMetadata> &metadata,
                    sibling::PixelSize size);

bool insertImageExtraInfoRow(sqlite3 *db, const std::string &id, const sibling::FileRecord &file,
                             const char *mediaType);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_IMAGE_ROWS_H
