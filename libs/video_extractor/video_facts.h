// What a container says about its video: the values of the Videos and
// VideoExtraInfo rows, and its own chapters.
#ifndef VELQUIN_VIDEO_EXTRACTOR_VIDEO_FACTS_H
#define VELQUIN_VIDEO_EXTRACTOR_VIDEO_FACTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace velquin::video {

struct ChapterSpan {
  int64_t startMs = 0;
  int64_t durationMs = 0;
  std::string name;
};

// Texts are absent when the container has no (non-empty) value.
struct VideoFacts {
  std::optional<std::string> title;
  std::optional<std::string> date;         // as tagged ("2024", "2014-01-11T15:37:08.000000Z")
  std::optional<std::string> description;  // description, synopsis or comment
  std::optional<int64_t> playLengthMs;
  std::optional<int64_t> width;  // of the main video stream
  std::optional<int64_t> height;
  std::optional<std::string> vcodec;  // FFmpeg's codec name: "h264", "vp9", "mpeg4"
  std::optional<std::string> acodec;  // of the main audio stream: "aac", "opus"
  std::optional<int64_t> bitrate;     // bits per second, the whole container
  std::optional<std::string> genre;
  std::optional<std::string> copyright;
  std::optional<std::string> nrAudioChannels;  // decimal text
  std::optional<std::string> creator;          // artist, author or composer
  std::optional<std::string> director;
  std::optional<std::string> casting;   // actors
  std::optional<std::string> captions;  // the subtitle streams, see captionsOf
  std::optional<std::string> gpsCountry;
  std::optional<std::string> gpsState;
  std::optional<std::string> gpsCity;
  std::string mediaType;  // MIME type of the container
  std::vector<ChapterSpan> chapters;
  int videoStream = -1;  // the main video stream, -1 for none
};

// `path` decides between the MIME types of one demuxer (".wmv" or ".asf").
VideoFacts readVideoFacts(const AVFormatContext *context, const std::string &path);

// The subtitle streams as one text, "; " between streams, each its language
// and its title where tagged ("eng (English SDH); fre"), or its codec name
// when it has neither. Nothing when the container has no subtitle stream.
std::optional<std::string> captionsOf(const AVFormatContext *context);

}  // namespace velquin::video

#endif  // VELQUIN_VIDEO_EXTRACTOR_VIDEO_FACTS_H
