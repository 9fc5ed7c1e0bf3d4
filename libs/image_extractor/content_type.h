// The MIME type of an image file, from what its first bytes say it holds.
#ifndef VELQUIN_IMAGE_EXTRACTOR_CONTENT_TYPE_H
#define VELQUIN_IMAGE_EXTRACTOR_CONTENT_TYPE_H

#include <string>

#include "sibling_support/image_signature.h"

namespace velquin::image {

using ContentType = sibling::ImageSignature;

// The MIME type stored in ImageExtraInfo.fileMediaType. A JPEG whose path
// ends in ".mpo" (a multi-picture file: several JPEGs, the first the main
// picture) is "image/mpo".
const char *mediaTypeOf(ContentType type, const std::string &path);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_CONTENT_TYPE_H
