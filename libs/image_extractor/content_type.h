// What an image file really holds, told from its first bytes rather than
// its extension: a ".jpg" may be a PNG, and a broken file may be neither.
#ifndef VELQUIN_IMAGE_EXTRACTOR_CONTENT_TYPE_H
#define VELQUIN_IMAGE_EXTRACTOR_CONTENT_TYPE_H

#include <string>

#include "sibling_support/regular_file.h"

namespace velquin::image {

enum class ContentType { Unknown, Jpeg, Png, Gif, Bmp };

// Unknown when the file cannot be read or starts with none of the four
// signatures.
ContentType sniffContentType(const sibling::RegularFile &file);

// The MIME type stored in ImageExtraInfo.fileMediaType. A JPEG whose path
// ends in ".mpo" (a multi-picture file: several JPEGs, the first the main
// picture) is "image/mpo".
const char *mediaTypeOf(ContentType type, const std::string &path);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_CONTENT_TYPE_H
