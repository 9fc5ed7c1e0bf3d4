#include "chapter_analyser/scene_scan.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "chapter_analyser/chapter_analysis.h"
#include "chapter_analyser/frame_signature.h"
#include "sibling_support/decode_limits.h"
#include "sibling_support/media_file.h"

namespace velquin::chapters {
namespace {

using sibling::CodecOwner;
using sibling::FrameOwner;
using sibling::PacketOwner;

// Samples further apart than this are compared again frame by frame.
constexpr double kSampleTrigger = 0.2;
// Neighbouring frames further apart than this are a cut.
constexpr double kCutThreshold = 0.3;
// Key frames closer than this to the last sampled one are not decoded: an
// all-intra video would otherwise be decoded whole.
constexpr int64_t kSampleSpacingMs = 250;
// The packets kept since the last sample, for the frame-by-frame pass. Past
// this the stretch is given up and a cut falls on the later sample.
constexpr std::size_t kMaxBufferedPackets = 3000;
constexpr int64_t kMaxBufferedBytes = int64_t{256} << 20;

struct BufferedPacket {
  uint64_t seq = 0;
  PacketOwner packet;
};

struct SentKey {
  uint64_t seq = 0;
  int64_t pts = AV_NOPTS_VALUE;
  int64_t time = AV_NOPTS_VALUE;  // pts, or dts when the container has none
};

struct Sample {
  bool valid = false;
  int64_t ms = 0;
  uint64_t seq = 0;
  FrameSignature signature;
};

struct TimedSignature {
  int64_t ms = 0;
  FrameSignature signature;
};

int64_t timeOf(const AVFrame &frame) {
  return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

int64_t timeOf(const AVPacket &packet) { return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts; }

// Sends one packet (null: the end) and hands every frame that comes out to
// `take`. A packet the decoder refuses is skipped: one damaged packet must
// not end the scan.
template <typename Take>
void decode(AVCodecContext *decoder, const AVPacket *packet, AVFrame *frame, Take take) {
  for (;;) {
    int sent = avcodec_send_packet(decoder, packet);
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      take(*frame);
      av_frame_unref(frame);
    }
    if (sent != AVERROR(EAGAIN)) return;
  }
}

class Scanner {
 public:
  Scanner(const sibling::MediaFile &media, const AVStream *stream, AVCodecContext *sampler, AVCodecContext *refiner)
      : media_(media), format_(media.context()), stream_(stream), sampler_(sampler), refiner_(refiner) {
    startTime_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  }

  int32_t run(SceneScan &scan) {
    PacketOwner packet = sibling::newPacket();
    frame_ = sibling::newFrame();
    if (!packet || !frame_) return kChapterInternalError;
    int64_t endMs = 0;
    // The clock on every packet, not only on the reads (see audio_excerpt.cc).
    while (!media_.pastDeadline() && av_read_frame(format_, packet.get()) >= 0) {
      if (packet->stream_index == stream_->index) {
        int64_t at = timeOf(*packet);
        if (at != AV_NOPTS_VALUE) endMs = std::max(endMs, toMs(at + std::max<int64_t>(packet->duration, 0)));
        if (!take(*packet, scan)) return kChapterInternalError;
      }
      av_packet_unref(packet.get());
    }
    decode(sampler_, nullptr, frame_.get(), [&](const AVFrame &f) { onSampleFrame(f, scan); });
    if (!sampled_) return kChapterNoFrames;
    compareWithTheEnd(scan);
    scan.durationMs = std::max(endMs, scan.samples.back().ms);
    if (scan.durationMs == 0 && format_->duration > 0) scan.durationMs = format_->duration / 1000;
    std::sort(scan.cuts.begin(), scan.cuts.end(), [](const SceneCut &a, const SceneCut &b) { return a.ms < b.ms; });
    return kChapterSidecarWritten;
  }

 private:
  int64_t toMs(int64_t timestamp) const {
    return std::max<int64_t>(0, av_rescale_q(timestamp - startTime_, stream_->time_base, AVRational{1, 1000}));
  }

  bool take(const AVPacket &packet, SceneScan &scan) {
    uint64_t seq = nextSeq_++;
    AVPacket *copy = av_packet_clone(&packet);
    if (copy == nullptr) return false;
    buffered_.push_back({seq, PacketOwner(copy)});
    bufferedBytes_ += packet.size;
    if (buffered_.size() > kMaxBufferedPackets || bufferedBytes_ > kMaxBufferedBytes) {
      buffered_.clear();
      bufferedBytes_ = 0;
    }
    if ((packet.flags & AV_PKT_FLAG_KEY) == 0) return true;
    int64_t at = timeOf(packet);
    bool due = !anySent_ || at == AV_NOPTS_VALUE || toMs(at) - lastSentMs_ >= kSampleSpacingMs || toMs(at) < lastSentMs_;
    if (!due) return true;
    anySent_ = true;
    if (at != AV_NOPTS_VALUE) lastSentMs_ = toMs(at);
    sent_.push_back({seq, packet.pts, at});
    decode(sampler_, &packet, frame_.get(), [&](const AVFrame &f) { onSampleFrame(f, scan); });
    return true;
  }

  // The sent packet a decoded key frame came from: the one with its pts, or
  // the oldest outstanding when the stream has no pts.
  SentKey packetOf(const AVFrame &frame) {
    auto match = sent_.end();
    if (frame.pts != AV_NOPTS_VALUE) {
      match = std::find_if(sent_.begin(), sent_.end(), [&](const SentKey &k) { return k.pts == frame.pts; });
    }
    if (match == sent_.end()) match = sent_.begin();
    if (match == sent_.end()) return SentKey{nextSeq_ - 1, timeOf(frame)};
    SentKey key = *match;
    sent_.erase(sent_.begin(), match + 1);
    return key;
  }

  void onSampleFrame(const AVFrame &frame, SceneScan &scan) {
    SentKey key = packetOf(frame);
    uint64_t seq = key.seq;
    // Fed key frames alone, a decoder with reordering delay stamps a frame
    // with the dts of a later packet; the packet's own time is right.
    int64_t at = frame.pts != AV_NOPTS_VALUE ? frame.pts : key.time;
    Sample current;
    if (at == AV_NOPTS_VALUE || !sampleSignatures_.make(frame, current.signature)) return;
    current.valid = true;
    current.ms = toMs(at);
    current.seq = seq;
    sampled_ = true;
    double change = last_.valid ? signatureDistance(last_.signature, current.signature) : 0;
    scan.samples.push_back({current.ms, change});
    if (last_.valid && change > kSampleTrigger) placeCuts(change, current, scan);
    last_ = std::move(current);
    while (!buffered_.empty() && buffered_.front().seq < seq) {
      bufferedBytes_ -= buffered_.front().packet->size;
      buffered_.pop_front();
    }
  }

  // After the last key frame the video may still change scene: its last
  // picture is compared with the last sample as if it were one more.
  void compareWithTheEnd(SceneScan &scan) {
    if (buffered_.empty() || buffered_.front().seq != last_.seq) return;
    std::vector<TimedSignature> frames = decodeStretch(last_.seq, buffered_.back().seq, nullptr);
    if (frames.empty() || frames.back().ms <= last_.ms) return;
    Sample end;
    end.valid = true;
    end.ms = frames.back().ms;
    end.seq = buffered_.back().seq;
    end.signature = frames.back().signature;
    double change = signatureDistance(last_.signature, end.signature);
    scan.samples.push_back({end.ms, change});
    if (change > kSampleTrigger) placeCuts(change, end, frames, scan);
  }

  // The two samples differ: find the frames between them where it happened.
  void placeCuts(double change, const Sample &current, SceneScan &scan) {
    bool stretchKept = !buffered_.empty() && buffered_.front().seq == last_.seq;
    std::vector<TimedSignature> frames;
    if (stretchKept) frames = decodeStretch(last_.seq, current.seq, &current.signature);
    placeCuts(change, current, frames, scan);
  }

  void placeCuts(double change, const Sample &current, const std::vector<TimedSignature> &frames, SceneScan &scan) {
    std::size_t before = scan.cuts.size();
    double strongest = 0;
    int64_t strongestMs = current.ms;
    for (std::size_t i = 1; i < frames.size(); ++i) {
      if (frames[i].ms <= last_.ms || frames[i].ms > current.ms) continue;
      double step = signatureDistance(frames[i - 1].signature, frames[i].signature);
      if (step > kCutThreshold) scan.cuts.push_back({frames[i].ms, step});
      if (step > strongest) {
        strongest = step;
        strongestMs = frames[i].ms;
      }
    }
    // No single step is a cut, yet the ends are far apart: a dissolve or a
    // fade, which begins a new scene where it changes most.
    if (scan.cuts.size() == before && change > kCutThreshold) scan.cuts.push_back({strongestMs, change});
  }

  // The frames from packet fromSeq to toSeq, reference frames only. With
  // `end` (the later sample), decoding stops at the first cut after which
  // the picture already looks like that sample: the rest of the stretch
  // holds no further change worth a second pass, and a cut early in a long
  // stretch then costs a few frames, not the whole stretch.
  std::vector<TimedSignature> decodeStretch(uint64_t fromSeq, uint64_t toSeq, const FrameSignature *end) {
    std::vector<TimedSignature> frames;
    bool settled = false;
    avcodec_flush_buffers(refiner_);
    auto keep = [&](const AVFrame &f) {
      int64_t at = timeOf(f);
      if (settled || at == AV_NOPTS_VALUE) return;
      TimedSignature timed;
      timed.ms = toMs(at);
      if (!refineSignatures_.make(f, timed.signature)) return;
      frames.push_back(std::move(timed));
      std::size_t n = frames.size();
      settled = end != nullptr && n >= 2 && frames[n - 1].ms > frames[n - 2].ms &&
                signatureDistance(frames[n - 2].signature, frames[n - 1].signature) > kCutThreshold &&
                signatureDistance(frames[n - 1].signature, *end) < kSampleTrigger;
    };
    for (const BufferedPacket &entry : buffered_) {
      if (settled) break;
      if (entry.seq < fromSeq || entry.seq > toSeq) continue;
      decode(refiner_, entry.packet.get(), frame_.get(), keep);
    }
    if (!settled) decode(refiner_, nullptr, frame_.get(), keep);
    avcodec_flush_buffers(refiner_);
    std::stable_sort(frames.begin(), frames.end(),
                     [](const TimedSignature &a, const TimedSignature &b) { return a.ms < b.ms; });
    return frames;
  }

  const sibling::MediaFile &media_;
  AVFormatContext *format_;
  const AVStream *stream_;
  AVCodecContext *sampler_;
  AVCodecContext *refiner_;
  FrameOwner frame_;
  int64_t startTime_ = 0;
  uint64_t nextSeq_ = 0;
  std::deque<BufferedPacket> buffered_;
  int64_t bufferedBytes_ = 0;
  std::deque<SentKey> sent_;
  bool anySent_ = false;
  int64_t lastSentMs_ = 0;
  bool sampled_ = false;
  Sample last_;
  SignatureMaker sampleSignatures_;
  SignatureMaker refineSignatures_;
};

// Decoding options shared by both passes: no deblocking (the signatures are
// 64x36, the filter's work would be averaged away) and the fast paths.
void tuneCommon(AVCodecContext *decoder) {
  decoder->max_pixels = sibling::kMaxFullDecodePixels;
  decoder->skip_loop_filter = AVDISCARD_ALL;
  decoder->flags2 |= AV_CODEC_FLAG2_FAST;
}

}  // namespace

int32_t scanScenes(const std::string &path, SceneScan &scan) {
  std::unique_ptr<sibling::MediaFile> media =
      sibling::MediaFile::open(path, sibling::Deadline(sibling::kChapterAnalysisBudget));
  if (!media) return kChapterUnreadable;
  AVFormatContext *format = media->context();
  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return kChapterNoVideo;
  const AVStream *stream = format->streams[index];
  if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) return kChapterNoVideo;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
  }
  // One thread each: the analysis runs beside the other workers and the
  // host's imports, so it takes one core, not all of them.
  CodecOwner sampler = sibling::openDecoder(stream, 1, [](AVCodecContext *d) {
    tuneCommon(d);
    d->skip_frame = AVDISCARD_NONKEY;
  });
  CodecOwner refiner = sibling::openDecoder(stream, 1, [](AVCodecContext *d) {
    tuneCommon(d);
    d->skip_frame = AVDISCARD_NONREF;
  });
  if (!sampler || !refiner) return kChapterNoDecoder;
  Scanner scanner(*media, stream, sampler.get(), refiner.get());
  int32_t scanned = scanner.run(scan);
  // Reading stops when the budget runs out; chapters of the first part
  // only would be wrong for the whole video.
  if (media->pastDeadline()) return kChapterTimedOut;
  return scanned;
}

}  // namespace velquin::chapters
