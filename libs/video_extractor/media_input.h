// An opened media container (FFmpeg's demuxer) with a deadline: a broken or
// hostile file that would keep the demuxer or decoder busy is abandoned when
// the import's time is up, instead of hanging the host's thread. Only a
// regular file is opened (a FIFO named like a video would block for ever),
// and the demuxer reads it through our own descriptor and may open nothing
// else (sibling_support/media_file.h).
#ifndef VELQUIN_VIDEO_EXTRACTOR_MEDIA_INPUT_H
#define VELQUIN_VIDEO_EXTRACTOR_MEDIA_INPUT_H

#include <memory>
#include <string>

#include "sibling_support/media_file.h"
#include "sibling_support/time_budget.h"

namespace velquin::video {

class MediaInput {
 public:
  // Opens the file and reads its stream information; null when it is no
  // regular file, FFmpeg finds no container it can read, or the deadline
  // passes first.
  static std::unique_ptr<MediaInput> open(const std::string &path, const sibling::Deadline &deadline);
  MediaInput(const MediaInput &) = delete;
  MediaInput &operator=(const MediaInput &) = delete;

  AVFormatContext *context() const { return file_->context(); }
  bool pastDeadline() const { return file_->pastDeadline(); }

 private:
  explicit MediaInput(std::unique_ptr<sibling::MediaFile> file) : file_(std::move(file)) {}
  std::unique_ptr<sibling::MediaFile> file_;
};

}  // namespace velquin::video

#endif  // VELQUIN_VIDEO_EXTRACTOR_MEDIA_INPUT_H
