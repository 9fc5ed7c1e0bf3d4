// Decoders of the extended picture formats for a thumbnail, each in a file
// of its own beside the JPEG and FFmpeg ones, with the same answer: the
// image's own dimensions and a reduced picture. Each shrinks while decoding
// where its library can, and each is bounded as the JPEG decoder is: no
// pixel of an image declared larger than kMaxFullDecodePixels (or, shrunk
// while decoding, kMaxScaledJpegPixels) is decoded, and nothing is begun
// once the deadline has passed.
#ifndef VELQUIN_IMAGE_EXTRACTOR_EXTENDED_DECODERS_H
#define VELQUIN_IMAGE_EXTRACTOR_EXTENDED_DECODERS_H

#include <optional>
#include <string>
#include <vector>

#include "image_extractor/jpeg_decoder.h"
#include "sibling_support/regular_file.h"
#include "sibling_support/time_budget.h"

namespace velquin::image {

// HEIC, HEIF and AVIF through libheif: the primary image, or its embedded
// thumbnail when that is at least `minLongSide` on its long side (a phone's
// photo carries one), turned and mirrored as the container says, so that
// the picture is already oriented. fullSize is the stored size (the 'ispe'
// box, before the container's rotation), as EXIF tools report it.
std::optional<DecodedImage> decodeHeif(const std::string &path, int minLongSide, const sibling::Deadline &deadline);

// WebP through libwebp, scaled while decoding to fit maxLongSide (0: the
// dimensions alone). The first frame of an animation.
std::optional<DecodedImage> decodeWebp(const sibling::RegularFile &file, int maxLongSide,
                                       const sibling::Deadline &deadline);

// TIFF through libtiff: the smallest reduced-resolution page of the first
// image that still has `minLongSide`, else the image itself, as stored (the
// Orientation tag is applied by the caller, as EXIF's is).
std::optional<DecodedImage> decodeTiff(const std::string &path, int minLongSide, const sibling::Deadline &deadline);

// A camera's RAW file: the largest JPEG preview Exiv2 found in it
// (readExtendedImageMetadata), decoded at reduced scale by the JPEG decoder,
// as stored: the caller orients it as the image. fullSize is the preview's;
// the caller prefers the RAW's own.
std::optional<DecodedImage> decodeRawPreview(const std::vector<uint8_t> &jpeg, int minLongSide,
                                             const sibling::Deadline &deadline);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_EXTENDED_DECODERS_H
