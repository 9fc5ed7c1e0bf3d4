// The largest picture or video frame any sibling decodes at full size.
// Broken and hostile files declare sizes far beyond their data: half a
// megabyte of PNG can declare 81 megapixels of one colour, and a decoder
// allocates and fills the whole frame before anyone looks at it.
#ifndef VELQUIN_SIBLING_SUPPORT_DECODE_LIMITS_H
#define VELQUIN_SIBLING_SUPPORT_DECODE_LIMITS_H

#include <cstdint>

namespace velquin::sibling {

// 8192 x 8192 holds every video format and the largest pictures worth
// decoding whole; at 4 bytes a pixel it is a 256 MB frame.
inline constexpr int64_t kMaxFullDecodePixels = 8192LL * 8192;

// Declared pixel count of a JPEG above which no pixel is decoded (its
// dimensions are still read). 200 MP covers the largest camera sensors;
// libjpeg shrinks while decoding, so below this only its working memory
// (bounded in jpeg_decoder.h) and the reduced picture grow.
inline constexpr int64_t kMaxScaledJpegPixels = 200'000'000;

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_DECODE_LIMITS_H
