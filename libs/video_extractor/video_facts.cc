/*
 * Turns what FFmpeg's demuxer has learned of an opened container into plain values. readVideoFacts
 * goes through the container's tags, streams and chapters with small helpers that answer a gap
 * with an absent value or a default, so a sparsely tagged file still gives a result. No frame is
 * decoded and the context is only read, but its stream information must be loaded beforehand, as
 * sizes, codecs and durations come from it. Texts are copied, so the result may outlive the
 * context.
 */
#include "video_extractor/video_facts.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "media/file_facts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

namespace velquin::video {
namespace {

// The first of the keys that has a non-empty value. FFmpeg matches keys
// without regard to case, so "ARTIST" of a Matroska file answers "artist".
std::optional<std::string> tag(const AVDictionary *tags, std::initializer_list<const char *> keys) {
  // The order of `keys` is their priority. With "artist" empty and "composer" filled, the composer
  // is returned, because an empty value does not end the search.
  for (const char *key : keys) {
    const AVDictionaryEntry *entry = av_dict_get(tags, key, nullptr, 0);
    if (entry != nullptr && entry->value != nullptr && entry->value[0] != '\0') return std::string(entry->value);
  }
  return std::nullopt;
}

// Whether the path's extension, as the framework's classification takes it
// ("mov" of "clip.mov." too), is one of `extensions`, in any letter case.
bool hasExtension(const std::string &path, std::initializer_list<const char *> extensions) {
  std::optional<std::string> extension = extensionOf(path.c_str());
  if (!extension) return false;
  for (const char *candidate : extensions) {
    if (strcasecmp(extension->c_str(), candidate) == 0) return true;
  }
  return false;
}

struct MediaTypeRow {
  const char *demuxer;  // the first name of FFmpeg's demuxer
  const char *mediaType;
};

// Consulted after the extension cases in mediaTypeOf, so a row is the answer when the extension
// decides nothing: "mov" with clip.mp4 gives "video/mp4".
constexpr MediaTypeRow kMediaTypes[] = {
    {"mov", "video/mp4"},          {"matroska", "video/x-matroska"}, {"avi", "video/x-msvideo"},
    {"asf", "video/x-ms-asf"},     {"flv", "video/x-flv"},           {"mpegts", "video/mp2t"},
    {"mpeg", "video/mpeg"},        {"mpegvideo", "video/mpeg"},      {"dv", "video/x-dv"},
    {"rm", "application/vnd.rn-realmedia"}, {"m4v", "video/mp4"},    {"h264", "video/h264"},
};

std::string mediaTypeOf(const AVFormatContext *context, const std::string &path) {
  std::string demuxer = context->iformat && context->iformat->name ? context->iformat->name : "";
  // FFmpeg lists several names for one demuxer, such as "matroska,webm"; the first is compared.
  // With no comma, the whole name stays. So clip.webm ends as "video/webm" and clip.mkv as
  // "video/x-matroska".
  demuxer = demuxer.substr(0, demuxer.find(','));
  // One demuxer reads several formats; the extension tells them apart.
  if (demuxer == "mov") {
    if (hasExtension(path, {"mov", "qt"})) return "video/quicktime";
    if (hasExtension(path, {"3gp"})) return "video/3gpp";
    if (hasExtension(path, {"m4v"})) return "video/x-m4v";
  }
  if (demuxer == "matroska" && hasExtension(path, {"webm"})) return "video/webm";
  if (demuxer == "asf" && hasExtension(path, {"wmv"})) return "video/x-ms-wmv";
  for (const MediaTypeRow &row : kMediaTypes)
    if (demuxer == row.demuxer) return row.mediaType;
  // The generic type for a demuxer the table does not list; the media type is thus filled in for
  // any container.
  return "application/octet-stream";
}

// The main stream of a type: the first one, except that an attached
// picture (cover art) is no video.
int mainStream(const AVFormatContext *context, AVMediaType type) {
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream *stream = context->streams[i];
    if (stream->codecpar->codec_type != type) continue;
    // FFmpeg presents cover art as a video stream. Taken as one, it would make a song with a cover
    // count as a video.
    if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    return static_cast<int>(i);
  }
  return -1;
}

// Unset and negative times become absent, so callers test one condition. A value of 5000000000 in
// units of 1/1000000000 s gives 5000.
std::optional<int64_t> milliseconds(int64_t value, AVRational timeBase) {
  if (value == AV_NOPTS_VALUE || value < 0) return std::nullopt;
  return av_rescale_q(value, timeBase, AVRational{1, 1000});
}

// The container's duration, or else the longest stream's.
std::optional<int64_t> playLengthOf(const AVFormatContext *context) {
  // A length of zero counts as unknown and moves on to the streams. There, an audio stream of
  // 10200 ms beside a video stream of 10000 ms gives 10200.
  if (auto length = milliseconds(context->duration, AV_TIME_BASE_Q); length && *length > 0) return length;
  std::optional<int64_t> longest;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream *stream = context->streams[i];
    if (auto length = milliseconds(stream->duration, stream->time_base); length && *length > 0)
      longest = std::max(longest.value_or(0), *length);
  }
  return longest;
}

std::vector<ChapterSpan> chaptersOf(const AVFormatContext *context) {
  std::vector<ChapterSpan> chapters;
  for (unsigned i = 0; i < context->nb_chapters; ++i) {
    const AVChapter *chapter = context->chapters[i];
    std::optional<int64_t> start = milliseconds(chapter->start, chapter->time_base);
    std::optional<int64_t> end = milliseconds(chapter->end, chapter->time_base);
    // A chapter without a usable start cannot be placed and is left out, so positions in the
    // result may differ from those in the container.
    if (!start) continue;
    ChapterSpan span;
    span.startMs = *start;
    // A start of 5000 and an end of 12000 give 7000; an end that is missing or not after the start
    // gives 0, never a negative length.
    span.durationMs = end && *end > *start ? *end - *start : 0;
    span.name = tag(chapter->metadata, {"title"}).value_or("");
    chapters.push_back(std::move(span));
  }
  return chapters;
}

}  // namespace

std::optional<std::string> captionsOf(const AVFormatContext *context) {
  std::string captions;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream *stream = context->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
    std::optional<std::string> language = tag(stream->metadata, {"language"});
    std::optional<std::string> title = tag(stream->metadata, {"title"});
    std::string entry;
    if (language) entry = *language;
    // A title without a language stands alone in its brackets, as "(Signs)", with no space before
    // it.
    if (title) entry += (entry.empty() ? "" : " ") + ("(" + *title + ")");
    // FFmpeg has a name for any codec id, even an unknown one, so each subtitle stream adds some
    // text and `captions` stays empty only when there are none.
    if (entry.empty()) entry = avcodec_get_name(stream->codecpar->codec_id);
    if (!captions.empty()) captions += "; ";
    captions += entry;
  }
  if (captions.empty()) return std::nullopt;
  return captions;
}

VideoFacts readVideoFacts(const AVFormatContext *context, const std::string &path) {
  const AVDictionary *tags = context->metadata;
  VideoFacts facts;
  facts.title = tag(tags, {"title"});
  // A tagged "date" wins over "creation_time", so a file with both may give just a year. The text
  // is not parsed.
  facts.date = tag(tags, {"date", "creation_time", "year", "date_released", "date_recorded"});
  facts.description = tag(tags, {"description", "synopsis", "comment", "summary"});
  facts.genre = tag(tags, {"genre"});
  facts.copyright = tag(tags, {"copyright"});
  facts.creator = tag(tags, {"artist", "author", "composer"});
  facts.director = tag(tags, {"director"});
  facts.casting = tag(tags, {"actor", "performers"});
  facts.gpsCountry = tag(tags, {"country", "location_country"});
  facts.gpsState = tag(tags, {"state", "province", "location_state"});
  facts.gpsCity = tag(tags, {"city", "location_city"});
  facts.captions = captionsOf(context);
  facts.playLengthMs = playLengthOf(context);
  // FFmpeg leaves 0 here when the rate is unknown; the fact then stays absent.
  if (context->bit_rate > 0) facts.bitrate = context->bit_rate;
  facts.mediaType = mediaTypeOf(context, path);
  facts.chapters = chaptersOf(context);

  facts.videoStream = mainStream(context, AVMEDIA_TYPE_VIDEO);
  if (facts.videoStream >= 0) {
    const AVCodecParameters *video = context->streams[facts.videoStream]->codecpar;
    // Width and height are set as a pair or not at all. The codec name below does not depend on
    // them.
    if (video->width > 0 && video->height > 0) {
      facts.width = video->width;
      facts.height = video->height;
    }
    facts.vcodec = avcodec_get_name(video->codec_id);
  }
  // An audio codec without a video stream is still a usable result: readVideo refuses a file only
  // when it finds neither.
  if (int audioStream = mainStream(context, AVMEDIA_TYPE_AUDIO); audioStream >= 0) {
    const AVCodecParameters *audio = context->streams[audioStream]->codecpar;
    facts.acodec = avcodec_get_name(audio->codec_id);
    if (audio->ch_layout.nb_channels > 0) facts.nrAudioChannels = std::to_string(audio->ch_layout.nb_channels);
  }
  return facts;
}

}  // namespace velquin::video
