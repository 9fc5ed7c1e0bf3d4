// Reading one audio file with TagLib: its tags, embedded pictures, ratings
// and audio properties.
#ifndef VELQUIN_AUDIO_EXTRACTOR_TAG_READER_H
#define VELQUIN_AUDIO_EXTRACTOR_TAG_READER_H

#include <optional>
#include <string>

#include "audio_extractor/audio_metadata.h"

namespace velquin::audio {

struct TagReading {
  AudioMetadata metadata;
  bool hasAudioProperties = false;  // false: playLength, bitrate and channels unknown
};

// Nothing when TagLib knows no format that opens the file: neither the one
// its extension names nor any that its content matches.
std::optional<TagReading> readAudioFile(const char *path);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_TAG_READER_H
