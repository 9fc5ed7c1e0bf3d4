// The audio formats TagLib 1.13 cannot read (TAK, DSF, DFF, Shorten,
// Matroska audio, raw AC-3 ...) read with FFmpeg's demuxers instead: the
// container's tags and the stream's length, bitrate and channels. Used for
// a host with the extended lists, when TagLib found no stream.
#ifndef VELQUIN_AUDIO_EXTRACTOR_FFMPEG_FALLBACK_H
#define VELQUIN_AUDIO_EXTRACTOR_FFMPEG_FALLBACK_H

#include "audio_extractor/audio_metadata.h"
#include "sibling_support/time_budget.h"

namespace velquin::audio {

// Fills what `metadata` lacks (a field TagLib read stays as it is). True
// when FFmpeg found an audio stream; false leaves `metadata` untouched.
// The file is read through sibling::MediaFile: never opened if it is no
// regular file, bounded by the deadline, no further resource opened.
bool fillFromFfmpeg(const char *path, const sibling::Deadline &deadline, AudioMetadata &metadata);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_FFMPEG_FALLBACK_H
