// How deep the atoms of an MP4 file nest, measured before TagLib reads it:
// TagLib builds its atom tree recursively, one C++ call per level of
// container atoms, so tens of thousands of nested "moov" atoms exhaust the
// host thread's stack. Real files nest container atoms six or seven deep
// (moov/trak/mdia/minf/stbl/stsd, moov/udta/meta/ilst).
#ifndef VELQUIN_AUDIO_EXTRACTOR_ATOM_NESTING_H
#define VELQUIN_AUDIO_EXTRACTOR_ATOM_NESTING_H

#include <cstdint>

#include "sibling_support/regular_file.h"
#include "sibling_support/time_budget.h"

namespace velquin::audio {

// Deeper than any real file: such a file is refused.
inline constexpr int kDeepestAtomNesting = 32;
// More atoms than any real file has (a fragmented file of several hours has
// tens of thousands): TagLib keeps an object of about a hundred bytes per
// atom, so a file of tiny atoms would cost gigabytes.
inline constexpr int64_t kMostAtoms = 1'000'000;

enum class AtomNesting { kFine, kTooDeep, kTooMany, kTimedOut };

// Walks the file's atoms the way TagLib's MP4 reader does (the same
// container atoms, the same header forms and the same stopping rules),
// iteratively, with one small read per atom. Any file can be walked: one
// that holds no atoms stops at its first header.
AtomNesting measureAtomNesting(const sibling::RegularFile &file, const sibling::Deadline &deadline);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_ATOM_NESTING_H
