/*
 * Takes the first picture FFmpeg gets out of one file, read with a single named demuxer, and
 * returns it as reduced RGB. decodeWithFfmpeg opens the file under a deadline, then asks the
 * decoder for a frame before feeding it each packet; analysisSized shrinks the frame that comes
 * out. Failure at any step gives nullopt.
 */
#include <algorithm>

#include "image_analyser/decoders.h"
#include "sibling_support/decode_limits.h"
#include "sibling_support/ffmpeg_owners.h"
#include "sibling_support/media_file.h"

namespace velquin::image_analysis {
namespace {

using sibling::CodecOwner;
using sibling::FrameOwner;
using sibling::PacketOwner;

// The frame scaled to fit `maxLongSide` (sides rounded down), as RGB.
std::optional<sibling::RgbImage> analysisSized(const AVFrame &frame, int maxLongSide, sibling::PixelSize *fullSize) {
  // Written before any scaling, so the caller has the frame's size even when the scaler fails.
  if (fullSize != nullptr) *fullSize = {frame.width, frame.height};
  int longSide = std::max(frame.width, frame.height);
  sibling::RgbImage raster;
  raster.width = frame.width;
  raster.height = frame.height;
  if (longSide > maxLongSide) {
    // The product is taken in 64 bits before dividing. With a limit of 512, 4000 x 3000 becomes
    // 512 x 384; 10000 x 10 would give height 0, which the lower bound lifts to 1.
    raster.width = std::max(1, static_cast<int>(static_cast<int64_t>(frame.width) * maxLongSide / longSide));
    raster.height = std::max(1, static_cast<int>(static_cast<int64_t>(frame.height) * maxLongSide / longSide));
  }
  sibling::ScalerOwner scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                               raster.width, raster.height, AV_PIX_FMT_RGB24, SWS_AREA, nullptr,
                                               nullptr, nullptr));
  if (!scaler) return std::nullopt;
  raster.pixels.resize(static_cast<std::size_t>(raster.width) * raster.height * 3);
  if (!sibling::scaleToRgb(scaler.get(), frame, raster.width, raster.height, raster.pixels.data())) return std::nullopt;
  return raster;
}

}  // namespace

std::optional<sibling::RgbImage> decodeWithFfmpeg(const char *path, const char *demuxer, int maxLongSide,
                                                  sibling::PixelSize *fullSize) {
  const AVInputFormat *input = demuxer != nullptr ? av_find_input_format(demuxer) : nullptr;
  // Without a demuxer name, or with one this FFmpeg does not know, the file is not even opened.
  if (input == nullptr) return std::nullopt;
  std::unique_ptr<sibling::MediaFile> media =
      sibling::MediaFile::open(path, sibling::Deadline(sibling::kImageAnalysisBudget), input);
  if (!media) return std::nullopt;
  AVFormatContext *format = media->context();
  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return std::nullopt;
  CodecOwner decoder = sibling::openDecoder(
      format->streams[index], 1, [](AVCodecContext *context) { context->max_pixels = sibling::kMaxFullDecodePixels; });
  PacketOwner packet = sibling::newPacket();
  FrameOwner frame = sibling::newFrame();
  if (!decoder || !packet || !frame) return std::nullopt;
  // Packets until the first picture comes out, then the end of the input
  // for decoders that hold one back.
  bool sentEnd = false;
  while (!sentEnd && !media->pastDeadline()) {
    int received = avcodec_receive_frame(decoder.get(), frame.get());
    if (received >= 0)
      return frame->width > 0 && frame->height > 0 ? analysisSized(*frame, maxLongSide, fullSize) : std::nullopt;
    // EAGAIN only means the decoder wants more input; other errors end the attempt.
    if (received != AVERROR(EAGAIN)) return std::nullopt;
    if (av_read_frame(format, packet.get()) >= 0) {
      // The send's result is not looked at: the next receive shows whether a picture came of it.
      if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
      av_packet_unref(packet.get());
    } else {
      // A null packet tells the decoder that no more input follows, so it releases frames it still
      // holds.
      avcodec_send_packet(decoder.get(), nullptr);
      sentEnd = true;
    }
  }
  if (avcodec_receive_frame(decoder.get(), frame.get()) >= 0 && frame->width > 0)
    return analysisSized(*frame, maxLongSide, fullSize);
  return std::nullopt;
}

}  // namespace velquin::image_analysis
