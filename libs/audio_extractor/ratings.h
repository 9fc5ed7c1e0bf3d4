// Ratings from the tags, each with its value on a common 0-100 scale:
//   ID3v2 POPM       0-255, "POPM <email>"; 0 means unrated (no percent)
//   Xiph RATING      0-5 as stars, 6-100 as percent, 0.0-1.0 as a fraction
//   Xiph FMPS_RATING 0.0-1.0
//   MP4 "rate"       0-100
//   ASF WM/SharedUserRating 0-99 (99 is the top of the scale: 100)
#ifndef VELQUIN_AUDIO_EXTRACTOR_RATINGS_H
#define VELQUIN_AUDIO_EXTRACTOR_RATINGS_H

#include <optional>
#include <string>
#include <vector>

#include "audio_extractor/audio_metadata.h"
#include "audio_extractor/tag_sources.h"

namespace velquin::audio {

std::vector<Rating> ratingsOf(const std::vector<TagSource> &sources);

// The Xiph RATING rule above, on a value's text; nothing when it is no
// number or out of range. Shared with the companion's rating.
std::optional<int64_t> percentOfRatingText(const std::string &text);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_RATINGS_H
