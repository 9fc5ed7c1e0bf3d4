// The image analyser's entry point: decode reduced, orient, measure.
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "extractors/sibling_entry_points.h"
#include "image_analyser/decoders.h"
#include "image_analyser/image_measures.h"
#include "image_analyser/image_values.h"
#include "sibling_support/regular_file.h"

namespace {

using velquin::image_analysis::Raster;

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

bool startsLikeJpeg(std::FILE *file) {
  unsigned char head[3] = {};
  bool jpeg = std::fread(head, 1, 3, file) == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  std::rewind(file);
  return jpeg;
}

int32_t decode(const char *utf8Path, Raster &raster) {
  // On Linux the UTF-8 path is the file's name as it is. Only a regular
  // file is read: a FIFO would block the worker for ever.
  std::optional<velquin::sibling::RegularFile> regular = velquin::sibling::RegularFile::open(utf8Path);
  if (!regular) return kImageUnreadable;
  int fd = ::dup(regular->descriptor());
  std::unique_ptr<std::FILE, FileCloser> file(fd >= 0 ? ::fdopen(fd, "rb") : nullptr);
  if (!file) {
    if (fd >= 0) ::close(fd);
    return kImageUnreadable;
  }
  if (startsLikeJpeg(file.get())) {
    if (std::optional<velquin::image_analysis::DecodedJpeg> jpeg = velquin::image_analysis::decodeJpeg(file.get())) {
      raster = velquin::image_analysis::oriented(std::move(jpeg->raster), jpeg->orientation);
      return kImageAnalysed;
    }
  }
  file.reset();
  // Everything else, and JPEGs libjpeg refuses (CMYK, arithmetic coding
  // in some builds), through FFmpeg.
  std::optional<Raster> decoded = velquin::image_analysis::decodeWithFfmpeg(utf8Path);
  if (!decoded || decoded->empty()) return kImageNotDecodable;
  raster = std::move(*decoded);
  return kImageAnalysed;
}

int32_t analyse(const char *utf8Path, int32_t *value1, int32_t *value2, int32_t *value3, int32_t *value4) {
  Raster raster;
  int32_t decoded = decode(utf8Path, raster);
  if (decoded != kImageAnalysed) return decoded;
  *value1 = velquin::image_analysis::brightnessOf(raster);
  *value2 = velquin::image_analysis::sharpnessOf(raster);
  *value3 = velquin::image_analysis::colourOf(raster);
  *value4 = velquin::image_analysis::compositionOf(raster);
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
  } catch (...) {  // std::bad_alloc from a raster; nothing may cross
    return kImageInternalError;
  }
}
