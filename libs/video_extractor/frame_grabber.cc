/*
 * Makes small upright RGB pictures from one video stream. A request seeks the demuxer, tries key
 * frames singly, and otherwise decodes in sequence from the start; the decoded picture lands in
 * `frame_`, from which it is scaled and turned. The demuxer's position, the decoder and `frame_`
 * are shared by these steps, so requests must run one after another, and the decoder is flushed
 * before each new attempt. The input is held by reference and must outlive the grabber.
 */
#include "video_extractor/frame_grabber.h"

#include <algorithm>

#include "sibling_support/decode_limits.h"
#include "sibling_support/image_orientation.h"
#include "sibling_support/thumbnail_file.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
}

namespace velquin::video {
namespace {

// Packets read for one picture: a key frame every few seconds at the
// highest rates stays well inside this. (The bound on a frame's pixels is
// sibling_support/decode_limits.h.)
constexpr int kMaxPacketsPerGrab = 3000;

// Uses the decoding time when there is no presentation time: 180000 ticks of 1/90000 s give 2000.
// An unset time is returned as it is, because rescaling would treat the marker as a huge negative
// number.
int64_t packetMs(const AVPacket *packet, AVRational timeBase) {
  int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (time == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  return av_rescale_q(time, timeBase, AVRational{1, 1000});
}

}  // namespace

// A negative `stream` (a container without a video stream) gives null, so callers need no test of
// their own; any other value must be a valid index into the streams.
std::unique_ptr<FrameGrabber> FrameGrabber::open(sibling::MediaFile &input, int stream) {
  if (stream < 0) return nullptr;
  const AVCodecParameters *parameters = input.context()->streams[stream]->codecpar;
  if (parameters->width <= 0 || parameters->height <= 0 ||
      static_cast<int64_t>(parameters->width) * parameters->height > sibling::kMaxFullDecodePixels)
    return nullptr;
  std::unique_ptr<FrameGrabber> grabber(new FrameGrabber(input, stream));
  // One thread: frame threads hold pictures back, which defeats decoding a
  // single packet, and one key frame is quickly decoded alone.
  grabber->codec_ = sibling::openDecoder(input.context()->streams[stream], 1, [](AVCodecContext *context) {
    // The size tested above is the container's claim; the coded data can state another, and this
    // makes the decoder refuse it too.
    context->max_pixels = sibling::kMaxFullDecodePixels;
  });
  grabber->frame_ = sibling::newFrame();
  if (!grabber->codec_ || !grabber->frame_) return nullptr;
  // Phones store portrait video landscape, with a display matrix that says
  // how to turn it; FFmpeg reports that turn counterclockwise.
  size_t matrixSize = 0;
  const uint8_t *matrix = av_stream_get_side_data(input.context()->streams[stream], AV_PKT_DATA_DISPLAYMATRIX,
                                                  &matrixSize);
  // The matrix is nine 32-bit values, 36 bytes; a shorter block would be read past its end.
  if (matrix != nullptr && matrixSize >= 9 * sizeof(int32_t)) {
    double counterclockwise = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    grabber->orientation_ = sibling::orientationForClockwiseTurn(-counterclockwise);
  }
  return grabber;
}

// Stream -1 makes FFmpeg take the target in microseconds, so 1500 ms becomes 1500000. If that seek
// fails, the start of the file is tried, at any frame.
bool FrameGrabber::seekTo(int64_t ms) {
  int64_t target = av_rescale_q(ms, AVRational{1, 1000}, AV_TIME_BASE_Q);
  if (av_seek_frame(input_.context(), -1, target, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(input_.context(), -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
    return false;
  // Data still in the decoder belongs to the position before the jump.
  avcodec_flush_buffers(codec_.get());
  return true;
}

bool FrameGrabber::decodeAlone(const AVPacket *packet) {
  avcodec_flush_buffers(codec_.get());
  if (avcodec_send_packet(codec_.get(), packet) < 0) return false;
  // The null packet starts draining, so the decoder gives out the picture now instead of waiting
  // for later packets. Until it is flushed it would accept no more input.
  avcodec_send_packet(codec_.get(), nullptr);
  bool got = avcodec_receive_frame(codec_.get(), frame_.get()) == 0;
  avcodec_flush_buffers(codec_.get());  // leaves the drained state for the next grab
  return got;
}

// With atMs 60000 and latestMs 90000, a key frame at 58000 is only remembered; one at 62000 is
// decoded and ends the search. If the next one is at 91000 instead, the loop stops and 58000 is
// decoded.
bool FrameGrabber::firstKeyFrameNear(int64_t atMs, std::optional<int64_t> latestMs) {
  if (!seekTo(atMs)) return false;
  AVRational timeBase = input_.context()->streams[stream_]->time_base;
  sibling::PacketOwner read = sibling::newPacket(), fallback = sibling::newPacket();
  if (!read || !fallback) return false;
  bool haveFallback = false;
  // Packets of every stream count towards the bound, audio included.
  for (int count = 0; count < kMaxPacketsPerGrab && !input_.pastDeadline(); ++count) {
    if (av_read_frame(input_.context(), read.get()) < 0) break;
    bool key = read->stream_index == stream_ && (read->flags & AV_PKT_FLAG_KEY);
    if (!key) {
      av_packet_unref(read.get());
      continue;
    }
    int64_t ms = packetMs(read.get(), timeBase);
    // Without `latestMs`, or without a time on the packet, a key frame is tried at once. One that
    // does not decode is passed over for the next.
    bool inRange = !latestMs || ms == AV_NOPTS_VALUE || (ms >= atMs && ms <= *latestMs);
    if (inRange) {
      bool got = decodeAlone(read.get());
      av_packet_unref(read.get());
      if (got) return true;
      continue;
    }
    if (latestMs && ms != AV_NOPTS_VALUE && ms > *latestMs) {
      av_packet_unref(read.get());
      break;
    }
    // Before the range: the picture showing at atMs, kept in case no key
    // frame falls inside it.
    av_packet_unref(fallback.get());
    // Moves the data without copying and leaves `read` blank for the next packet; the old fallback
    // must be released first or its data would leak.
    av_packet_move_ref(fallback.get(), read.get());
    haveFallback = true;
  }
  return haveFallback && decodeAlone(fallback.get());
}

// For streams whose key frames are not marked, or do not decode alone.
bool FrameGrabber::firstPictureFromStart() {
  if (av_seek_frame(input_.context(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(codec_.get());
  sibling::PacketOwner read = sibling::newPacket();
  if (!read) return false;
  for (int count = 0; count < kMaxPacketsPerGrab && !input_.pastDeadline(); ++count) {
    // The end of the file, or a read error, becomes a null packet below, which drains pictures the
    // decoder still holds.
    bool ended = av_read_frame(input_.context(), read.get()) < 0;
    if (!ended && read->stream_index != stream_) {
      av_packet_unref(read.get());
      continue;
    }
    int sent = avcodec_send_packet(codec_.get(), ended ? nullptr : read.get());
    av_packet_unref(read.get());
    if (sent < 0 && sent != AVERROR(EAGAIN) && ended) return false;
    if (avcodec_receive_frame(codec_.get(), frame_.get()) == 0) {
      avcodec_flush_buffers(codec_.get());
      return true;
    }
    if (ended) break;
  }
  avcodec_flush_buffers(codec_.get());
  return false;
}

std::optional<sibling::RgbImage> FrameGrabber::scaled() const {
  if (frame_->width <= 0 || frame_->height <= 0) return std::nullopt;
  // The picture as displayed: non-square pixels (DV, anamorphic DVDs)
  // stretch the width.
  AVRational aspect = frame_->sample_aspect_ratio;
  // Only the width changes: 720x576 with a pixel aspect of 16:15 is shown as 768x576.
  int64_t shownWidth = frame_->width;
  if (aspect.num > 0 && aspect.den > 0)
    shownWidth = std::max<int64_t>(1, av_rescale(frame_->width, aspect.num, aspect.den));
  shownWidth = std::min<int64_t>(shownWidth, sibling::kMaxFullDecodePixels);
  // The box is square, so a picture that fits it here still fits after a quarter turn.
  sibling::PixelSize target = sibling::fitWithin(static_cast<int>(shownWidth), frame_->height,
                                                 sibling::kThumbnailLongSide, sibling::kThumbnailLongSide);
  if (target.width <= 0) return std::nullopt;
  // The source size is the stored one, not the shown width: the scaler does the stretch in the
  // same pass.
  sibling::ScalerOwner scaler(sws_getContext(frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                             target.width, target.height, AV_PIX_FMT_RGB24, SWS_AREA, nullptr,
                                             nullptr, nullptr));
  if (!scaler) return std::nullopt;
  sibling::RgbImage image;
  image.width = target.width;
  image.height = target.height;
  image.pixels.resize(static_cast<std::size_t>(target.width) * target.height * 3);
  if (!sibling::scaleToRgb(scaler.get(), *frame_, target.width, target.height, image.pixels.data()))
    return std::nullopt;
  return sibling::applyOrientation(std::move(image), orientation_);
}

std::optional<sibling::RgbImage> FrameGrabber::grab(int64_t atMs, std::optional<int64_t> latestMs) {
  if (firstKeyFrameNear(atMs, latestMs) || firstPictureFromStart()) {
    auto image = scaled();
    // Runs whether or not scaling worked; the image has pixels of its own by now.
    av_frame_unref(frame_.get());
    return image;
  }
  return std::nullopt;
}

}  // namespace velquin::video
