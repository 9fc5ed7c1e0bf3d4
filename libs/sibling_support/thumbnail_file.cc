#include "sibling_support/thumbnail_file.h"

#include "sibling_support/new_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/platform.h"
#include "sibling_support/jpeg_errors.h"

namespace velquin::sibling {
namespace {

bool isDirectory(const std::string &path) { return pathKindOf(path.c_str()) == PathKind::directory; }

// One level, from the path's narrow form (the ANSI code page on Windows).
void makeDirectoryLevel(const std::string &level) {
  std::optional<std::string> narrow = narrowPathOf(level.c_str());
  if (narrow) makeDirectory(narrow->c_str());
}

// The state the encoder shares with its error exit. It lives in the caller's
// frame and is reached through a pointer, so its values are well defined
// after a longjmp back into encodeJpeg.
struct Encoding {
  const RgbImage *image = nullptr;
  int quality = 85;
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
};

// On success the buffer libjpeg allocated belongs to the caller, who releases it with free().
bool encodeJpeg(Encoding *work) {
  jpeg_compress_struct info;
  JpegErrorJump error;
  info.err = jumpingErrorManager(error);
  // The jump target must be set before the first libjpeg call, as an error in one of them lands
  // here with a non-zero value.
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(work->buffer);
    work->buffer = nullptr;
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &work->buffer, &work->size);
  info.image_width = static_cast<JDIMENSION>(work->image->width);
  info.image_height = static_cast<JDIMENSION>(work->image->height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, work->quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The cast only satisfies libjpeg's non-const signature; the row is read, not changed. Writing
    // it advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(work->image->row(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the last bytes and stores the final address and length in the work's buffer and size,
  // which are not valid before this.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool ensureThumbnailDirectory(const std::string &directory) {
  if (directory.empty()) return false;
  if (isDirectory(directory)) return true;
  // Create each missing level from the top down; a level that exists
  // already (or appears meanwhile) is fine.
  for (std::size_t at = 1; at <= directory.size(); ++at) {
    if (at == directory.size() || directory[at] == '/' || directory[at] == '\\') {
      std::string level = directory.substr(0, at);
      if (!isDirectory(level)) makeDirectoryLevel(level);
    }
  }
  return isDirectory(directory);
}

std::string thumbnailPathFor(const std::string &directory, std::string_view id, std::string_view suffix) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path.append(id);
  path.append(suffix);
  path += ".jpg";
  return path;
}

std::optional<uint64_t> writeJpegFile(const std::string &path, const RgbImage &image, int quality) {
  // A pixel vector shorter than its dimensions claim would let the encoder read past its end;
  // 320x240 needs 230400 bytes.
  if (image.empty() || image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 3)
    return std::nullopt;
  Encoding work;
  work.image = &image;
  work.quality = quality;
  if (!encodeJpeg(&work)) return std::nullopt;
  bool written = writeNewFile(path, work.buffer, work.size);
  uint64_t size = work.size;
  std::free(work.buffer);
  if (!written) return std::nullopt;
  return size;
}

WrittenFiles::~WrittenFiles() {
  for (const std::string &path : paths_) std::remove(path.c_str());
}

}  // namespace velquin::sibling
