// An opened media container (FFmpeg's demuxer) with a deadline: a broken or
// hostile file that would keep the demuxer or decoder busy is abandoned when
// the import's time is up, instead of hanging the host's thread.
#ifndef VELQUIN_VIDEO_EXTRACTOR_MEDIA_INPUT_H
#define VELQUIN_VIDEO_EXTRACTOR_MEDIA_INPUT_H

#include <chrono>
#include <memory>
#include <string>

#include "sibling_support/ffmpeg_owners.h"

namespace velquin::video {

class MediaInput {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the file and reads its stream information; null when FFmpeg finds
  // no container it can read, or the budget runs out first.
  static std::unique_ptr<MediaInput> open(const std::string &path, Clock::duration budget);
  MediaInput(const MediaInput &) = delete;
  MediaInput &operator=(const MediaInput &) = delete;

  AVFormatContext *context() const { return context_.get(); }
  bool pastDeadline() const { return Clock::now() > deadline_; }

 private:
  MediaInput() = default;
  static int interrupt(void *self);

  sibling::FormatOwner context_;
  Clock::time_point deadline_;
};

}  // namespace velquin::video

#endif  // VELQUIN_VIDEO_EXTRACTOR_MEDIA_INPUT_H
