// The image analyser: QelImageExtractor(path, value1, value2, value3,
// value4) decodes a reduced picture (JPEG through libjpeg-turbo's scaled
// decoding, everything else through FFmpeg), turns it as its EXIF
// orientation says, and answers four values:
//
//   value1  brightness, 0 (black) to 100 (white): the mean luma
//   value2  sharpness, 0 (flat) to 100 (crisp): the mean Laplacian of the
//           luma, measured on the reduced picture (about 256 to 512 pixels
//           on the long side), mapped as 100 * (1 - e^(-mean / 8))
//   value3  colour class, one of ImageColour: the class most pixels fall in
//   value4  composition class, one of ImageComposition
//
// The values are written only when it answers kImageAnalysed; otherwise they
// are left as they came. The path is UTF-8; only a regular file is read (a
// FIFO or device answers kImageUnreadable), and one picture may take
// kImageAnalysisBudget (sibling_support/time_budget.h, 10 s) before the
// decode gives up (kImageNotDecodable). Calls hold no state between
// them: any thread may call, also several at once.
#ifndef VELQUIN_IMAGE_ANALYSER_IMAGE_VALUES_H
#define VELQUIN_IMAGE_ANALYSER_IMAGE_VALUES_H

#include <stdint.h>

// Named colours. A pixel darker than 20 % is black; one with less than 20 %
// saturation is grey, or white above 85 % value; the others go by hue, with
// dark oranges and reds as brown and pale reds as pink.
enum ImageColour : int32_t {
  kColourBlack = 1,
  kColourGrey = 2,
  kColourWhite = 3,
  kColourRed = 4,
  kColourOrange = 5,
  kColourYellow = 6,
  kColourGreen = 7,
  kColourCyan = 8,
  kColourBlue = 9,
  kColourPurple = 10,
  kColourPink = 11,
  kColourBrown = 12
};

// Where the visual weight lies. Weight is each pixel's colour distance from
// the picture's background (its per-channel median).
enum ImageComposition : int32_t {
  kCompositionCentred = 1,     // the weight's centre in the middle of the width
  kCompositionLeftThird = 2,   // the weight's centre left of 42 % of the width
  kCompositionRightThird = 3,  // the weight's centre right of 58 % of the width
  kCompositionSymmetric = 4,   // weight spread wide and mirrored left to right
  kCompositionHorizon = 5,     // bands one above the other: rows differ, columns do not
  kCompositionUniform = 6      // hardly any weight: a plain or evenly textured picture
};

enum ImageAnalysisResult : int32_t {
  kImageAnalysed = 0,
  kImageNoArgument = 1,    // a null path or value address
  kImageUnreadable = 2,    // the file cannot be opened, or is no regular file
  kImageNotDecodable = 3,  // neither decoder makes a picture of it
  kImageInternalError = 4  // memory ran out, or another unexpected fault
};

#endif  // VELQUIN_IMAGE_ANALYSER_IMAGE_VALUES_H
