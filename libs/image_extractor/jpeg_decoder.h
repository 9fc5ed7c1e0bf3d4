// Decoding a JPEG (or the first image of an MPO) for a thumbnail: the
// siblings' decoder (sibling_support/jpeg_decoder.h) asked for accurate
// pixels at libjpeg's smallest eighth that still covers the thumbnail.
#ifndef VELQUIN_IMAGE_EXTRACTOR_JPEG_DECODER_H
#define VELQUIN_IMAGE_EXTRACTOR_JPEG_DECODER_H

#include <optional>

#include "sibling_support/regular_file.h"
#include "sibling_support/rgb_image.h"
#include "sibling_support/time_budget.h"

namespace velquin::image {

struct DecodedImage {
  sibling::PixelSize fullSize;  // the image's own dimensions
  sibling::RgbImage pixels;     // empty when only the header could be read
};

// Reads the header and, when `minLongSide` > 0, the pixels at the smallest
// scale whose long side is still at least `minLongSide` (or the full size
// when the image is smaller). Nothing when the file is not a readable JPEG.
// A file damaged after its header gives what the decoder recovered; so does
// a decode stopped by the deadline. CMYK files are converted.
std::optional<DecodedImage> decodeJpeg(const sibling::RegularFile &file, int minLongSide,
                                       const sibling::Deadline &deadline);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_JPEG_DECODER_H
