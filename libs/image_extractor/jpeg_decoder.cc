/*
 * Turns a thumbnail request into settings for the shared decoder and repacks its answer as a
 * DecodedImage.
 */
#include "image_extractor/jpeg_decoder.h"

#include "sibling_support/decode_limits.h"
#include "sibling_support/jpeg_decoder.h"

namespace velquin::image {

std::optional<DecodedImage> decodeJpeg(const sibling::RegularFile &file, int minLongSide,
                                       const sibling::Deadline &deadline) {
  sibling::JpegReading reading;
  reading.minLongSide = minLongSide;
  reading.scales = sibling::JpegScales::Eighths;
  reading.maxPixels = sibling::kMaxScaledJpegPixels;
  std::optional<sibling::DecodedJpeg> decoded = sibling::decodeJpeg(file, reading, deadline);
  if (!decoded) return std::nullopt;
  // fullSize stays the image's own size even when the pixels were decoded at a smaller scale; the
  // pixels are moved to spare a copy.
  return DecodedImage{decoded->fullSize, std::move(decoded->pixels)};
}

}  // namespace velquin::image
