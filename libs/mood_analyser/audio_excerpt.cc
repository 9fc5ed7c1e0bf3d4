#include "mood_analyser/audio_excerpt.h"

#include <algorithm>
#include <cstring>

#include "mood_analyser/mood_classes.h"
#include "sibling_support/ffmpeg_owners.h"
#include "sibling_support/media_file.h"

namespace velquin::mood {
namespace {

using sibling::CodecOwner;
using sibling::FrameOwner;
using sibling::PacketOwner;
using sibling::ResamplerOwner;

constexpr double kExcerptSeconds = 60;
constexpr double kSkipSeconds = 30;
constexpr double kSkipWhenLongerThan = 90;
constexpr int kHighestRate = 32000;

// Converts decoded frames to mono float at their own rate. Set up from the
// first frame, since only a frame tells the real format; a later frame of
// another format ends the excerpt.
class MonoConverter {
 public:
  bool accept(const AVFrame &frame, std::vector<float> &out) {
    if (!resampler_) {
      if (!setUp(frame)) return false;
      out.reserve(static_cast<std::size_t>(kExcerptSeconds * rate_) + static_cast<std::size_t>(frame.nb_samples));
    } else if (frame.format != format_ || frame.sample_rate != rate_ ||
               frame.ch_layout.nb_channels != channels_) {
      return false;
    }
    int room = swr_get_out_samples(resampler_.get(), frame.nb_samples);
    if (room < 0) return false;
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(room));
    uint8_t *target = reinterpret_cast<uint8_t *>(out.data() + at);
    int made = swr_convert(resampler_.get(), &target, room, const_cast<const uint8_t **>(frame.extended_data),
                           frame.nb_samples);
    out.resize(at + static_cast<std::size_t>(std::max(made, 0)));
    return made >= 0;
  }
  int rate() const { return rate_; }

 private:
  bool setUp(const AVFrame &frame) {
    AVChannelLayout input{};
    // Some containers give only a channel count: take its usual layout.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&input, frame.ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&input, &frame.ch_layout) < 0) {
      return false;
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext *raw = nullptr;
    int made = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, frame.sample_rate, &input,
                                   static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&input);
    ResamplerOwner resampler(raw);
    if (made < 0 || !resampler || swr_init(resampler.get()) < 0) return false;
    resampler_ = std::move(resampler);
    format_ = frame.format;
    rate_ = frame.sample_rate;
    channels_ = frame.ch_layout.nb_channels;
    return true;
  }

  ResamplerOwner resampler_;
  int format_ = -1;
  int rate_ = 0;
  int channels_ = 0;
};

// Halves the rate by averaging neighbours: a cheap low-pass and decimation
// in one, enough for features that look no higher than 8 kHz.
void halveRate(AudioExcerpt &excerpt) {
  std::size_t half = excerpt.samples.size() / 2;
  for (std::size_t i = 0; i < half; ++i) {
    excerpt.samples[i] = 0.5f * (excerpt.samples[2 * i] + excerpt.samples[2 * i + 1]);
  }
  excerpt.samples.resize(half);
  excerpt.sampleRate /= 2;
}

}  // namespace

int32_t decodeExcerpt(const std::string &path, AudioExcerpt &excerpt) {
  std::unique_ptr<sibling::MediaFile> media =
      sibling::MediaFile::open(path, sibling::Deadline(sibling::kMoodAnalysisBudget));
  if (!media) return kMoodUnreadable;
  AVFormatContext *format = media->context();
  int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return kMoodNoAudio;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
  }
  AVStream *stream = format->streams[index];
  CodecOwner decoder = sibling::openDecoder(stream, 1, [](AVCodecContext *) {});
  if (!decoder) return kMoodNoAudio;

  double start = 0;
  if (format->duration != AV_NOPTS_VALUE && format->duration > kSkipWhenLongerThan * AV_TIME_BASE) {
    // The MP3 demuxer's exact seek reads every frame from the start up to
    // the excerpt; its fast one goes there through the file's table of
    // contents (VBR) or its bit rate (CBR), so that only the excerpt is
    // read. The excerpt may then begin a little off 0:30, as the table
    // places it. The other containers seek through an index or by
    // bisection, and exactly, either way.
    if (std::strcmp(format->iformat->name, "mp3") == 0) format->flags |= AVFMT_FLAG_FAST_SEEK;
    // A failed seek leaves the reading at the start: the excerpt then
    // simply begins there.
    if (av_seek_frame(format, -1, static_cast<int64_t>(kSkipSeconds * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD) >= 0) {
      start = kSkipSeconds;
    }
  }
  double streamStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time * av_q2d(stream->time_base) : 0;

  PacketOwner packet = sibling::newPacket();
  FrameOwner frame = sibling::newFrame();
  if (!packet || !frame) return kMoodInternalError;
  MonoConverter converter;
  std::vector<float> &samples = excerpt.samples;
  bool full = false;
  bool broken = false;
  // Samples of a frame that begins before the excerpt (the seek lands on
  // the packet before) are dropped up to the excerpt's start.
  auto take = [&](const AVFrame &decoded) {
    std::size_t before = samples.size();
    if (!converter.accept(decoded, samples)) {
      broken = true;
      return;
    }
    if (decoded.pts != AV_NOPTS_VALUE && samples.size() > before && before == 0 && start > 0) {
      double at = decoded.pts * av_q2d(stream->time_base) - streamStart;
      if (at < start) {
        std::size_t early = static_cast<std::size_t>((start - at) * converter.rate());
        samples.erase(samples.begin(), samples.begin() + std::min(early, samples.size()));
      }
    }
    full = samples.size() >= static_cast<std::size_t>(kExcerptSeconds * converter.rate());
  };
  // The clock is looked at on every packet and frame too, not only by the
  // reads: a demuxer may make packets of what it has already buffered, and
  // a decoder frames of one packet, without reading anything more.
  auto going = [&] { return !full && !broken && !media->pastDeadline(); };
  while (going() && av_read_frame(format, packet.get()) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
      while (going() && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
        take(*frame);
        av_frame_unref(frame.get());
      }
    }
    av_packet_unref(packet.get());
  }
  if (going() && avcodec_send_packet(decoder.get(), nullptr) >= 0) {
    while (going() && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      take(*frame);
      av_frame_unref(frame.get());
    }
  }
  // A budget that ran out cut the excerpt short wherever it was.
  if (media->pastDeadline()) return kMoodTimedOut;
  excerpt.sampleRate = converter.rate();
  if (excerpt.sampleRate <= 0) return kMoodTooShort;
  std::size_t limit = static_cast<std::size_t>(kExcerptSeconds * excerpt.sampleRate);
  if (samples.size() > limit) samples.resize(limit);
  while (excerpt.sampleRate > kHighestRate) halveRate(excerpt);
  if (samples.size() < static_cast<std::size_t>(excerpt.sampleRate / 2)) return kMoodTooShort;
  return kMoodAnalysed;
}

}  // namespace velquin::mood
