// The Windows build: its dependencies have no libheif, libwebp or libtiff
// yet, and the RAW preview's decode goes through a Linux memory file. These
// pictures are still imported with their metadata (Exiv2), without a
// thumbnail.
#include "image_extractor/extended_decoders.h"

namespace velquin::image {

std::optional<DecodedImage> decodeHeif(const std::string &, int, const sibling::Deadline &) { return std::nullopt; }

std::optional<DecodedImage> decodeWebp(const sibling::RegularFile &, int, const sibling::Deadline &) {
  return std::nullopt;
}

std::optional<DecodedImage> decodeTiff(const std::string &, int, const sibling::Deadline &) { return std::nullopt; }

std::optional<DecodedImage> decodeRawPreview(const std::vector<uint8_t> &, int, const sibling::Deadline &) {
  return std::nullopt;
}

}  // namespace velquin::image
