// Reading one picture of the extended formats: its metadata through Exiv2
// and its pixels through the format's decoder (extended_decoders.h).
#ifndef VELQUIN_IMAGE_EXTRACTOR_EXTENDED_IMAGE_H
#define VELQUIN_IMAGE_EXTRACTOR_EXTENDED_IMAGE_H

#include <optional>
#include <string>

#include "image_extractor/extended_content.h"
#include "image_extractor/image_metadata.h"
#include "image_extractor/jpeg_decoder.h"
#include "sibling_support/regular_file.h"
#include "sibling_support/time_budget.h"

namespace velquin::image {

struct ExtendedRead {
  std::optional<ImageMetadata> metadata;
  std::optional<DecodedImage> decoded;  // fullSize the image's own, whatever was decoded
  bool oriented = false;                // the pixels are already shown as the file says (HEIF)
};

// `path` as the host named it, `openedPath` the name of the descriptor
// already checked (for the libraries that open by name); `longSide` 0
// decodes no pixel.
ExtendedRead readExtendedImage(const std::string &path, const std::string &openedPath, const sibling::RegularFile &file,
                               ExtendedType type, int longSide, const sibling::Deadline &deadline);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_EXTENDED_IMAGE_H
