// The picture formats beyond the original four that the image extractor
// reads for a host with the extended lists: told from the first bytes, as
// the four are, with the extension only telling a camera's RAW file from a
// plain TIFF (both are TIFF structures).
#ifndef VELQUIN_IMAGE_EXTRACTOR_EXTENDED_CONTENT_H
#define VELQUIN_IMAGE_EXTRACTOR_EXTENDED_CONTENT_H

#include <string>

#include "sibling_support/regular_file.h"

namespace velquin::image {

enum class ExtendedType {
  None,
  Tiff,  // a TIFF structure named as no camera's RAW format
  Raw,   // a camera's RAW file: TIFF-based (DNG, CR2, NEF, ARW, ORF, RW2, PEF, ...) or CRW, RAF, MRW, X3F
  WebP,
  Heif,  // HEIC and HEIF
  Avif,  // AV1 in the same container
  Psd,
  Jp2,  // JPEG 2000, boxed or a bare codestream
  Jxl,  // JPEG XL, boxed or a bare codestream
};

// None when the file starts with no signature of these formats.
ExtendedType sniffExtendedImage(const sibling::RegularFile &file, const std::string &path);

// The MIME type stored in ImageExtraInfo.fileMediaType: from the content,
// a RAW file's from its extension among the RAW formats.
const char *extendedMediaTypeOf(ExtendedType type, const std::string &path);

// FFmpeg's reader for the formats decoded through it, or null.
const char *extendedFfmpegDemuxerOf(ExtendedType type);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_EXTENDED_CONTENT_H
