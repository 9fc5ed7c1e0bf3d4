// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "image_analyser/decoders.h"
#include "sibling_support/time_budget.h"

namespace velquin::image_analysis {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to decodeJpeg's setjmp. Nothing with a destructor may live
// between the two in that frame.
struct JumpingError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpingError *>(info->err)->jump, 1); }
// Warnings (a truncated file, say) are not worth a line on the host's output.
void quietly(j_common_ptr, int) {}

// Crafted progressive files repeat scans by the thousand, each a pass over
// the image; real ones have about ten. Working memory is bounded likewise.
constexpr int kMaxScans = 500;
constexpr long kMaxMemoryBytes = 256L * 1024 * 1024;

struct Progress {
  jpeg_progress_mgr manager;
  velquin::sibling::Deadline deadline{velquin::sibling::kImageAnalysisBudget};
};

// libjpeg calls this between units of work: a scan count that runs away or
// a budget that runs out ends the decode like a fatal error.
void watch(j_common_ptr info) {
  auto *progress = reinterpret_cast<Progress *>(info->progress);
  bool runaway = info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans;
  if (runaway || progress->deadline.passed()) jumpOut(info);
}

unsigned readShort(const uint8_t *p, bool little) { return little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }
uint32_t readLong(const uint8_t *p, bool little) {
  return little ? p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24)
                : (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The orientation tag (0x0112) of IFD0 in an APP1 "Exif" marker; 1 when
// absent or malformed. Every offset is checked against the marker's length.
int orientationOf(const jpeg_saved_marker_ptr markers) {
  for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    const uint8_t *tiff = m->data + 6;
    std::size_t size = m->data_length - 6;
    bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    uint32_t ifd = readLong(tiff + 4, little);
    if (ifd > size - 2) return 1;
    unsigned entries = readShort(tiff + ifd, little);
    for (unsigned i = 0; i < entries; ++i) {
      std::size_t entry = ifd + 2 + std::size_t{i} * 12;
      if (entry + 12 > size) return 1;
      if (readShort(tiff + entry, little) == 0x0112) {
        unsigned value = readShort(tiff + entry + 8, little);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
      }
    }
    return 1;
  }
  return 1;
}

}  // namespace

std::optional<DecodedJpeg> decodeJpeg(std::FILE *file) {
  jpeg_decompress_struct info;
  JumpingError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jumpOut;
  error.manager.emit_message = quietly;
  // Declared before setjmp so that the jump back finds them as they were.
  DecodedJpeg *volatile decoded = nullptr;
  Progress progress{};
  progress.manager.progress_monitor = watch;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    delete decoded;
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxMemoryBytes;
  info.progress = &progress.manager;
  jpeg_stdio_src(&info, file);
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  decoded = new DecodedJpeg;
  decoded->orientation = orientationOf(info.marker_list);

  // The DCT scaling reduces while decoding, which is where the time goes.
  unsigned longSide = info.image_width > info.image_height ? info.image_width : info.image_height;
  unsigned denominator = 1;
  while (denominator < 8 && longSide / (denominator * 2) >= kAnalysisLongSide / 2) denominator *= 2;
  info.scale_num = 1;
  info.scale_denom = denominator;
  info.out_color_space = JCS_RGB;
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  info.do_block_smoothing = FALSE;
  jpeg_start_decompress(&info);
  Raster &raster = decoded->raster;
  raster.width = static_cast<int>(info.output_width);
  raster.height = static_cast<int>(info.output_height);
  raster.rgb.resize(static_cast<std::size_t>(raster.width) * raster.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = raster.rgb.data() + static_cast<std::size_t>(info.output_scanline) * raster.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::optional<DecodedJpeg> result(std::move(*decoded));
  delete decoded;
  return result;
}

}  // namespace velquin::image_analysis
