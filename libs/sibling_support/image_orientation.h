// The EXIF orientation (1 to 8) applied to pixels, so that a thumbnail or
// an analysed picture shows the way the camera was held. Images carry it as
// a tag (read with Exiv2); videos say the same with a display rotation,
// which maps onto these values.
#ifndef VELQUIN_SIBLING_SUPPORT_IMAGE_ORIENTATION_H
#define VELQUIN_SIBLING_SUPPORT_IMAGE_ORIENTATION_H

#include "sibling_support/rgb_image.h"

namespace velquin::sibling {

// The image as it is to be shown. Values outside 2 to 8 (1 is "as stored")
// answer the image unchanged; 5 to 8 swap width and height.
RgbImage applyOrientation(RgbImage stored, int orientation);

// The orientation that shows a picture turned clockwise by `degrees` (a
// multiple of 90, any sign) upright: 1, 6, 3 or 8. Other angles answer 1.
int orientationForClockwiseTurn(double degrees);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_IMAGE_ORIENTATION_H
