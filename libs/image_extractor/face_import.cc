/*
 * Merges the faces that metadata tags give with those the detector adds, then has the main face
 * chosen among the merged list. One process-wide atomic mode decides whether the detector runs
 * and, through the decode size, whether the import must decode for it at all. Tags are read
 * whatever the mode, so an import with detection off or deferred still returns tagged faces.
 */
#include "image_extractor/face_import.h"

#include <atomic>

#include "face_detection/face_finder.h"
#include "image_extractor/face_regions.h"
#include "sibling_support/image_orientation.h"
#include "velquin.h"

namespace velquin::image {
namespace {

std::atomic<int32_t> faceMode{VELQUIN_FACES_AT_IMPORT};

}  // namespace

void setFaceDetection(int32_t mode) {
  // Any other value is ignored and the previous mode stays.
  if (mode == VELQUIN_FACES_OFF || mode == VELQUIN_FACES_AT_IMPORT || mode == VELQUIN_FACES_DEFERRED)
    faceMode.store(mode, std::memory_order_relaxed);
}

bool detectsAtImport() { return faceMode.load(std::memory_order_relaxed) == VELQUIN_FACES_AT_IMPORT; }

int faceDecodeLongSide() { return detectsAtImport() ? faces::kDetectionLongSide : 0; }

std::vector<faces::FaceBox> facesAtImport(const std::optional<DecodedImage> &decoded,
                                          const std::optional<ImageMetadata> &metadata, sibling::PixelSize storedSize) {
  int orientation = metadata && metadata->orientation ? static_cast<int>(*metadata->orientation) : 1;
  std::vector<faces::FaceBox> found;
  if (metadata && storedSize.width > 0 && storedSize.height > 0)
    found = shownRegionBoxes(metadata->faceRegions, storedSize, orientation);
  if (detectsAtImport() && decoded && !decoded->pixels.empty()) {
    sibling::RgbImage shown = sibling::applyOrientation(decoded->pixels, orientation);
    // Orientations 5 to 8 swap the sides: 4000x3000 stored is 3000x4000 shown, the size given with
    // the turned pixels.
    bool transposed = orientation >= 5 && orientation <= 8;
    sibling::PixelSize shownSize = transposed ? sibling::PixelSize{storedSize.height, storedSize.width} : storedSize;
    std::vector<faces::FaceBox> detected = faces::facesNotCovered(found, faces::findFaces(shown, shownSize));
    found.insert(found.end(), detected.begin(), detected.end());
  }
  bool transposed = orientation >= 5 && orientation <= 8;
  faces::chooseMainFace(found, transposed ? storedSize.height : storedSize.width,
                        transposed ? storedSize.width : storedSize.height);
  return found;
}

}  // namespace velquin::image
