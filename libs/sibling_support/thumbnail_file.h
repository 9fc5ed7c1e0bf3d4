// Thumbnail and key-frame files: where they go, how they are written (JPEG,
// libjpeg-turbo), and the guard that takes them away again when the import
// that wrote them fails.
#ifndef VELQUIN_SIBLING_SUPPORT_THUMBNAIL_FILE_H
#define VELQUIN_SIBLING_SUPPORT_THUMBNAIL_FILE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sibling_support/rgb_image.h"

namespace velquin::sibling {

// The long side of every thumbnail and key frame the extractors write.
inline constexpr int kThumbnailLongSide = 320;

// Creates the directory, and any missing parent, when it does not exist.
// False when it still does not name a directory afterwards.
bool ensureThumbnailDirectory(const std::string &directory);

// "<directory>/<id><suffix>.jpg". The name comes from the media id alone,
// never from the media file's own name, so that two files of one name get
// two thumbnails and no file name can reach outside the directory.
std::string thumbnailPathFor(const std::string &directory, std::string_view id, std::string_view suffix = {});

// Encodes the image as a baseline JPEG and writes it to `path` through a new
// temporary file renamed into place (new_file.h: a link or FIFO planted at
// the name is replaced, never followed). Answers the size of the file
// written, or nothing (and no file is left behind) when the image is empty
// or encoding or writing failed.
std::optional<uint64_t> writeJpegFile(const std::string &path, const RgbImage &image, int quality = 85);

// The files an import has written so far. Unless keep() runs, the
// destructor removes them all: a failed import leaves no file behind.
class WrittenFiles {
 public:
  WrittenFiles() = default;
  ~WrittenFiles();
  WrittenFiles(const WrittenFiles &) = delete;
  WrittenFiles &operator=(const WrittenFiles &) = delete;

  void add(std::string path) { paths_.push_back(std::move(path)); }
  void keep() { paths_.clear(); }

 private:
  std::vector<std::string> paths_;
};

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_THUMBNAIL_FILE_H
