// Whether a large ".mp3" file holds an MPEG audio frame near its start,
// checked before TagLib reads it. TagLib looks for the first frame through
// the whole file: a sparse file of a gigabyte (all zeros) held the import
// for its whole time budget before it was refused. A real MP3 has its first
// frame right after its ID3v2 tag, so the search here ends a few megabytes
// after the tag. Files smaller than that are left to TagLib, which reads
// them quickly whatever they hold.
#ifndef VELQUIN_AUDIO_EXTRACTOR_MPEG_START_H
#define VELQUIN_AUDIO_EXTRACTOR_MPEG_START_H

#include <cstdint>

#include "sibling_support/regular_file.h"

namespace velquin::audio {

// How far after the ID3v2 tag (or the file's start) the first frame is looked for.
inline constexpr uint64_t kMpegFrameWindowBytes = 4u << 20;

enum class MpegStart {
  kFine,     // no ".mp3" name, a file within the window, or a frame found in it
  kNoFrame,  // a larger ".mp3" without a frame in the window
};

MpegStart checkMpegStart(const sibling::RegularFile &file, const char *path);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_MPEG_START_H
