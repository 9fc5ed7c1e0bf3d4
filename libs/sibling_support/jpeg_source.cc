/*
 * Connects libjpeg's pull-style input to pread. libjpeg consumes bytes through next_input_byte and
 * bytes_in_buffer and calls the fill callback when they run out; the skip callback either moves
 * within those bytes or advances the offset the next fill reads from. The callbacks reach their
 * state through info->src alone, so the source must outlive the decode.
 */
#include "sibling_support/jpeg_source.h"

#include <algorithm>
#include <cerrno>

#include <jerror.h>
#include <unistd.h>

namespace velquin::sibling {
namespace {

// The two bytes libjpeg's stdio and memory sources also give a file that
// ends before its end-of-image marker: what was decoded stays.
constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

// The cast holds only while manager is the first member of DescriptorSource.
DescriptorSource &sourceOf(j_decompress_ptr info) { return *reinterpret_cast<DescriptorSource *>(info->src); }

void noSourceStep(j_decompress_ptr) {}

boolean fillFromDescriptor(j_decompress_ptr info) {
  DescriptorSource &source = sourceOf(info);
  ssize_t got = -1;
  do {
    got = ::pread(source.fd, source.buffer.data(), source.buffer.size(), static_cast<off_t>(source.offset));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // ERREXIT does not return, so an empty file or a failed first read never gets the inserted
    // marker.
    if (source.offset == 0) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    source.manager.next_input_byte = kEndOfImage;
    source.manager.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
  }
  source.offset += static_cast<uint64_t>(got);
  source.manager.next_input_byte = source.buffer.data();
  source.manager.bytes_in_buffer = static_cast<std::size_t>(got);
  return TRUE;
}

// A long skip (a large APP segment) moves the read offset instead of
// reading what is skipped.
void skipInDescriptor(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  DescriptorSource &source = sourceOf(info);
  auto skip = static_cast<std::size_t>(count);
  if (skip <= source.manager.bytes_in_buffer) {
    source.manager.next_input_byte += skip;
    source.manager.bytes_in_buffer -= skip;
    return;
  }
  // The offset already stands past the buffered bytes, so only the rest is added: with 1000
  // buffered, a skip of 5000 adds 4000.
  source.offset += skip - source.manager.bytes_in_buffer;
  source.manager.bytes_in_buffer = 0;
  source.manager.next_input_byte = nullptr;
}

}  // namespace

void useDescriptorSource(j_decompress_ptr info, DescriptorSource &source, int fd, uint64_t fileSize) {
  source.fd = fd;
  source.offset = 0;
  // The lower bound keeps the buffer non-empty for a fileSize of 0.
  source.buffer.resize(static_cast<std::size_t>(std::clamp<uint64_t>(fileSize, 4096, kJpegReadPiece)));
  source.manager.init_source = noSourceStep;
  source.manager.fill_input_buffer = fillFromDescriptor;
  source.manager.skip_input_data = skipInDescriptor;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = noSourceStep;
  source.manager.bytes_in_buffer = 0;
  source.manager.next_input_byte = nullptr;
  info->src = &source.manager;
}

}  // namespace velquin::sibling
