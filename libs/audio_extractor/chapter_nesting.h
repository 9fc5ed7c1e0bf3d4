// How deep the chapter frames of a file's ID3v2 tags nest. Real files put a
// few chapter frames side by side, each holding a title frame or two; a
// chapter frame inside a chapter frame inside ... is a crafted file meant to
// exhaust the stack of a recursive parser (see bounded_stream.h, which keeps
// TagLib from parsing them at all).
#ifndef VELQUIN_AUDIO_EXTRACTOR_CHAPTER_NESTING_H
#define VELQUIN_AUDIO_EXTRACTOR_CHAPTER_NESTING_H

#include <vector>

#include "audio_extractor/tag_sources.h"

namespace velquin::audio {

// Deeper than any real file: such a file is refused.
inline constexpr int kDeepestChapterNesting = 32;

// True when a chapter or table-of-contents frame of one of the ID3v2 tags
// among `sources` holds chapter frames nested more than
// kDeepestChapterNesting levels deep. The measurement stops one level past
// the bound, so its own depth is bounded too.
bool chaptersNestTooDeep(const std::vector<TagSource> &sources);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_CHAPTER_NESTING_H
