#include "image_extractor/content_type.h"

#include <cstdio>
#include <cstring>

namespace velquin::image {

ContentType sniffContentType(const sibling::RegularFile &file) {
  unsigned char head[8] = {};
  std::string start = file.readAt(0, sizeof head);
  std::memcpy(head, start.data(), start.size());
  std::size_t got = start.size();
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ContentType::Jpeg;
  if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return ContentType::Png;
  if (got >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
    return ContentType::Gif;
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return ContentType::Bmp;
  return ContentType::Unknown;
}

const char *mediaTypeOf(ContentType type, const std::string &path) {
  switch (type) {
    case ContentType::Jpeg: {
      bool mpo = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".mpo") == 0 ||
                                      path.compare(path.size() - 4, 4, ".MPO") == 0);
      return mpo ? "image/mpo" : "image/jpeg";
    }
    case ContentType::Png: return "image/png";
    case ContentType::Gif: return "image/gif";
    case ContentType::Bmp: return "image/bmp";
    case ContentType::Unknown: break;
  }
  return "application/octet-stream";
}

}  // namespace velquin::image
