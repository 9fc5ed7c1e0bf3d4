// Reading one audio file with TagLib: its tags, embedded pictures, ratings
// and audio properties.
#ifndef VELQUIN_AUDIO_EXTRACTOR_TAG_READER_H
#define VELQUIN_AUDIO_EXTRACTOR_TAG_READER_H

#include <optional>
#include <string>

#include "audio_extractor/audio_metadata.h"
#include "sibling_support/regular_file.h"
#include "sibling_support/time_budget.h"

namespace velquin::audio {

struct TagReading {
  AudioMetadata metadata;
  bool hasAudioProperties = false;  // false: playLength, bitrate and channels unknown
  const char *contentMediaType = nullptr;  // the MIME type of the reader that opened the file
};

enum class TagReadStatus {
  kRead,
  kUnknownFormat,  // TagLib knows no format that opens the file: neither the
                   // one its extension names nor any that its content matches
  kRefused,        // chapter frames nest deeper than any real file's, or an
                   // ID3v2 tag holds more frames (bounded_stream.h)
  kTimedOut        // the deadline passed while TagLib was reading
};

struct TagReadOutcome {
  TagReadStatus status = TagReadStatus::kUnknownFormat;
  TagReading reading;  // for kRead
};

// Reads the already opened file at `path` (the path's extension guides the
// choice of format) through a BoundedStream (bounded_stream.h).
TagReadOutcome readAudioFile(const char *path, const sibling::RegularFile &file, const sibling::Deadline &deadline);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_TAG_READER_H
