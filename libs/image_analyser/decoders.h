// The two ways to a reduced picture: the siblings' JPEG decoder
// (libjpeg-turbo's scaled decoding) for JPEG files, FFmpeg for PNG, GIF
// and BMP (and for JPEGs libjpeg refuses).
#ifndef VELQUIN_IMAGE_ANALYSER_DECODERS_H
#define VELQUIN_IMAGE_ANALYSER_DECODERS_H

#include <optional>

#include "sibling_support/regular_file.h"
#include "sibling_support/rgb_image.h"

namespace velquin::image_analysis {

// The long side the decoders aim for: enough for colour, composition and a
// sharpness estimate, small enough to decode a 12-megapixel JPEG at 1/8.
inline constexpr int kAnalysisLongSide = 512;

// A JPEG's pixels as stored, and how they are to be shown.
struct StoredPicture {
  sibling::RgbImage picture;  // at 1/1, 1/2, 1/4 or 1/8, the smallest not below kAnalysisLongSide / 2
  int orientation = 1;        // the EXIF orientation tag as Exiv2 reads it, 1 when absent
  sibling::PixelSize fullSize;  // the image's own (stored) size
};

// Nothing when libjpeg cannot decode the whole file, the analysis budget
// runs out first, or the file declares more than kMaxScaledJpegPixels
// (sibling_support/decode_limits.h).
// `minLongSide`: the decoded long side stays at least this (the face
// detector asks for more than the measures).
std::optional<StoredPicture> decodeJpeg(const sibling::RegularFile &file, int minLongSide = kAnalysisLongSide / 2);

// The first picture of the file, read with the FFmpeg demuxer named
// `demuxer` and no other, reduced to fit `maxLongSide`; its own size in
// *fullSize when asked for.
std::optional<sibling::RgbImage> decodeWithFfmpeg(const char *path, const char *demuxer,
                                                  int maxLongSide = kAnalysisLongSide,
                                                  sibling::PixelSize *fullSize = nullptr);

// A picture of the extended formats, with the image extractor's decoders
// (extended_decoders.h), reduced to fit kAnalysisLongSide; nothing for any
// other file, and for a camera RAW file.
std::optional<sibling::RgbImage> decodeExtended(const char *path, const sibling::RegularFile &file);

}  // namespace velquin::image_analysis

#endif  // VELQUIN_IMAGE_ANALYSER_DECODERS_H
