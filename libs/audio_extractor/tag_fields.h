// The text fields and genres of a file, merged over its tags: each field
// comes from the first tag that has it (see tagSourcesOf for the order).
// Several values of one field are joined with "; ".
#ifndef VELQUIN_AUDIO_EXTRACTOR_TAG_FIELDS_H
#define VELQUIN_AUDIO_EXTRACTOR_TAG_FIELDS_H

#include <optional>
#include <string>
#include <vector>

#include "audio_extractor/audio_metadata.h"
#include "audio_extractor/tag_sources.h"

namespace velquin::audio {

void readTagFields(const std::vector<TagSource> &sources, AudioMetadata &metadata);

// The leading number of a track text such as "02/10" or "3 of 12";
// nothing when it has none or it is 0.
std::optional<int64_t> trackNumberOf(const std::string &text);

// A genre name for ID3's numeric references ("17", "(17)", "(17)Rock" as
// TagLib may hand them over); other texts unchanged.
std::string genreName(const std::string &text);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_TAG_FIELDS_H
