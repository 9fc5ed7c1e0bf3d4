#include "audio_extractor/bounded_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace velquin::audio {
namespace {

// A frame header is the id and four bytes of size (then two of flags).
constexpr std::size_t kIdAndSize = 8;
// No single read is larger: TagLib's largest legitimate block is a whole
// ID3v2 tag (at most 256 MB), and a size declared past that would only
// allocate (a ByteVector counts its bytes in 32 bits, too).
constexpr uint64_t kLargestRead = 512u << 20;

uint32_t bigEndian(const unsigned char *p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// ID3v2.4 sizes are "synchsafe": seven bits a byte. TagLib also accepts
// plain sizes in 2.4 tags (iTunes writes them), so either reading counts.
bool fitsAsFrameSize(const unsigned char *size, uint64_t room) {
  if (bigEndian(size) <= room) return true;
  bool synchsafe = (size[0] | size[1] | size[2] | size[3]) < 0x80;
  uint32_t value = (uint32_t{size[0]} << 21) | (uint32_t{size[1]} << 14) | (uint32_t{size[2]} << 7) | size[3];
  return synchsafe && value <= room;
}

// Masks every chapter frame id in a tag's body whose size, read either way,
// fits in what remains of the body: every frame TagLib could parse as a
// chapter frame, at the top level or nested, and so the outermost one, which
// keeps TagLib from looking inside at all. A 2.3 tag's unsynchronisation,
// which TagLib removes first, never makes a size fit that did not fit here
// (see frameHeaderPlaces).
void maskChapterIds(unsigned char *body, std::size_t size) {
  for (std::size_t i = 0; i + kIdAndSize <= size;) {
    auto *found = static_cast<unsigned char *>(std::memchr(body + i, 'C', size - kIdAndSize + 1 - i));
    if (found == nullptr) return;
    i = static_cast<std::size_t>(found - body);
    if ((std::memcmp(found + 1, "HAP", 3) == 0 || std::memcmp(found + 1, "TOC", 3) == 0) &&
        fitsAsFrameSize(found + 4, size - i)) {
      *found = 'X';
    }
    ++i;
  }
}

bool isFrameIdCharacter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The places in an ID3v2 tag's body where a frame header could stand: an id
// of capitals and digits and a size, plain or synchsafe, that is not zero
// and fits in what remains. Every frame TagLib makes of the body starts at
// one of them, whichever reading of a size it takes. TagLib first removes a
// version 2.3 tag's unsynchronisation (a zero after each 0xFF), which never
// makes more places: an id holds no 0xFF, and a size that holds one reads
// no larger before the removal, in more room. Counts one past
// kMostId3v2Frames at most.
int64_t frameHeaderPlaces(const TagLib::ByteVector &body, unsigned version) {
  const auto *data = reinterpret_cast<const unsigned char *>(body.data());
  const std::size_t size = body.size();
  const std::size_t idLength = version < 3 ? 3 : 4;
  const std::size_t headerLength = version < 3 ? 6 : 10;
  int64_t places = 0;
  for (std::size_t at = 0; at + headerLength <= size; ++at) {
    bool id = true;
    for (std::size_t i = 0; i < idLength && id; ++i) id = isFrameIdCharacter(data[at + i]);
    if (!id) continue;
    const unsigned char *sizeBytes = data + at + idLength;
    const uint64_t room = size - at;
    bool fits;
    if (version < 3) {
      uint32_t plain = (uint32_t{sizeBytes[0]} << 16) | (uint32_t{sizeBytes[1]} << 8) | sizeBytes[2];
      fits = plain > 0 && plain <= room;
    } else {
      fits = bigEndian(sizeBytes) > 0 && fitsAsFrameSize(sizeBytes, room);
    }
    if (fits && ++places > kMostId3v2Frames) return places;
  }
  return places;
}

}  // namespace

TagLib::ByteVector BoundedStream::readBlock(unsigned long length) {
  if (refused_) return {};
  if (timedOut_ || deadline_.passed()) {
    timedOut_ = true;
    return TagLib::ByteVector();
  }
  uint64_t size = file_.size();
  uint64_t at = static_cast<uint64_t>(position_);
  if (length == 0 || at >= size) return TagLib::ByteVector();
  // Never more than the file holds: a declared size is no reason to
  // allocate.
  std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>({length, size - at, kLargestRead}));
  TagLib::ByteVector block(static_cast<unsigned int>(wanted), '\0');
  std::size_t got = 0;
  while (got < wanted) {
    ssize_t n = ::pread(file_.descriptor(), block.data() + got, wanted - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  block.resize(static_cast<unsigned int>(got));
  position_ += static_cast<long>(got);
  const std::size_t shown = got;

  // The body of the tag whose header the last read returned.
  bool tagBody = at == tagBodyAt_ && length == tagBodySize_;
  tagBodyAt_ = UINT64_MAX;
  if (tagBody) {
    if (frameHeaderPlaces(block, tagVersion_) > kMostId3v2Frames) {
      refused_ = true;
      return {};
    }
    maskChapterIds(reinterpret_cast<unsigned char *>(block.data()), shown);
  }
  // An ID3v2 header: "ID3", version, revision, flags, synchsafe size.
  const auto *bytes = reinterpret_cast<const unsigned char *>(block.data());
  if (shown == 10 && std::memcmp(bytes, "ID3", 3) == 0 && (bytes[6] | bytes[7] | bytes[8] | bytes[9]) < 0x80) {
    tagBodyAt_ = at + shown;
    tagBodySize_ = (uint32_t{bytes[6]} << 21) | (uint32_t{bytes[7]} << 14) | (uint32_t{bytes[8]} << 7) | bytes[9];
    tagVersion_ = bytes[3];
  }
  return block;
}

// As a file stream does: a seek before the start (TagLib computes some
// targets from declared sizes, which can overflow) fails and leaves the
// position where it was. Moving to the start instead would let a reader
// that walks forward from computed offsets walk the same atoms for ever.
void BoundedStream::seek(long offset, Position p) {
  long base = 0;
  if (p == Current) base = position_;
  if (p == End) base = static_cast<long>(file_.size());
  long target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return;
  position_ = target;
}

}  // namespace velquin::audio
