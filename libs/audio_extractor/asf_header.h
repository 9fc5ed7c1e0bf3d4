// Whether an ASF (WMA, WMV) header could be what it declares, checked before
// TagLib reads it. TagLib's ASF reader trusts the counts in the header: an
// attribute object (Extended Content Description, Metadata, Metadata
// Library) that declares tens of thousands of attributes in a few bytes is
// read on past its own end and past the end of the file, and every read
// that finds nothing still makes an empty attribute of about a kilobyte in
// some seventy allocations. A 6 KB file so costs tens of megabytes, and
// hundreds under a sanitizer; an object size of zero makes the reader walk
// the same bytes again for every object the header declares.
//
// The walk reads only the header: the objects it holds (and those of its
// Header Extension), each one's size against the bytes that remain in its
// parent and in the file, and in the objects TagLib takes attributes from,
// every attribute's lengths against the bytes that remain in its object.
#ifndef VELQUIN_AUDIO_EXTRACTOR_ASF_HEADER_H
#define VELQUIN_AUDIO_EXTRACTOR_ASF_HEADER_H

#include <cstdint>

#include "sibling_support/regular_file.h"
#include "sibling_support/time_budget.h"

namespace velquin::audio {

// More attributes than any real file holds (real ones hold dozens), even in
// a header whose every attribute fits: at about a kilobyte each in TagLib,
// this many cost some 16 MB.
inline constexpr int64_t kMostAsfAttributes = 16384;
// More objects than any real header holds (a few dozen): TagLib keeps some
// 370 bytes for each, however small, so a header of 200,000 empty objects
// (5 MB) would cost 70 MB.
inline constexpr int64_t kMostAsfObjects = 10'000;

enum class AsfHeader {
  kFine,        // not an ASF file, or a header whose every size fits
  kImpossible,  // a size or count that its object or the file cannot hold
  kTooMany,     // more than kMostAsfAttributes attributes or kMostAsfObjects objects
  kTimedOut,
};

AsfHeader checkAsfHeader(const sibling::RegularFile &file, const sibling::Deadline &deadline);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_ASF_HEADER_H
