// WebP thumbnails through libwebp, scaled while decoding.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "image_extractor/extended_decoders.h"
#include "sibling_support/decode_limits.h"
#include "sibling_support/rgb_image.h"

namespace velquin::image {
namespace {

// The whole file is read into memory for libwebp: beyond this it is no
// picture worth a thumbnail (WebP's own bound is 16383 x 16383).
constexpr uint64_t kMaxWebpFileBytes = 64ULL * 1024 * 1024;

// Frees the pixel buffer that libwebp allocates in the config, on each way out of decodeWebp. It
// holds only a pointer, so the config must be declared before it and outlive it.
struct DecoderRelease {
  WebPDecoderConfig *config;
  ~DecoderRelease() { WebPFreeDecBuffer(&config->output); }
};

}  // namespace

// Nothing when the file is too large or its header cannot be read; once the header is read, a
// skipped or failed decode still returns the dimensions, with empty pixels.
std::optional<DecodedImage> decodeWebp(const sibling::RegularFile &file, int maxLongSide,
                                       const sibling::Deadline &deadline) {
  if (file.size() > kMaxWebpFileBytes) return std::nullopt;
  std::string bytes = file.readAt(0, static_cast<std::size_t>(file.size()));
  const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::nullopt;
  DecoderRelease release{&config};
  // Only a view: the demuxer and the frame's fragment point into `bytes`, which must stay alive
  // and unchanged until both are released.
  WebPData whole{data, bytes.size()};
  // An animation: the first frame's bitstream (its own chunk).
  WebPDemuxer *demuxer = WebPDemux(&whole);
  WebPIterator frame{};
  bool animated = false;
  // Frame numbers start at 1 (0 would mean the last). A still image keeps `data` on the whole
  // file.
  if (demuxer != nullptr && WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT) > 1 && WebPDemuxGetFrame(demuxer, 1, &frame)) {
    data = frame.fragment.bytes;
    animated = true;
  }
  std::size_t size = animated ? frame.fragment.size : bytes.size();
  DecodedImage result;
  if (demuxer != nullptr) {
    result.fullSize = {static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH)),
                       static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT))};
  }
  // Also fills config.input, which the fallback size and the scaling below need.
  bool featuresRead = WebPGetFeatures(data, size, &config.input) == VP8_STATUS_OK;
  if (!featuresRead) {
    if (animated) WebPDemuxReleaseIterator(&frame);
    WebPDemuxDelete(demuxer);
    return std::nullopt;
  }
  // Reached with no size when the demuxer could not be made.
  if (result.fullSize.width <= 0) result.fullSize = {config.input.width, config.input.height};
  if (maxLongSide > 0 && !deadline.passed()) {
    sibling::PixelSize box = sibling::fitWithin(config.input.width, config.input.height, maxLongSide, maxLongSide);
    // Three bytes a pixel without alpha, matching the `* 3` in the copy below.
    config.output.colorspace = MODE_RGB;
    config.options.use_scaling = 1;
    config.options.scaled_width = box.width;
    config.options.scaled_height = box.height;
    config.options.use_threads = 0;
    if (WebPDecode(data, size, &config) == VP8_STATUS_OK) {
      const WebPRGBABuffer &rgb = config.output.u.RGBA;
      result.pixels.width = config.output.width;
      result.pixels.height = config.output.height;
      result.pixels.pixels.resize(static_cast<std::size_t>(result.pixels.width) * result.pixels.height * 3);
      // Row by row, since the stride may exceed the row's bytes: at width 100, 300 bytes are
      // copied and the source advances by the stride.
      for (int y = 0; y < result.pixels.height; ++y)
        std::memcpy(result.pixels.row(y), rgb.rgba + static_cast<std::size_t>(y) * rgb.stride,
                    static_cast<std::size_t>(result.pixels.width) * 3);
    }
  }
  // The iterator goes before the demuxer it came from.
  if (animated) WebPDemuxReleaseIterator(&frame);
  WebPDemuxDelete(demuxer);
  return result;
}

}  // namespace velquin::image
