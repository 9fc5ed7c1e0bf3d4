// Counting a container's metadata entries before FFmpeg reads them. FFmpeg
// keeps a file's tags in a dictionary whose every insertion compares the
// new key with all the keys before it: 100,000 distinct Matroska tags (a
// 1 MB file) take minutes inside avformat_open_input, in plain arithmetic
// that neither the I/O callbacks nor the interrupt callback ever see. So the
// entries are counted first, by walking the few structures that hold them,
// and a file declaring more than kMaxMetadataEntries (text_bound.h) is not
// handed to FFmpeg at all.
#ifndef VELQUIN_SIBLING_SUPPORT_METADATA_COUNT_H
#define VELQUIN_SIBLING_SUPPORT_METADATA_COUNT_H

#include "sibling_support/regular_file.h"
#include "sibling_support/time_budget.h"

namespace velquin::sibling {

// Whether the file holds more metadata entries than the bound, as far as
// its container can tell without FFmpeg: Matroska/WebM tags and chapters
// (SimpleTag and ChapterAtom elements, also those a SeekHead points to),
// a FLAC file's Vorbis comments, and the frames of an ID3v2 tag at the
// start. Also true when the deadline passes during the walk. Other
// containers count as within the bound.
bool metadataPastBound(const RegularFile &file, const Deadline &deadline);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_METADATA_COUNT_H
