// Owners of FFmpeg's objects, the opening of a stream's decoder, and
// scaling into packed pixels. Header-only, so that the support library links
// no FFmpeg: each sibling that decodes media compiles its own copy. Files are
// opened through media_file.h.
#ifndef VELQUIN_SIBLING_SUPPORT_FFMPEG_OWNERS_H
#define VELQUIN_SIBLING_SUPPORT_FFMPEG_OWNERS_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace velquin::sibling {

struct FormatCloser {
  void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecFreer {
  void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
  void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
  void operator()(SwsContext *context) const { sws_freeContext(context); }
};
struct ResamplerFreer {
  void operator()(SwrContext *context) const { swr_free(&context); }
};

using FormatOwner = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecOwner = std::unique_ptr<AVCodecContext, CodecFreer>;
using FrameOwner = std::unique_ptr<AVFrame, FrameFreer>;
using PacketOwner = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerOwner = std::unique_ptr<SwsContext, ScalerFreer>;
using ResamplerOwner = std::unique_ptr<SwrContext, ResamplerFreer>;

inline FrameOwner newFrame() { return FrameOwner(av_frame_alloc()); }
inline PacketOwner newPacket() { return PacketOwner(av_packet_alloc()); }

// A decoder for one stream, opened on `threads` threads (0: FFmpeg's
// choice). `tune` runs before opening, for skip and flag settings.
template <typename Tune>
CodecOwner openDecoder(const AVStream *stream, int threads, Tune tune) {
  const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  CodecOwner context(avcodec_alloc_context3(codec));
  if (!context) return nullptr;
  if (avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
  context->thread_count = threads;
  context->pkt_timebase = stream->time_base;
#if defined(__i386__)
  // FFmpeg's default IDCT on 32-bit x86 is MMX code that rounds otherwise
  // than the C one, which x86-64's SSE2 code matches bit for bit: the same
  // pictures (thumbnails, frame signatures) on both as with the C code.
  context->idct_algo = FF_IDCT_SIMPLE;
#endif
  tune(context.get());
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

// Scales `frame` with `scaler` (made for a packed target of width x height
// with `pixelBytes` bytes a pixel: 3 for RGB24, 4 for RGBA) into `out`,
// pixelBytes * width bytes a row, tightly packed. swscale's vector code
// writes past the end of rows whose length is not a multiple of its
// vectors, so it works in a padded scratch buffer and copies out.
inline bool scaleToPacked(SwsContext *scaler, const AVFrame &frame, int width, int height, int pixelBytes,
                          uint8_t *out) {
  const int rowBytes = width * pixelBytes;
  const int stride = (rowBytes + 63) / 64 * 64;
  std::vector<uint8_t> scratch(static_cast<std::size_t>(stride) * (height + 1) + 64);
  uint8_t *planes[4] = {scratch.data(), nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  if (sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides) != height) return false;
  for (int y = 0; y < height; ++y) {
    std::memcpy(out + static_cast<std::size_t>(y) * rowBytes, scratch.data() + static_cast<std::size_t>(y) * stride,
                rowBytes);
  }
  return true;
}

// The same for an RGB24 target.
inline bool scaleToRgb(SwsContext *scaler, const AVFrame &frame, int width, int height, uint8_t *out) {
  return scaleToPacked(scaler, frame, width, height, 3, out);
}

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_FFMPEG_OWNERS_H
