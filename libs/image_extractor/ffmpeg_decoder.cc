#include "image_extractor/ffmpeg_decoder.h"

#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include "sibling_support/decode_limits.h"
#include "sibling_support/ffmpeg_owners.h"
#include "sibling_support/jpeg_memory_budget.h"
#include "sibling_support/media_file.h"

namespace velquin::image {
namespace {

// A decoded frame of up to 16 bits a channel with alpha, and the RGBA the
// scaler makes of it.
constexpr uint64_t kWorkingBytesPerPixel = 12;

// Packets read while looking for the first frame.
constexpr int kMaxPackets = 64;

// The first frame of the stream, or null.
sibling::FrameOwner firstFrame(AVFormatContext *input, int stream, AVCodecContext *codec) {
  sibling::PacketOwner packet = sibling::newPacket();
  sibling::FrameOwner frame = sibling::newFrame();
  if (!packet || !frame) return nullptr;
  // Packets of other streams count towards the limit too, so a file that never yields a frame ends
  // the loop.
  for (int read = 0; read < kMaxPackets; ++read) {
    int status = av_read_frame(input, packet.get());
    bool ended = status < 0;
    if (!ended && packet->stream_index != stream) {
      av_packet_unref(packet.get());
      continue;
    }
    // At the end, an empty packet drains a decoder that holds a frame back.
    status = avcodec_send_packet(codec, ended ? nullptr : packet.get());
    av_packet_unref(packet.get());
    // EAGAIN is no failure: the decoder wants its output read before it takes more input, and the
    // next call reads it.
    if (status < 0 && status != AVERROR(EAGAIN)) return nullptr;
    if (avcodec_receive_frame(codec, frame.get()) == 0) return frame;
    // The decoder has been drained by now, so further rounds could not produce a frame.
    if (ended) return nullptr;
  }
  return nullptr;
}

// RGBA at the target size, then blended onto white: transparent pixels of
// a GIF or PNG carry arbitrary colour values.
sibling::RgbImage scaleFrame(const AVFrame *frame, sibling::PixelSize target) {
  sibling::RgbImage image;
  sibling::ScalerOwner scaler(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                             target.width, target.height, AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr,
                                             nullptr));
  if (!scaler) return image;
  std::vector<uint8_t> rgba(static_cast<std::size_t>(target.width) * target.height * 4);
  if (!sibling::scaleToPacked(scaler.get(), *frame, target.width, target.height, 4, rgba.data())) return image;
  // The size is set only after scaling has succeeded, so both early returns above hand back an
  // empty image.
  image.width = target.width;
  image.height = target.height;
  image.pixels.resize(static_cast<std::size_t>(target.width) * target.height * 3);
  for (int y = 0; y < target.height; ++y) {
    const uint8_t *in = rgba.data() + static_cast<std::size_t>(y) * target.width * 4;
    uint8_t *out = image.row(y);
    for (int x = 0; x < target.width; ++x) {
      unsigned alpha = in[x * 4 + 3];
      // The 127 rounds the division to nearest. Alpha 0 gives 255 whatever the colour, alpha 255
      // gives the colour unchanged, and black at alpha 128 gives 127.
      for (int c = 0; c < 3; ++c)
        out[x * 3 + c] = static_cast<uint8_t>((in[x * 4 + c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
  }
  return image;
}

}  // namespace

std::optional<DecodedImage> decodeWithFfmpeg(const std::string &path, const char *demuxer, int maxLongSide,
                                             const sibling::Deadline &deadline, uint64_t declaredPixels) {
  av_log_set_level(AV_LOG_QUIET);  // damaged files are answered, not printed about
  const AVInputFormat *format = av_find_input_format(demuxer);
  if (format == nullptr) return std::nullopt;
  // The decoded frame and the scaler's copy of it, and the frame that the
  // stream probe of the open may decode already: the decodes of all import
  // threads share one budget, so that fifteen threads on pictures of
  // 8192 x 8192 pixels take turns instead of holding 3 GB at once.
  sibling::JpegMemoryShare share;
  if (declaredPixels > 0 && !share.take(declaredPixels * kWorkingBytesPerPixel, deadline)) return std::nullopt;
  std::unique_ptr<sibling::MediaFile> media = sibling::MediaFile::open(path, deadline, format);
  if (!media) return std::nullopt;
  AVFormatContext *input = media->context();
  const AVCodec *decoder = nullptr;
  int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0 || decoder == nullptr) return std::nullopt;
  const AVCodecParameters *parameters = input->streams[stream]->codecpar;
  if (parameters->width <= 0 || parameters->height <= 0) return std::nullopt;

  DecodedImage result;
  result.fullSize = {parameters->width, parameters->height};
  if (maxLongSide <= 0 || static_cast<int64_t>(parameters->width) * parameters->height > sibling::kMaxFullDecodePixels)
    return result;

  // The share taken before the open may have been a guess (no size in the
  // header): now the stream says it.
  const uint64_t pixels = static_cast<uint64_t>(parameters->width) * static_cast<uint64_t>(parameters->height);
  if (!share.take(pixels * kWorkingBytesPerPixel, deadline)) return result;
  sibling::CodecOwner codec = sibling::openDecoder(
      input->streams[stream], 1, [](AVCodecContext *context) { context->max_pixels = sibling::kMaxFullDecodePixels; });
  if (!codec) return result;
  auto frame = firstFrame(input, stream, codec.get());
  if (!frame || frame->width <= 0 || frame->height <= 0) return result;
  sibling::PixelSize target = sibling::fitWithin(frame->width, frame->height, maxLongSide, maxLongSide);
  result.pixels = scaleFrame(frame.get(), target);
  return result;
}

}  // namespace velquin::image
