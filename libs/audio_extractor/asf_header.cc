#include "audio_extractor/asf_header.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace velquin::audio {
namespace {

using Guid = unsigned char[16];

// As the file holds them: the first three fields little-endian.
constexpr Guid kHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kContentDescriptionGuid = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kExtendedContentDescriptionGuid = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                  0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr Guid kHeaderExtensionGuid = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                       0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kMetadataGuid = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                                0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr Guid kMetadataLibraryGuid = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                       0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

// An object starts with its GUID and its size (which counts these 24 bytes).
constexpr uint64_t kObjectHead = 24;
// The header object: then a count of objects and two reserved bytes.
constexpr uint64_t kHeaderHead = kObjectHead + 6;
// The Header Extension: a reserved GUID and WORD, then its data's size.
constexpr uint64_t kExtensionHead = kObjectHead + 22;
// The Content Description: five lengths, then the strings.
constexpr uint64_t kContentDescriptionHead = kObjectHead + 10;
// A Metadata (Library) record: language, stream, name length, type (WORDs)
// and data length (DWORD), then the name and the data.
constexpr uint64_t kMetadataRecordHead = 12;

// Objects or attributes between two looks at the clock.
constexpr int64_t kStepsPerClockCheck = 4096;

uint64_t littleEndian(const unsigned char *p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

bool is(const unsigned char *guid, const Guid &known) { return std::memcmp(guid, known, sizeof known) == 0; }

// The file seen through a window of a few kilobytes, so that thousands of
// small attributes cost a few reads.
class Window {
 public:
  explicit Window(const sibling::RegularFile &file) : file_(file) {}

  // `count` (at most kSpan) bytes from `offset`; null past the end of the
  // file.
  const unsigned char *at(uint64_t offset, std::size_t count) {
    if (offset < start_ || offset - start_ + count > bytes_.size()) {
      start_ = offset;
      bytes_ = file_.readAt(offset, kSpan);
      if (bytes_.size() < count) return nullptr;
    }
    return reinterpret_cast<const unsigned char *>(bytes_.data()) + (offset - start_);
  }

 private:
  static constexpr std::size_t kSpan = std::size_t{64} << 10;
  const sibling::RegularFile &file_;
  uint64_t start_ = 0;
  std::string bytes_;
};

class HeaderWalk {
 public:
  HeaderWalk(const sibling::RegularFile &file, const sibling::Deadline &deadline)
      : window_(file), deadline_(deadline) {}

  // The header's `count` objects, in [at, end).
  AsfHeader headerObjects(uint64_t at, uint64_t end, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t size = 0;
      AsfHeader verdict = object(at, end, size, true);
      if (verdict != AsfHeader::kFine) return verdict;
      at += size;
    }
    return AsfHeader::kFine;
  }

 private:
  // The object at `at`, which must end by `end`; `size` is set to its size.
  // Only the header's own objects may be Header Extensions.
  AsfHeader object(uint64_t at, uint64_t end, uint64_t &size, bool inHeader) {
    if (++objects_ > kMostAsfObjects) return AsfHeader::kTooMany;
    if (tick()) return AsfHeader::kTimedOut;
    if (end - at < kObjectHead) return AsfHeader::kImpossible;
    const unsigned char *head = window_.at(at, kObjectHead);
    if (head == nullptr) return AsfHeader::kImpossible;
    size = littleEndian(head + 16, 8);
    if (size < kObjectHead || size > end - at) return AsfHeader::kImpossible;
    if (is(head, kExtendedContentDescriptionGuid)) return attributes(at + kObjectHead, at + size, true);
    if (is(head, kMetadataGuid) || is(head, kMetadataLibraryGuid))
      return attributes(at + kObjectHead, at + size, false);
    if (is(head, kContentDescriptionGuid)) return contentDescription(at, size);
    if (inHeader && is(head, kHeaderExtensionGuid)) return extension(at, size);
    return AsfHeader::kFine;
  }

  AsfHeader contentDescription(uint64_t at, uint64_t size) {
    if (size < kContentDescriptionHead) return AsfHeader::kImpossible;
    const unsigned char *lengths = window_.at(at + kObjectHead, 10);
    if (lengths == nullptr) return AsfHeader::kImpossible;
    uint64_t strings = 0;
    for (std::size_t i = 0; i < 10; i += 2) strings += littleEndian(lengths + i, 2);
    return strings <= size - kContentDescriptionHead ? AsfHeader::kFine : AsfHeader::kImpossible;
  }

  // TagLib reads the extension's objects for as long as its data lasts; a
  // tail too short for an object is never reached by a real file's objects
  // and costs TagLib one unknown object at most.
  AsfHeader extension(uint64_t at, uint64_t size) {
    if (size < kExtensionHead) return AsfHeader::kImpossible;
    const unsigned char *dataSize = window_.at(at + kExtensionHead - 4, 4);
    if (dataSize == nullptr) return AsfHeader::kImpossible;
    uint64_t data = littleEndian(dataSize, 4);
    if (data > size - kExtensionHead) return AsfHeader::kImpossible;
    uint64_t child = at + kExtensionHead;
    const uint64_t end = child + data;
    while (end - child >= kObjectHead) {
      uint64_t childSize = 0;
      AsfHeader verdict = object(child, end, childSize, false);
      if (verdict != AsfHeader::kFine) return verdict;
      child += childSize;
    }
    return AsfHeader::kFine;
  }

  // The attributes of an Extended Content Description (`extended`) or a
  // Metadata (Library) object, whose body is [at, end): a WORD count, then
  // the attributes, each of which must fit in what remains.
  AsfHeader attributes(uint64_t at, uint64_t end, bool extended) {
    if (end - at < 2) return AsfHeader::kImpossible;
    const unsigned char *countBytes = window_.at(at, 2);
    if (countBytes == nullptr) return AsfHeader::kImpossible;
    uint64_t count = littleEndian(countBytes, 2);
    at += 2;
    for (uint64_t i = 0; i < count; ++i) {
      if (++attributes_ > kMostAsfAttributes) return AsfHeader::kTooMany;
      if (tick()) return AsfHeader::kTimedOut;
      uint64_t length = extended ? extendedAttribute(at, end) : metadataRecord(at, end);
      if (length == 0) return AsfHeader::kImpossible;
      at += length;
    }
    return AsfHeader::kFine;
  }

  // Name length, name, type, value length, value (lengths are WORDs): the
  // attribute's whole length, or 0 when it does not fit before `end`.
  uint64_t extendedAttribute(uint64_t at, uint64_t end) {
    if (end - at < 2) return 0;
    const unsigned char *nameLength = window_.at(at, 2);
    if (nameLength == nullptr) return 0;
    uint64_t name = littleEndian(nameLength, 2);
    if (end - at - 2 < name + 4) return 0;
    const unsigned char *typeAndLength = window_.at(at + 2 + name, 4);
    if (typeAndLength == nullptr) return 0;
    uint64_t length = 2 + name + 4 + littleEndian(typeAndLength + 2, 2);
    return length <= end - at ? length : 0;
  }

  uint64_t metadataRecord(uint64_t at, uint64_t end) {
    if (end - at < kMetadataRecordHead) return 0;
    const unsigned char *head = window_.at(at, kMetadataRecordHead);
    if (head == nullptr) return 0;
    uint64_t length = kMetadataRecordHead + littleEndian(head + 4, 2) + littleEndian(head + 8, 4);
    return length <= end - at ? length : 0;
  }

  // Whether the deadline has passed, looked at every few thousand steps.
  bool tick() { return ++steps_ % kStepsPerClockCheck == 0 && deadline_.passed(); }

  Window window_;
  const sibling::Deadline &deadline_;
  int64_t objects_ = 0;
  int64_t attributes_ = 0;
  int64_t steps_ = 0;
};

}  // namespace

AsfHeader checkAsfHeader(const sibling::RegularFile &file, const sibling::Deadline &deadline) {
  std::string head = file.readAt(0, kHeaderHead);
  if (head.size() < sizeof kHeaderGuid) return AsfHeader::kFine;
  const auto *bytes = reinterpret_cast<const unsigned char *>(head.data());
  if (!is(bytes, kHeaderGuid)) return AsfHeader::kFine;
  if (head.size() < kHeaderHead) return AsfHeader::kImpossible;
  uint64_t size = littleEndian(bytes + 16, 8);
  if (size < kHeaderHead) return AsfHeader::kImpossible;
  // A header cut short by the end of the file is walked as far as it goes:
  // every object it declares must still be there.
  uint64_t end = std::min(size, file.size());
  HeaderWalk walk(file, deadline);
  return walk.headerObjects(kHeaderHead, end, littleEndian(bytes + 24, 4));
}

}  // namespace velquin::audio
