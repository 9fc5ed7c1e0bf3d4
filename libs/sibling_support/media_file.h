// A media file opened for FFmpeg's demuxers through a descriptor of our
// own, under a time budget. Header-only like ffmpeg_owners.h: each sibling
// that demuxes compiles its own copy and links FFmpeg itself.
//
// Why not let FFmpeg open the path: FFmpeg would open a FIFO and block on it
// for ever, and a playlist-like container could make it open further files
// or URLs. Here the file must be regular (see regular_file.h), FFmpeg reads
// it only through the callbacks below, every read checks the deadline, and
// any attempt of a demuxer to open another resource is refused. A file
// with more metadata entries than FFmpeg can copy within the budget is
// refused before FFmpeg reads it (metadata_count.h): that copy runs in
// FFmpeg's own arithmetic, where no callback is called.
#ifndef VELQUIN_SIBLING_SUPPORT_MEDIA_FILE_H
#define VELQUIN_SIBLING_SUPPORT_MEDIA_FILE_H

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "sibling_support/decode_limits.h"
#include "sibling_support/ffmpeg_owners.h"
#include "sibling_support/metadata_count.h"
#include "sibling_support/regular_file.h"
#include "sibling_support/time_budget.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace velquin::sibling {

class MediaFile {
 public:
  // Opens the file and, unless `probeStreams` is false, reads its stream
  // information; reading fails once `deadline` has passed. `format` forces a demuxer (null: probe, the path's
  // extension counting as with a plain open). Null when the file is no
  // regular file, it holds more metadata entries than kMaxMetadataEntries,
  // FFmpeg finds no container in it, or the budget ran out.
  static std::unique_ptr<MediaFile> open(const std::string &path, Deadline deadline,
                                         const AVInputFormat *format = nullptr, bool probeStreams = true) {
    std::optional<RegularFile> file = RegularFile::open(path.c_str());
    if (!file || metadataPastBound(*file, deadline)) return nullptr;
    std::unique_ptr<MediaFile> media(new MediaFile(std::move(*file), deadline));
    constexpr int kBufferSize = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    if (buffer == nullptr) return nullptr;
    media->io_ = avio_alloc_context(buffer, kBufferSize, 0, media.get(), &MediaFile::read, nullptr, &MediaFile::seek);
    if (media->io_ == nullptr) {
      av_free(buffer);
      return nullptr;
    }
    AVFormatContext *context = avformat_alloc_context();
    if (context == nullptr) return nullptr;
    context->pb = media->io_;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback = {&MediaFile::interrupt, media.get()};
    context->io_open = &MediaFile::refuseOpen;
    // The path is passed for its extension alone: the probe weighs it.
    if (avformat_open_input(&context, path.c_str(), format, nullptr) < 0) return nullptr;  // it freed the context
    media->format_.reset(context);
    if (probeStreams && (!findStreamInfo(context) || media->pastDeadline())) return nullptr;
    return media;
  }

  MediaFile(const MediaFile &) = delete;
  MediaFile &operator=(const MediaFile &) = delete;
  ~MediaFile() {
    format_.reset();  // before the I/O context it reads through
    if (io_ != nullptr) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }

  AVFormatContext *context() const { return format_.get(); }
  bool pastDeadline() const { return deadline_.passed(); }

 private:
  MediaFile(RegularFile file, Deadline deadline) : file_(std::move(file)), deadline_(deadline) {}

  static int read(void *opaque, uint8_t *buffer, int size) {
    auto *self = static_cast<MediaFile *>(opaque);
    if (self->deadline_.passed()) return AVERROR_EXIT;
    for (;;) {
      ssize_t got = ::pread(self->file_.descriptor(), buffer, static_cast<std::size_t>(size),
                            static_cast<off_t>(self->position_));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return AVERROR(EIO);
      if (got == 0) return AVERROR_EOF;
      self->position_ += got;
      return static_cast<int>(got);
    }
  }

  static int64_t seek(void *opaque, int64_t offset, int whence) {
    auto *self = static_cast<MediaFile *>(opaque);
    int64_t size = static_cast<int64_t>(self->file_.size());
    int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return size;
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = self->position_ + offset; break;
      case SEEK_END: target = size + offset; break;
      default: return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    self->position_ = target;
    return target;
  }

  // To learn a stream's parameters FFmpeg may decode its first frame, with
  // a decoder of its own: that one is bounded like the siblings' decoders.
  static bool findStreamInfo(AVFormatContext *context) {
    std::vector<AVDictionary *> options(context->nb_streams, nullptr);
    for (AVDictionary *&streamOptions : options) av_dict_set_int(&streamOptions, "max_pixels", kMaxFullDecodePixels, 0);
    int found = avformat_find_stream_info(context, options.empty() ? nullptr : options.data());
    for (AVDictionary *&streamOptions : options) av_dict_free(&streamOptions);
    return found >= 0;
  }

  static int interrupt(void *opaque) { return static_cast<MediaFile *>(opaque)->deadline_.passed() ? 1 : 0; }

  // A demuxer asking for another file or URL (playlists, references).
  static int refuseOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) {
    return AVERROR(EPERM);
  }

  RegularFile file_;
  Deadline deadline_;
  int64_t position_ = 0;
  AVIOContext *io_ = nullptr;
  FormatOwner format_;
};

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_MEDIA_FILE_H
