#include "image_extractor/jpeg_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>

#include "image_extractor/decode_limits.h"

namespace velquin::image {
namespace {

struct DecoderError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void leaveDecoder(j_common_ptr info) { std::longjmp(reinterpret_cast<DecoderError *>(info->err)->jump, 1); }

// Corrupt-data warnings are expected from broken files; the image that the
// decoder recovers is still a thumbnail.
void ignoreMessage(j_common_ptr) {}

struct Progress {
  jpeg_progress_mgr manager;
  const sibling::Deadline *deadline = nullptr;
};

// Stops a progressive file whose scan count runs away, and any decode once
// the import's time is up.
void watchScans(j_common_ptr info) {
  if (!info->is_decompressor) return;
  auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
  auto *progress = reinterpret_cast<Progress *>(info->progress);
  if (decompress->input_scan_number > kMaxJpegScans || progress->deadline->passed()) leaveDecoder(info);
}

// Adobe's files store CMYK inverted (255 means no ink); others plainly.
void cmykToRgb(const uint8_t *cmyk, uint8_t *rgb, int width, bool inverted) {
  for (int x = 0; x < width; ++x) {
    int c = cmyk[x * 4], m = cmyk[x * 4 + 1], y = cmyk[x * 4 + 2], k = cmyk[x * 4 + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    rgb[x * 3] = static_cast<uint8_t>(c * k / 255);
    rgb[x * 3 + 1] = static_cast<uint8_t>(m * k / 255);
    rgb[x * 3 + 2] = static_cast<uint8_t>(y * k / 255);
  }
}

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

// What decodeInto fills. It lives in decodeJpeg's frame and is reached
// through a pointer, so it stays well defined across the decoder's longjmp.
struct Decoding {
  std::FILE *file = nullptr;
  const sibling::Deadline *deadline = nullptr;
  int minLongSide = 0;
  bool headerRead = false;
  DecodedImage result;
  std::vector<uint8_t> cmykRow;
};

// Pixels decoded before a fatal error are kept; the rest of the raster stays
// black, as the decoder leaves a truncated file.
bool decodeInto(Decoding *work) {
  jpeg_decompress_struct info;
  DecoderError error;
  Progress progress{};
  progress.deadline = work->deadline;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = leaveDecoder;
  error.manager.output_message = ignoreMessage;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return work->headerRead;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxJpegMemoryBytes;
  progress.manager.progress_monitor = watchScans;
  info.progress = &progress.manager;
  jpeg_stdio_src(&info, work->file);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  work->headerRead = true;
  work->result.fullSize = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  int64_t pixels = static_cast<int64_t>(info.image_width) * info.image_height;
  if (work->minLongSide <= 0 || pixels > kMaxDecodedPixels) {
    jpeg_destroy_decompress(&info);
    return true;
  }

  // The smallest of libjpeg's eighths that keeps the long side at the size
  // asked for; the final reduction to it is a box filter.
  unsigned longSide = std::max(info.image_width, info.image_height);
  unsigned eighths = 1;
  while (eighths < 8 && longSide * eighths < static_cast<unsigned>(work->minLongSide) * 8) ++eighths;
  info.scale_num = eighths;
  info.scale_denom = 8;
  // libjpeg converts YCbCr and grey to RGB itself, but not CMYK: that comes
  // out as four channels and is converted below.
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = FALSE;  // the box filter that follows smooths anyway
  jpeg_start_decompress(&info);

  sibling::RgbImage &image = work->result.pixels;
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
  std::vector<uint8_t> &cmykRow = work->cmykRow;
  if (cmyk) cmykRow.resize(static_cast<std::size_t>(image.width) * 4);
  while (info.output_scanline < info.output_height) {
    uint8_t *target = image.row(static_cast<int>(info.output_scanline));
    JSAMPROW row = cmyk ? cmykRow.data() : target;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    if (cmyk) cmykToRgb(cmykRow.data(), target, image.width, info.saw_Adobe_marker != 0);
  }
  // A file that ends early has delivered every row it has; finishing would
  // only report the missing end.
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<DecodedImage> decodeJpeg(const sibling::RegularFile &regular, int minLongSide,
                                       const sibling::Deadline &deadline) {
  // A stdio stream of its own over a copy of the descriptor, read from the
  // start whatever was read through the original.
  int fd = ::dup(regular.descriptor());
  std::unique_ptr<std::FILE, FileCloser> file(fd >= 0 ? ::fdopen(fd, "rb") : nullptr);
  if (!file) {
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return std::nullopt;
  Decoding work;
  work.file = file.get();
  work.deadline = &deadline;
  work.minLongSide = minLongSide;
  if (!decodeInto(&work)) return std::nullopt;
  return std::move(work.result);
}

}  // namespace velquin::image
