// Bounds on what one image may cost to decode. Broken and hostile files
// (decompression bombs among them) declare sizes far beyond their data; a
// thumbnail is not worth more than this.
#ifndef VELQUIN_IMAGE_EXTRACTOR_DECODE_LIMITS_H
#define VELQUIN_IMAGE_EXTRACTOR_DECODE_LIMITS_H

#include <cstdint>

namespace velquin::image {

// Declared pixel count of a JPEG above which no pixel is decoded (the
// dimensions are still stored). 200 MP covers the largest camera sensors;
// the decoder shrinks while decoding, so only its working memory grows.
inline constexpr int64_t kMaxDecodedPixels = 200'000'000;
// The same for PNG, GIF and BMP, which are decoded at full size first
// (4 bytes a pixel): 64 MP is a 256 MB frame.
inline constexpr int64_t kMaxFullDecodePixels = 64'000'000;
// The decoder's working memory and scan count are bounded in
// sibling_support/jpeg_decoder.h.

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_DECODE_LIMITS_H
