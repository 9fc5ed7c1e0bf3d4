// Pictures embedded in a file's tags: ID3v2 APIC frames (also in WAV and
// AIFF), FLAC picture blocks, Vorbis comment pictures, MP4 "covr" atoms,
// ASF WM/Picture attributes and APE cover items.
#ifndef VELQUIN_AUDIO_EXTRACTOR_EMBEDDED_PICTURES_H
#define VELQUIN_AUDIO_EXTRACTOR_EMBEDDED_PICTURES_H

#include <taglib/tfile.h>

#include <vector>

#include "audio_extractor/audio_metadata.h"
#include "audio_extractor/tag_sources.h"

namespace velquin::audio {

// In tag order, and only those that could become the artwork: the first
// picture usable as artwork (artwork.h) and the first such front cover.
std::vector<Picture> embeddedPicturesOf(TagLib::File *file, const std::vector<TagSource> &sources);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_EMBEDDED_PICTURES_H
