/*
 * Counts metadata entries by small positioned reads, keeping the running total but none of the
 * entries. The ID3v2 walk goes first, since the offset it ends at is where the FLAC and Matroska
 * walks look for their own first bytes. A walk that doesn't find its format there returns without
 * adding anything. All three share one EntryCount, so entries and clock steps add up across them,
 * and its step() stops their main loops.
 */
#include "sibling_support/metadata_count.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sibling_support/text_bound.h"

namespace velquin::sibling {
namespace {

// How often a walk looks at the clock, in elements or frames.
constexpr std::size_t kStepsPerClockLook = 1024;

// The budget the walks share. Steps are kept apart from entries so that elements which count as
// nothing still bring the next look at the clock nearer. A timeout sticks: pastBound() then stays
// true for every later walk.
class EntryCount {
 public:
  explicit EntryCount(const Deadline &deadline) : deadline_(deadline) {}
  void add(uint64_t entries) { entries_ += entries; }
  // False once the count is past the bound or time is up: the walk stops.
  bool step() {
    if (++steps_ % kStepsPerClockLook == 0 && deadline_.passed()) timedOut_ = true;
    return !pastBound();
  }
  // Exactly kMaxMetadataEntries is still within the bound; one more is past it.
  bool pastBound() const { return timedOut_ || entries_ > kMaxMetadataEntries; }

 private:
  const Deadline &deadline_;
  uint64_t entries_ = 0;
  std::size_t steps_ = 0;
  bool timedOut_ = false;
};

// The caller makes sure that `length` bytes exist at `at`, and that there are at most 4, or the
// first would be shifted out. Bytes 00 01 02 give 258.
uint32_t bigEndian(const std::string &bytes, std::size_t at, std::size_t length) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

uint32_t littleEndian32(const std::string &bytes, std::size_t at) {
  uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Seven value bits a byte, the top bit dropped: 00 00 02 01 gives 2 * 128 + 1 = 257, where a plain
// big-endian read gives 513.
uint32_t synchsafe32(const std::string &bytes, std::size_t at) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 7) | (static_cast<unsigned char>(bytes[at + i]) & 0x7F);
  return value;
}

// ID3v2 tags at `offset`, one after another as FFmpeg reads them before any
// demuxer: every frame counts. Answers the offset after the last tag.
uint64_t countId3v2(const RegularFile &file, uint64_t offset, EntryCount &count) {
  for (;;) {
    std::string header = file.readAt(offset, 10);
    // Empty tags one after another cost a step each too: the clock is
    // looked at however the file is made.
    if (header.size() < 10 || header.compare(0, 3, "ID3") != 0 || !count.step()) return offset;
    int version = static_cast<unsigned char>(header[3]);
    bool footer = (static_cast<unsigned char>(header[5]) & 0x10) != 0;
    // The declared size leaves out this 10-byte header and the footer. A size of 257 at offset 0
    // ends at 267, and with a footer the next tag is looked for at 277.
    uint64_t end = offset + 10 + synchsafe32(header, 6);
    uint64_t at = offset + 10;
    // Version 2 frames have a 3-byte id and a 3-byte size; the later ones have 4 and 4, then 2
    // bytes of flags.
    std::size_t frameHeader = version == 2 ? 6 : 10;
    while (at + frameHeader <= end && count.step()) {
      std::string frame = file.readAt(at, frameHeader);
      if (frame.size() < frameHeader || frame[0] == '\0') break;  // padding
      // The same size bytes 00 00 01 00 mean 128 in version 4 and 256 in version 3, so the wrong
      // reading would lose the next frame.
      uint64_t size = version == 2   ? bigEndian(frame, 3, 3)
                      : version == 4 ? synchsafe32(frame, 4)
                                     : bigEndian(frame, 4, 4);
      count.add(1);
      // Even a frame of size 0 moves on by its header, and one reaching past the tag ends the
      // loop.
      at += frameHeader + size;
    }
    if (count.pastBound()) return end;
    offset = end + (footer ? 10 : 0);
  }
}

// A FLAC stream's metadata blocks: the Vorbis comment block declares its
// count of comments.
void countFlac(const RegularFile &file, uint64_t offset, EntryCount &count) {
  if (file.readAt(offset, 4) != "fLaC") return;
  uint64_t at = offset + 4;
  for (bool last = false; !last && count.step();) {
    std::string header = file.readAt(at, 4);
    if (header.size() < 4) return;
    // The top bit marks the last block and the other seven hold the type: 0x84 is a comment block
    // that is also the last.
    last = (static_cast<unsigned char>(header[0]) & 0x80) != 0;
    int type = static_cast<unsigned char>(header[0]) & 0x7F;
    uint64_t length = bigEndian(header, 1, 3);
    if (type == 4) {
      std::string vendor = file.readAt(at + 4, 4);
      if (vendor.size() < 4) return;
      // The block holds the vendor text's length, the text, then the count. With a 32-byte vendor
      // text the count is at `at` + 40.
      std::string comments = file.readAt(at + 8 + littleEndian32(vendor, 0), 4);
      if (comments.size() < 4) return;
      count.add(littleEndian32(comments, 0));
    }
    at += 4 + length;
  }
}

// Matroska's elements: an id of 1 to 4 bytes and a size of 1 to 8, both
// led by their length in leading zero bits.
constexpr uint32_t kEbmlHeader = 0x1A45DFA3, kSegment = 0x18538067, kSeekHead = 0x114D9B74, kSeek = 0x4DBB,
                   kSeekId = 0x53AB, kSeekPosition = 0x53AC, kTags = 0x1254C367, kTag = 0x7373, kSimpleTag = 0x67C8,
                   kChapters = 0x1043A770, kEdition = 0x45B9, kChapterAtom = 0xB6, kCluster = 0x1F43B675;
// No real size can equal this, as an 8-byte size field carries only 56 value bits.
constexpr uint64_t kUnknownSize = UINT64_MAX;
// As deep as the walk follows nested tags and chapters, and as many
// top-level elements as it visits through SeekHeads (FFmpeg visits fewer).
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxSeekTargets = 256;

struct Element {
  uint32_t id = 0;
  uint64_t data = 0;  // where its content begins
  uint64_t size = kUnknownSize;
  // Cuts the end to `limit`: data 100, size 50 and limit 120 give 120. Comparing with the room
  // left avoids adding a huge size first.
  uint64_t end(uint64_t limit) const { return size == kUnknownSize || size > limit - data ? limit : data + size; }
};

// Reads the 12 bytes that the longest id and size take together. Answers nothing at the end of the
// file, for a header cut short, or for a length out of range.
std::optional<Element> elementAt(const RegularFile &file, uint64_t offset) {
  std::string bytes = file.readAt(offset, 12);
  if (bytes.empty()) return std::nullopt;
  // 0x1A has three leading zero bits, so its length is 4. A zero byte gives 9, which both callers
  // below refuse.
  auto lengthOf = [](unsigned char lead) {
    std::size_t length = 1;
    for (unsigned char mask = 0x80; mask != 0 && (lead & mask) == 0; mask >>= 1) ++length;
    return length;
  };
  std::size_t idLength = lengthOf(static_cast<unsigned char>(bytes[0]));
  if (idLength > 4 || bytes.size() < idLength + 1) return std::nullopt;
  std::size_t sizeLength = lengthOf(static_cast<unsigned char>(bytes[idLength]));
  if (sizeLength > 8 || bytes.size() < idLength + sizeLength) return std::nullopt;
  Element element;
  // The id keeps its length bits, as the constants above do, while the size below loses them: 40
  // 02 is a 2-byte size of 2.
  element.id = bigEndian(bytes, 0, idLength);
  uint64_t size = static_cast<unsigned char>(bytes[idLength]) & (0xFFu >> sizeLength);
  // A size whose value bits are all ones means unknown; the single byte 0xFF is the shortest such
  // form.
  bool allOnes = size == (0xFFu >> sizeLength);
  for (std::size_t i = 1; i < sizeLength; ++i) {
    auto byte = static_cast<unsigned char>(bytes[idLength + i]);
    allOnes = allOnes && byte == 0xFF;
    size = (size << 8) | byte;
  }
  element.data = offset + idLength + sizeLength;
  element.size = allOnes ? kUnknownSize : size;
  return element;
}

// Serves one run() only, since the segment's start, the targets and the visited offsets are kept
// from then on.
class MatroskaWalk {
 public:
  MatroskaWalk(const RegularFile &file, EntryCount &count) : file_(file), count_(count) {}

  void run(uint64_t offset) {
    std::optional<Element> header = elementAt(file_, offset);
    if (!header || header->id != kEbmlHeader || header->size == kUnknownSize) return;
    std::optional<Element> segment = elementAt(file_, header->end(file_.size()));
    if (!segment || segment->id != kSegment) return;
    segmentData_ = segment->data;
    uint64_t end = segment->end(file_.size());
    // The top level up to the first cluster, as FFmpeg reads the header;
    // then whatever the SeekHeads point to, where FFmpeg goes next.
    for (uint64_t at = segment->data; at < end && count_.step();) {
      std::optional<Element> element = elementAt(file_, at);
      if (!element || element->id == kCluster) break;
      visitTopLevel(*element, at);
      // Without a size there is no telling where the next element begins, so only the SeekHeads
      // can lead further.
      if (element->size == kUnknownSize) break;
      at = element->end(end);
    }
    // Visiting a SeekHead may append targets while this loop runs, hence the index and the copied
    // offset instead of iterators.
    for (std::size_t i = 0; i < targets_.size() && i < kMaxSeekTargets && !count_.pastBound(); ++i) {
      uint64_t at = targets_[i];
      if (std::optional<Element> element = elementAt(file_, at)) visitTopLevel(*element, at);
    }
  }

 private:
  void visitTopLevel(const Element &element, uint64_t at) {
    // An offset is visited once, so tags met in both passes are not counted twice and SeekHeads
    // that point at each other come to an end.
    if (!visited_.insert(at).second) return;
    if (element.id == kTags || element.id == kChapters) countWithin(element, 0);
    if (element.id == kSeekHead) readSeekHead(element);
  }

  void readSeekHead(const Element &seekHead) {
    uint64_t end = seekHead.end(file_.size());
    for (uint64_t at = seekHead.data; at < end && count_.step();) {
      std::optional<Element> seek = elementAt(file_, at);
      if (!seek || seek->size == kUnknownSize) return;
      if (seek->id == kSeek) {
        std::optional<uint32_t> id;
        std::optional<uint64_t> position;
        uint64_t seekEnd = seek->end(end);
        for (uint64_t in = seek->data; in < seekEnd;) {
          std::optional<Element> field = elementAt(file_, in);
          // A value of more than 8 bytes would not fit `number`.
          if (!field || field->size == kUnknownSize || field->size > 8) break;
          std::string value = file_.readAt(field->data, static_cast<std::size_t>(field->size));
          uint64_t number = 0;
          for (char byte : value) number = (number << 8) | static_cast<unsigned char>(byte);
          if (field->id == kSeekId) id = static_cast<uint32_t>(number);
          if (field->id == kSeekPosition) position = number;
          in = field->end(seekEnd);
        }
        // Positions count from the segment's content: with content at 60, position 1000 means
        // offset 1060. Checking against the remaining length first keeps the sum inside the file.
        if (id && position && (*id == kTags || *id == kChapters || *id == kSeekHead) && file_.size() > segmentData_ &&
            *position < file_.size() - segmentData_)
          targets_.push_back(segmentData_ + *position);
      }
      at = seek->end(end);
    }
  }

  // Counts every SimpleTag and ChapterAtom below `parent`, nested ones too.
  void countWithin(const Element &parent, int depth) {
    // Limits the recursion, and with it the stack that nested elements can use.
    if (depth > kMaxDepth) return;
    uint64_t end = parent.end(file_.size());
    for (uint64_t at = parent.data; at < end && count_.step();) {
      std::optional<Element> element = elementAt(file_, at);
      if (!element || element->size == kUnknownSize) return;
      if (element->id == kSimpleTag || element->id == kChapterAtom) count_.add(1);
      if (element->id == kTag || element->id == kSimpleTag || element->id == kEdition || element->id == kChapterAtom)
        countWithin(*element, depth + 1);
      // Steps over the whole element, whose inner entries the recursion has already counted.
      at = element->end(end);
    }
  }

  const RegularFile &file_;
  EntryCount &count_;
  uint64_t segmentData_ = 0;
  std::vector<uint64_t> targets_;
  std::set<uint64_t> visited_;
};

}  // namespace

// Checks the bound after each walk, so a file already past it is not read further.
bool metadataPastBound(const RegularFile &file, const Deadline &deadline) {
  EntryCount count(deadline);
  uint64_t start = countId3v2(file, 0, count);
  if (count.pastBound()) return true;
  countFlac(file, start, count);
  if (count.pastBound()) return true;
  MatroskaWalk(file, count).run(start);
  return count.pastBound();
}

}  // namespace velquin::sibling
