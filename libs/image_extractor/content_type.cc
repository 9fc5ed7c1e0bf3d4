/*
 * Maps a recognised content type to a fixed MIME string; the path is consulted only for JPEG.
 */
#include "image_extractor/content_type.h"

namespace velquin::image {

const char *mediaTypeOf(ContentType type, const std::string &path) {
  switch (type) {
    case ContentType::Jpeg: {
      // The length test keeps size() - 4 from wrapping on short paths. Mixed case such as ".Mpo"
      // yields image/jpeg.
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
