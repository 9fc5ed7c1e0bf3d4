// The ".xml" companion: metadata the host already holds for a track, which
// overrides what the tags say. Its format:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <velquin-audio>
//     <title>Song</title>
//     <performer>Artist</performer>
//     <composer/> <writer/> <date/> <originalYear/> <description/>
//     <isrc/> <bpm/> <language/> <lyrics/> <copyright/>
//     <album>Album</album>
//     <albumArtist>Album artist</albumArtist>
//     <trackNo>3</trackNo>
//     <genre>Rock</genre> <genre>Blues</genre>   (any number)
//     <rating>80</rating>                        (0-100, or 0-5 stars)
//     <mood>3</mood>                             (1-5)
//   </velquin-audio>
//
// Every element is optional and may come in any order; names are case
// sensitive. Text is trimmed; an empty element overrides nothing. Genres
// given here replace the tags' genres (genreSystem "XML"). A rating
// becomes an Audio_Ratings row ("XML rating") and the preference; a mood
// outside 1-5, a track number that is no positive number and unknown
// elements are ignored.
#ifndef VELQUIN_AUDIO_EXTRACTOR_COMPANION_XML_H
#define VELQUIN_AUDIO_EXTRACTOR_COMPANION_XML_H

#include "audio_extractor/audio_metadata.h"

namespace velquin::audio {

// Applies the companion at `path` to `metadata`. False (and `metadata`
// unchanged) when the file cannot be read, is no regular file (a FIFO is
// never waited on), is larger than 16 MB, is not well-formed XML or its root
// element is not <velquin-audio>.
bool applyCompanion(const char *path, AudioMetadata &metadata);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_COMPANION_XML_H
