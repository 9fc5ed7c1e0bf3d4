#include "sibling_support/jpeg_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "sibling_support/jpeg_errors.h"
#include "sibling_support/jpeg_memory_budget.h"
#include "sibling_support/jpeg_source.h"

namespace velquin::sibling {
namespace {

struct Progress {
  jpeg_progress_mgr manager;
  const Deadline *deadline = nullptr;
};

// libjpeg calls this between units of work: a scan count that runs away or
// a budget that runs out ends the decode like a fatal error.
void watchScans(j_common_ptr info) {
  if (!info->is_decompressor) return;
  auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
  auto *progress = reinterpret_cast<Progress *>(info->progress);
  if (decompress->input_scan_number > kMaxJpegScans || progress->deadline->passed()) leaveJpegCall(info);
}

// Adobe's files store CMYK inverted (255 means no ink); others plainly.
void cmykToRgb(const uint8_t *cmyk, uint8_t *rgb, int width, bool inverted) {
  for (int x = 0; x < width; ++x) {
    const uint8_t *in = cmyk + static_cast<std::size_t>(x) * 4;
    uint8_t *out = rgb + static_cast<std::size_t>(x) * 3;
    int c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[0] = static_cast<uint8_t>(c * k / 255);
    out[1] = static_cast<uint8_t>(m * k / 255);
    out[2] = static_cast<uint8_t>(y * k / 255);
  }
}

// The scale libjpeg decodes at, as scale_num / scale_denom.
struct Scale {
  unsigned numerator = 1;
  unsigned denominator = 1;
};

Scale scaleFor(unsigned longSide, unsigned minLongSide, JpegScales scales) {
  if (scales == JpegScales::Halves) {
    unsigned denominator = 1;
    while (denominator < 8 && longSide / (denominator * 2) >= minLongSide) denominator *= 2;
    return {1, denominator};
  }
  unsigned eighths = 1;
  while (eighths < 8 && longSide * eighths < minLongSide * 8) ++eighths;
  return {eighths, 8};
}

// The first APP1 segment that holds Exif data, without its "Exif\0\0"
// prefix; a segment too short for a TIFF header counts as none.
std::vector<uint8_t> exifOf(jpeg_saved_marker_ptr markers) {
  for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    std::vector<uint8_t> exif(m->data + 6, m->data + m->data_length);
    return exif;
  }
  return {};
}

// What libjpeg keeps of a file whose scans it must all read before the
// first row (progressive files above all): every coefficient block of every
// component, as its coefficient controller rounds them.
uint64_t coefficientBytes(const jpeg_decompress_struct &info) {
  uint64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info &component = info.comp_info[c];
    auto roundUp = [](uint64_t value, uint64_t step) { return step == 0 ? value : (value + step - 1) / step * step; };
    bytes += roundUp(component.width_in_blocks, static_cast<uint64_t>(component.h_samp_factor)) *
             roundUp(component.height_in_blocks, static_cast<uint64_t>(component.v_samp_factor)) * sizeof(JBLOCK);
  }
  return bytes;
}

// What decodeInto fills. It lives in decodeJpeg's frame and is reached
// through a pointer, so it stays well defined across the decoder's longjmp.
struct Decoding {
  const RegularFile *file = nullptr;
  DescriptorSource source;
  const Deadline *deadline = nullptr;
  const JpegReading *reading = nullptr;
  bool headerRead = false;
  DecodedJpeg result;
  std::vector<uint8_t> cmykRow;
  JpegMemoryShare memory;
};

bool decodeInto(Decoding *work) {
  const JpegReading &reading = *work->reading;
  jpeg_decompress_struct info;
  JpegErrorJump error;
  Progress progress{};
  progress.deadline = work->deadline;
  info.err = jumpingErrorManager(error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return work->headerRead && reading.keepRecoveredRows;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxJpegMemoryBytes;
  progress.manager.progress_monitor = watchScans;
  info.progress = &progress.manager;
  useDescriptorSource(&info, work->source, work->file->descriptor(), work->file->size());
  if (reading.keepExif) jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  work->headerRead = true;
  work->result.fullSize = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  if (reading.keepExif) work->result.exif = exifOf(info.marker_list);
  int64_t pixels = static_cast<int64_t>(info.image_width) * info.image_height;
  if (reading.minLongSide <= 0 || (reading.maxPixels > 0 && pixels > reading.maxPixels)) {
    jpeg_destroy_decompress(&info);
    return true;
  }

  Scale scale = scaleFor(std::max(info.image_width, info.image_height), static_cast<unsigned>(reading.minLongSide),
                         reading.scales);
  info.scale_num = scale.numerator;
  info.scale_denom = scale.denominator;
  // libjpeg converts YCbCr and grey to RGB itself, but not CMYK: asked for,
  // that comes out as four channels and is converted below.
  bool cmyk = reading.convertCmyk && (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK);
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  info.dct_method = reading.fastIdct ? JDCT_IFAST : JDCT_ISLOW;
  if (reading.fastIdct) info.do_block_smoothing = FALSE;
  info.do_fancy_upsampling = FALSE;  // both callers reduce or average further
  // Such a file is read whole into its coefficients now: its share of the
  // library's budget first. Waiting out the deadline ends it like a fatal
  // error before the first row.
  if (jpeg_has_multiple_scans(&info) && !work->memory.take(coefficientBytes(info), *work->deadline)) {
    jpeg_destroy_decompress(&info);
    return reading.keepRecoveredRows;
  }
  jpeg_start_decompress(&info);

  RgbImage &image = work->result.pixels;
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
  // only report the missing end. A caller that wants the whole picture
  // hears of damage after the last row too.
  if (reading.keepRecoveredRows) {
    jpeg_abort_decompress(&info);
  } else {
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<DecodedJpeg> decodeJpeg(const RegularFile &regular, const JpegReading &reading,
                                      const Deadline &deadline) {
  Decoding work;
  work.file = &regular;
  work.deadline = &deadline;
  work.reading = &reading;
  if (!decodeInto(&work)) return std::nullopt;
  return std::move(work.result);
}

}  // namespace velquin::sibling
