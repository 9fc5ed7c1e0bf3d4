// Face tags that photo managers already wrote into a file's XMP, as Exiv2
// reads them: the MWG regions (mwg-rs:Regions, a box by its centre and size)
// and the Microsoft Photo regions (MP:RegionInfo, "x, y, w, h" from the
// top-left corner). Both are fractions of the image.
#ifndef VELQUIN_IMAGE_EXTRACTOR_FACE_REGIONS_H
#define VELQUIN_IMAGE_EXTRACTOR_FACE_REGIONS_H

#include <optional>
#include <string>
#include <vector>

#include "face_detection/face_box.h"
#include "sibling_support/rgb_image.h"

namespace Exiv2 {
class XmpData;
}

namespace velquin::image {

struct FaceRegion {
  // From the top-left corner, as fractions of the image the tag applies to.
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  std::optional<std::string> name;
  // MWG's AppliedToDimensions, 0x0 when not given.
  sibling::PixelSize appliedTo;
};

// The face regions of the packet, MWG's first. Regions of another MWG type
// (pets, focus, barcodes) and regions whose box cannot be read are left out.
// The caller holds the extractor's XMP lock.
std::vector<FaceRegion> faceRegionsOf(const Exiv2::XmpData &xmp);

// The regions as boxes in the pixels of the image as shown. The tags are
// taken as applying to the image as stored (before the EXIF orientation)
// unless MWG's AppliedToDimensions names the shown size and not the stored
// one. `storedSize` is the image's own size.
std::vector<faces::FaceBox> shownRegionBoxes(const std::vector<FaceRegion> &regions, sibling::PixelSize storedSize,
                                             int orientation);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_FACE_REGIONS_H
