// The one JPEG decoder of the siblings (libjpeg-turbo), for the image
// extractor's thumbnails and the image analyser's measures. libjpeg's scaled
// IDCT shrinks while decoding, which costs a fraction of a full decode
// followed by a resize; the two callers differ only in what they ask of it
// (JpegReading).
#ifndef VELQUIN_SIBLING_SUPPORT_JPEG_DECODER_H
#define VELQUIN_SIBLING_SUPPORT_JPEG_DECODER_H

#include <cstdint>
#include <optional>
#include <vector>

#include "sibling_support/regular_file.h"
#include "sibling_support/rgb_image.h"
#include "sibling_support/time_budget.h"

namespace velquin::sibling {

// Working memory of one decode (progressive files keep every coefficient of
// the image).
inline constexpr long kMaxJpegMemoryBytes = 256L * 1024 * 1024;
// Scans of one progressive file; real files have about ten, crafted ones
// thousands, each costing a pass over the whole image.
inline constexpr int kMaxJpegScans = 500;

// The reductions libjpeg may be asked for.
enum class JpegScales {
  Eighths,  // n/8 for n = 1 to 8
  Halves,   // 1/1, 1/2, 1/4, 1/8
};

struct JpegReading {
  // The decoded long side stays at least this: the smallest allowed scale
  // that keeps it (the full size when the image is smaller). 0 reads the
  // header alone.
  int minLongSide = 0;
  JpegScales scales = JpegScales::Eighths;
  // Declared pixel count above which only the header is read; 0: no bound
  // but the working memory.
  int64_t maxPixels = 0;
  // libjpeg's fast integer IDCT, without block smoothing of progressive
  // files: enough for measures, coarser than a thumbnail wants.
  bool fastIdct = false;
  // CMYK and YCCK files converted to RGB here (libjpeg does not); without
  // it they fail to decode.
  bool convertCmyk = true;
  // A fatal error or the deadline after the header keeps the rows decoded
  // so far (the rest black, as libjpeg leaves a truncated file). Without it
  // they answer nothing, and the file is read to its end marker.
  bool keepRecoveredRows = true;
  // The TIFF data of the first APP1 "Exif" segment, for the caller's own
  // reading of its tags.
  bool keepExif = false;
};

struct DecodedJpeg {
  PixelSize fullSize;         // the image's own dimensions
  RgbImage pixels;            // empty when only the header was read
  std::vector<uint8_t> exif;  // empty unless asked for and present
};

// The file is read from its start, whatever was read through the
// descriptor before. Nothing when it is no readable JPEG (its header fails),
// or, without keepRecoveredRows, when decoding fails or the deadline passes.
std::optional<DecodedJpeg> decodeJpeg(const RegularFile &file, const JpegReading &reading, const Deadline &deadline);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_JPEG_DECODER_H
