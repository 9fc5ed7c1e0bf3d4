// The pictures of the extended formats that a level-2 host's import stores
// (HEIF/AVIF, WebP, TIFF, PSD, JPEG 2000, JPEG XL), decoded with the image
// extractor's decoders. Exiv2 is not asked: its XMP toolkit is kept out of
// this library (see jpeg_decoder.cc), so a TIFF is measured as stored and a
// camera RAW file is not decoded here.
#include "image_analyser/decoders.h"
#include "image_extractor/extended_content.h"
#include "image_extractor/extended_decoders.h"
#include "image_extractor/ffmpeg_decoder.h"
#include "sibling_support/time_budget.h"

namespace velquin::image_analysis {

std::optional<sibling::RgbImage> decodeExtended(const char *path, const sibling::RegularFile &file) {
  image::ExtendedType type = image::sniffExtendedImage(file, path);
  sibling::Deadline deadline(sibling::kImageAnalysisBudget);
  std::optional<image::DecodedImage> decoded;
  switch (type) {
    case image::ExtendedType::Heif:
    case image::ExtendedType::Avif: decoded = image::decodeHeif(path, kAnalysisLongSide, deadline); break;
    case image::ExtendedType::WebP: decoded = image::decodeWebp(file, kAnalysisLongSide, deadline); break;
    case image::ExtendedType::Tiff: decoded = image::decodeTiff(path, kAnalysisLongSide, deadline); break;
    case image::ExtendedType::Psd:
    case image::ExtendedType::Jp2:
    case image::ExtendedType::Jxl:
      decoded = image::decodeWithFfmpeg(path, image::extendedFfmpegDemuxerOf(type), kAnalysisLongSide, deadline);
      break;
    case image::ExtendedType::Raw:
    case image::ExtendedType::None: break;
  }
  if (!decoded || decoded->pixels.empty()) return std::nullopt;
  return std::move(decoded->pixels);
}

}  // namespace velquin::image_analysis
