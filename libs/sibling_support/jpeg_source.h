// libjpeg's input read straight from an open descriptor, in large pieces.
// libjpeg-turbo's Huffman decoder takes its fast path only while a few
// kilobytes of a block row are buffered; jpeg_stdio_src's 4 KB buffer kept
// most of a photograph's entropy data on the slow path, which made that
// decoding about a third dearer.
#ifndef VELQUIN_SIBLING_SUPPORT_JPEG_SOURCE_H
#define VELQUIN_SIBLING_SUPPORT_JPEG_SOURCE_H

#include <cstdint>
#include <vector>

#include "sibling_support/jpeg_errors.h"

namespace velquin::sibling {

// Bytes read from the file at a time (less for a smaller file).
inline constexpr std::size_t kJpegReadPiece = std::size_t{256} * 1024;

// Owned by the caller of the setjmp function (it has a destructor), and
// handed to libjpeg by useDescriptorSource.
struct DescriptorSource {
  jpeg_source_mgr manager{};  // first: libjpeg sees only this part
  int fd = -1;
  uint64_t offset = 0;  // of the next read
  std::vector<JOCTET> buffer;
};

// Reads `fd` from offset 0 with pread, whatever its own position; a file
// that ends early gets the end-of-image marker libjpeg's own sources insert.
// `fileSize` only sizes the buffer.
void useDescriptorSource(j_decompress_ptr info, DescriptorSource &source, int fd, uint64_t fileSize);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_JPEG_SOURCE_H
