// The EXIF orientation (1 to 8) applied to pixels, so that a thumbnail
// shows the picture the way the camera was held.
#ifndef VELQUIN_IMAGE_EXTRACTOR_ORIENTATION_H
#define VELQUIN_IMAGE_EXTRACTOR_ORIENTATION_H

#include "sibling_support/thumbnail_image.h"

namespace velquin::image {

// The image as it is to be shown. Values outside 2 to 8 (1 is "as stored")
// answer the image unchanged; 5 to 8 swap width and height.
sibling::RgbImage applyOrientation(const sibling::RgbImage &stored, int orientation);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_ORIENTATION_H
