#include "image_extractor/extended_image.h"

#include <vector>

#include "image_extractor/extended_decoders.h"
#include "image_extractor/ffmpeg_decoder.h"

namespace velquin::image {

ExtendedRead readExtendedImage(const std::string &path, const std::string &openedPath, const sibling::RegularFile &file,
                               ExtendedType type, int longSide, const sibling::Deadline &deadline) {
  ExtendedRead read;
  // TIFF structures may be RAW files under another name, and RAW files
  // without a usable preview may still be TIFF pages: each tries the other.
  // A PSD whose composite FFmpeg cannot decode (not every compression is
  // known to it) may still hold Photoshop's JPEG preview.
  bool withPreview = type == ExtendedType::Tiff || type == ExtendedType::Raw || type == ExtendedType::Psd;
  std::vector<uint8_t> preview;
  read.metadata = readExtendedImageMetadata(openedPath, withPreview && longSide > 0 ? &preview : nullptr);
  switch (type) {
    case ExtendedType::Raw:
      read.decoded = decodeRawPreview(preview, longSide, deadline);
      if (!read.decoded) read.decoded = decodeTiff(openedPath, longSide, deadline);
      // The preview's size is not the picture's.
      if (read.decoded && read.metadata && read.metadata->pixelSize.width > 0)
        read.decoded->fullSize = read.metadata->pixelSize;
      break;
    case ExtendedType::Tiff:
      read.decoded = decodeTiff(openedPath, longSide, deadline);
      if (!read.decoded || read.decoded->pixels.empty()) {
        std::optional<DecodedImage> fromPreview = decodeRawPreview(preview, longSide, deadline);
        if (fromPreview) {
          if (read.decoded) fromPreview->fullSize = read.decoded->fullSize;
          read.decoded = std::move(fromPreview);
        }
      }
      break;
    case ExtendedType::WebP: read.decoded = decodeWebp(file, longSide, deadline); break;
    case ExtendedType::Heif:
    case ExtendedType::Avif:
      read.decoded = decodeHeif(openedPath, longSide, deadline);
      read.oriented = true;
      break;
    case ExtendedType::Psd:
      read.decoded = decodeWithFfmpeg(path, extendedFfmpegDemuxerOf(type), longSide, deadline);
      if (!read.decoded || read.decoded->pixels.empty()) {
        std::optional<DecodedImage> fromPreview = decodeRawPreview(preview, longSide, deadline);
        if (fromPreview) {
          if (read.metadata && read.metadata->pixelSize.width > 0) fromPreview->fullSize = read.metadata->pixelSize;
          read.decoded = std::move(fromPreview);
        }
      }
      break;
    case ExtendedType::Jp2:
    case ExtendedType::Jxl:
      read.decoded = decodeWithFfmpeg(path, extendedFfmpegDemuxerOf(type), longSide, deadline);
      break;
    case ExtendedType::None: break;
  }
  return read;
}

}  // namespace velquin::image
