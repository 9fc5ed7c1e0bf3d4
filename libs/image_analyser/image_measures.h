// The four values of a decoded picture (their meanings in image_values.h).
#ifndef VELQUIN_IMAGE_ANALYSER_IMAGE_MEASURES_H
#define VELQUIN_IMAGE_ANALYSER_IMAGE_MEASURES_H

#include "image_analyser/image_values.h"
#include "sibling_support/rgb_image.h"

namespace velquin::image_analysis {

int32_t brightnessOf(const sibling::RgbImage &raster);
int32_t sharpnessOf(const sibling::RgbImage &raster);
ImageColour colourOf(const sibling::RgbImage &raster);
ImageComposition compositionOf(const sibling::RgbImage &raster);

// The colour class of one pixel.
ImageColour colourClassOf(uint8_t r, uint8_t g, uint8_t b);

}  // namespace velquin::image_analysis

#endif  // VELQUIN_IMAGE_ANALYSER_IMAGE_MEASURES_H
