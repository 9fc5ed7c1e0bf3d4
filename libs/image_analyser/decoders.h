// The two ways to a reduced raster: libjpeg-turbo's scaled decoding for
// JPEG files, FFmpeg for everything else (and for JPEGs libjpeg refuses).
#ifndef VELQUIN_IMAGE_ANALYSER_DECODERS_H
#define VELQUIN_IMAGE_ANALYSER_DECODERS_H

#include <cstdio>
#include <optional>

#include "image_analyser/raster.h"

namespace velquin::image_analysis {

struct DecodedJpeg {
  Raster raster;    // at 1/1, 1/2, 1/4 or 1/8, the smallest not below kAnalysisLongSide / 2
  int orientation = 1;  // the EXIF orientation tag, 1 when absent
};

// `file` is open at its start. Nothing when libjpeg cannot decode it.
std::optional<DecodedJpeg> decodeJpeg(std::FILE *file);

// The first picture of the file, reduced to fit kAnalysisLongSide.
std::optional<Raster> decodeWithFfmpeg(const char *path);

}  // namespace velquin::image_analysis

#endif  // VELQUIN_IMAGE_ANALYSER_DECODERS_H
