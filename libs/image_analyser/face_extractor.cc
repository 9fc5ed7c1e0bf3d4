// The image analyser's optional entry point for deferred face detection:
// the picture decoded at the detector's size, turned by its EXIF
// orientation, and its faces found (face_detection).
#include <algorithm>
#include <optional>

#include "extractors/sibling_entry_points.h"
#include "face_detection/face_finder.h"
#include "image_analyser/decoders.h"
#include "image_analyser/image_values.h"
#include "sibling_support/image_orientation.h"
#include "sibling_support/image_signature.h"
#include "sibling_support/regular_file.h"

namespace {

using velquin::sibling::PixelSize;
using velquin::sibling::RgbImage;

// The picture may be a reduction, while the size stays that of the whole image; findFaces scales
// its boxes from the one to the other.
struct ShownPicture {
  RgbImage picture;
  PixelSize fullSize;  // of the image as shown
};

// Tries the JPEG decoder first for a JPEG and falls through to FFmpeg when that gives nothing;
// other known signatures go to FFmpeg directly. An unopenable file or unknown signature yields
// nothing.
std::optional<ShownPicture> decodeShown(const char *utf8Path) {
  std::optional<velquin::sibling::RegularFile> regular = velquin::sibling::RegularFile::open(utf8Path);
  if (!regular) return std::nullopt;
  velquin::sibling::ImageSignature signature = velquin::sibling::sniffImageSignature(*regular);
  if (signature == velquin::sibling::ImageSignature::Unknown) return std::nullopt;
  if (signature == velquin::sibling::ImageSignature::Jpeg) {
    if (auto jpeg = velquin::image_analysis::decodeJpeg(*regular, velquin::faces::kDetectionLongSide)) {
      // Orientations 5 to 8 include a quarter turn, so width and height swap: a stored 4000 x 3000
      // image with orientation 6 is shown as 3000 x 4000. The size must be swapped along with the
      // pixels, or the boxes would be stretched.
      bool transposed = jpeg->orientation >= 5 && jpeg->orientation <= 8;
      PixelSize shown = transposed ? PixelSize{jpeg->fullSize.height, jpeg->fullSize.width} : jpeg->fullSize;
      return ShownPicture{velquin::sibling::applyOrientation(std::move(jpeg->picture), jpeg->orientation), shown};
    }
  }
  PixelSize fullSize;
  std::optional<RgbImage> decoded = velquin::image_analysis::decodeWithFfmpeg(
      utf8Path, velquin::sibling::ffmpegDemuxerOf(signature), velquin::faces::kDetectionLongSide, &fullSize);
  if (!decoded || decoded->empty()) return std::nullopt;
  return ShownPicture{std::move(*decoded), fullSize};
}

// Finding no face is still a success, with a count of 0; only a picture that cannot be decoded
// gives an error here. The count tells how many boxes were written, which capacity may hold below
// the number found.
int32_t findFaces(const char *utf8Path, VelquinFaceBox *out, int32_t capacity, int32_t *count) {
  std::optional<ShownPicture> shown = decodeShown(utf8Path);
  if (!shown) return kImageNotDecodable;
  std::vector<velquin::faces::FaceBox> faces = velquin::faces::findFaces(shown->picture, shown->fullSize);
  int32_t written = 0;
  for (const velquin::faces::FaceBox &face : faces) {
    if (written == capacity) break;
    // A score that was not measured becomes -1, which stays distinct from a measured 0.
    out[written++] = VelquinFaceBox{face.left,
                                    face.top,
                                    face.width,
                                    face.height,
                                    face.angle,
                                    face.smileScore.value_or(-1),
                                    face.blinkScore.value_or(-1),
                                    face.isMainFace ? 1 : 0};
  }
  *count = written;
  return kImageAnalysed;
}

}  // namespace

extern "C" VELQUIN_SIBLING_API int32_t QelImageFaceExtractor(const char *utf8Path, VelquinFaceBox *faces,
                                                             int32_t capacity, int32_t *count) {
  // Checked before anything is written, since count itself may be null. A capacity of 0 is
  // accepted and writes no box.
  if (utf8Path == nullptr || *utf8Path == '\0' || faces == nullptr || count == nullptr || capacity < 0)
    return kImageNoArgument;
  *count = 0;
  try {
    return findFaces(utf8Path, faces, capacity, count);
  } catch (...) {  // std::bad_alloc from a picture; nothing may cross
    *count = 0;
    return kImageInternalError;
  }
}
