/*
 * Opens the media through FFmpeg, picks its best audio stream and copies tags and stream figures
 * into the metadata fields that are still unset. Each text goes through tag, which takes one value
 * from two dictionaries, and keepFirst, which drops it when the field is already filled. The
 * numeric fields each check for themselves, and zero or negative values are left out.
 */
#include "audio_extractor/ffmpeg_fallback.h"

#include <cstdlib>
#include <initializer_list>

#include "sibling_support/media_file.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace velquin::audio {
namespace {

// The first of the keys with a non-empty value, in the container's tags or
// else the audio stream's (Ogg and Matroska keep them there).
std::optional<std::string> tag(const AVFormatContext *context, const AVStream *stream,
                               std::initializer_list<const char *> keys) {
  // The container is searched with all the keys before the stream is, so for "artist" then
  // "album_artist" a container's album_artist wins over a stream's artist. With flags 0,
  // av_dict_get ignores case and matches whole keys.
  for (const AVDictionary *tags :
       {static_cast<const AVDictionary *>(context->metadata), static_cast<const AVDictionary *>(stream->metadata)}) {
    for (const char *key : keys) {
      const AVDictionaryEntry *entry = av_dict_get(tags, key, nullptr, 0);
      if (entry != nullptr && entry->value != nullptr && entry->value[0] != '\0') return std::string(entry->value);
    }
  }
  return std::nullopt;
}

void keepFirst(std::optional<std::string> &field, std::optional<std::string> found) {
  if (!field && found) field = std::move(found);
}

}  // namespace

bool fillFromFfmpeg(const char *path, const sibling::Deadline &deadline, AudioMetadata &m) {
  std::unique_ptr<sibling::MediaFile> media = sibling::MediaFile::open(path, deadline);
  if (!media) return false;
  AVFormatContext *context = media->context();
  int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return false;
  const AVStream *stream = context->streams[index];
  keepFirst(m.title, tag(context, stream, {"title"}));
  keepFirst(m.performer, tag(context, stream, {"artist", "album_artist"}));
  keepFirst(m.album, tag(context, stream, {"album"}));
  keepFirst(m.albumArtist, tag(context, stream, {"album_artist"}));
  keepFirst(m.composer, tag(context, stream, {"composer"}));
  keepFirst(m.date, tag(context, stream, {"date", "year"}));
  keepFirst(m.copyright, tag(context, stream, {"copyright"}));
  keepFirst(m.description, tag(context, stream, {"comment", "description"}));
  if (!m.trackNo) {
    if (std::optional<std::string> track = tag(context, stream, {"track"})) {
      // strtol stops at the first character that is no digit: "3/12" gives 3, while "A1" gives 0
      // and is dropped.
      long number = std::strtol(track->c_str(), nullptr, 10);
      if (number > 0) m.trackNo = number;
    }
  }
  if (m.genres.empty()) {
    if (std::optional<std::string> genre = tag(context, stream, {"genre"})) {
      m.genreSystem = "FFmpeg";
      m.genres.push_back(*genre);
    }
  }
  if (!m.playLengthMs) {
    // In microseconds; an unknown duration is AV_NOPTS_VALUE, which is negative. The stream's own
    // is then rescaled: 441000 ticks of 1/44100 s become 10000000, stored as 10000 ms.
    int64_t duration = context->duration;
    if (duration <= 0 && stream->duration > 0)
      duration = av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    if (duration > 0) m.playLengthMs = duration / 1000;
  }
  if (!m.bitrate) {
    // The container's rate covers all its streams, so it is only the substitute.
    int64_t bitrate = stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : context->bit_rate;
    if (bitrate > 0) m.bitrate = bitrate;
  }
  if (!m.channels && stream->codecpar->ch_layout.nb_channels > 0) m.channels = stream->codecpar->ch_layout.nb_channels;
  return m.playLengthMs.has_value();
}

}  // namespace velquin::audio
