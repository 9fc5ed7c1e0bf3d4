// The image analyser's entry point: decode reduced, orient, measure.
#include <optional>

#include "extractors/sibling_entry_points.h"
#include "image_analyser/decoders.h"
#include "image_analyser/image_measures.h"
#include "image_analyser/image_values.h"
#include "sibling_support/image_orientation.h"
#include "sibling_support/image_signature.h"
#include "sibling_support/regular_file.h"

namespace {

using velquin::sibling::RgbImage;

int32_t decode(const char *utf8Path, RgbImage &picture) {
  // On Linux the UTF-8 path is the file's name as it is. Only a regular
  // file is read: a FIFO would block the worker for ever.
  std::optional<velquin::sibling::RegularFile> regular = velquin::sibling::RegularFile::open(utf8Path);
  if (!regular) return kImageUnreadable;
  velquin::sibling::ImageSignature signature = velquin::sibling::sniffImageSignature(*regular);
  if (signature == velquin::sibling::ImageSignature::Unknown) {
    std::optional<RgbImage> extended = velquin::image_analysis::decodeExtended(utf8Path, *regular);
    if (!extended || extended->empty()) return kImageNotDecodable;
    picture = std::move(*extended);
    return kImageAnalysed;
  }
  if (signature == velquin::sibling::ImageSignature::Jpeg) {
    if (std::optional<velquin::image_analysis::StoredPicture> jpeg = velquin::image_analysis::decodeJpeg(*regular)) {
      picture = velquin::sibling::applyOrientation(std::move(jpeg->picture), jpeg->orientation);
      return kImageAnalysed;
    }
  }
  // The other three, and JPEGs libjpeg refuses (CMYK, arithmetic coding
  // in some builds), through FFmpeg's demuxer of that format alone.
  std::optional<RgbImage> decoded =
      velquin::image_analysis::decodeWithFfmpeg(utf8Path, velquin::sibling::ffmpegDemuxerOf(signature));
  if (!decoded || decoded->empty()) return kImageNotDecodable;
  picture = std::move(*decoded);
  return kImageAnalysed;
}

int32_t analyse(const char *utf8Path, int32_t *brightness, int32_t *sharpness, int32_t *colour, int32_t *composition) {
  RgbImage picture;
  int32_t decoded = decode(utf8Path, picture);
  if (decoded != kImageAnalysed) return decoded;
  *brightness = velquin::image_analysis::brightnessOf(picture);
  *sharpness = velquin::image_analysis::sharpnessOf(picture);
  *colour = velquin::image_analysis::colourOf(picture);
  *composition = velquin::image_analysis::compositionOf(picture);
  return kImageAnalysed;
}

}  // namespace

extern "C" VELQUIN_SIBLING_API int32_t QelImageExtractor(const char *utf8Path, int32_t *value1, int32_t *value2,
                                                         int32_t *value3, int32_t *value4) {
  if (utf8Path == nullptr || *utf8Path == '\0' || value1 == nullptr || value2 == nullptr || value3 == nullptr ||
      value4 == nullptr) {
    return kImageNoArgument;
  }
  try {
    return analyse(utf8Path, value1, value2, value3, value4);
  } catch (...) {  // std::bad_alloc from a picture; nothing may cross
    return kImageInternalError;
  }
}

// Calls share nothing but the JPEG decoder's memory budget, which is
// guarded: several threads may analyse at once.
extern "C" VELQUIN_SIBLING_API int32_t QelImageExtractorThreadSafe(void) { return 1; }
