/*
 * Compares up to eight leading bytes of an open file with fixed signatures, and turns the
 * resulting value into an FFmpeg demuxer name by a plain lookup.
 */
#include "sibling_support/image_signature.h"

#include <cstring>
#include <string>

namespace velquin::sibling {

ImageSignature sniffImageSignature(const RegularFile &file) {
  unsigned char head[8] = {};
  std::string start = file.readAt(0, sizeof head);
  std::memcpy(head, start.data(), start.size());
  // The count guards each test against a short file: "BM" alone is Bmp, but the five bytes "GIF89"
  // are Unknown.
  std::size_t got = start.size();
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageSignature::Jpeg;
  if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageSignature::Png;
  if (got >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
    return ImageSignature::Gif;
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return ImageSignature::Bmp;
  return ImageSignature::Unknown;
}

const char *ffmpegDemuxerOf(ImageSignature signature) {
  switch (signature) {
    case ImageSignature::Jpeg: return "jpeg_pipe";
    case ImageSignature::Png: return "png_pipe";
    case ImageSignature::Gif: return "gif";
    case ImageSignature::Bmp: return "bmp_pipe";
    // Leaves the switch for the null below, as would a value outside the enum.
    case ImageSignature::Unknown: break;
  }
  return nullptr;
}

}  // namespace velquin::sibling
