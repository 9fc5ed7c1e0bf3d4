// Key frames of a video, decoded one at a time and scaled to thumbnail
// size. Only key frames are decoded: a key frame needs no other frame, so a
// seek, one packet and a drain of the decoder give a picture.
#ifndef VELQUIN_VIDEO_EXTRACTOR_FRAME_GRABBER_H
#define VELQUIN_VIDEO_EXTRACTOR_FRAME_GRABBER_H

#include <cstdint>
#include <memory>
#include <optional>

#include "sibling_support/ffmpeg_owners.h"
#include "sibling_support/media_file.h"
#include "sibling_support/rgb_image.h"

namespace velquin::video {

class FrameGrabber {
 public:
  // Null when the stream's decoder cannot be opened, or its frames are
  // larger than a thumbnail is worth decoding.
  static std::unique_ptr<FrameGrabber> open(sibling::MediaFile &input, int stream);
  FrameGrabber(const FrameGrabber &) = delete;
  FrameGrabber &operator=(const FrameGrabber &) = delete;

  // A key frame near `atMs`, shown upright at its display aspect, fitted into
  // the thumbnail box. With `latestMs`, the first key frame from atMs to
  // latestMs is preferred (a chapter's own first picture); otherwise, and
  // when there is none, the key frame at or before atMs. When no key frame
  // decodes there, the video's first decodable picture. Nothing when the
  // video gives no picture at all.
  std::optional<sibling::RgbImage> grab(int64_t atMs, std::optional<int64_t> latestMs = std::nullopt);

 private:
  FrameGrabber(sibling::MediaFile &input, int stream) : input_(input), stream_(stream) {}
  bool seekTo(int64_t ms);
  // Decodes one packet on its own (sent, then the decoder drained).
  bool decodeAlone(const AVPacket *packet);
  bool firstKeyFrameNear(int64_t atMs, std::optional<int64_t> latestMs);
  bool firstPictureFromStart();
  std::optional<sibling::RgbImage> scaled() const;

  sibling::MediaFile &input_;
  int stream_;
  sibling::CodecOwner codec_;
  sibling::FrameOwner frame_;
  int orientation_ = 1;  // as EXIF numbers it: how to show the decoded frame
};

}  // namespace velquin::video

#endif  // VELQUIN_VIDEO_EXTRACTOR_FRAME_GRABBER_H
