#include "audio_extractor/chapter_nesting.h"

#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/unknownframe.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "audio_extractor/bounded_stream.h"

namespace velquin::audio {
namespace {

constexpr std::size_t kFrameHeader = 10;

bool isChapterId(std::string_view id) {
  return id == "CHAP" || id == "CTOC" || id == kMaskedChapterId || id == kMaskedTableOfContentsId;
}

uint32_t frameSize(const unsigned char *p, unsigned version) {
  if (version >= 4)
    return (uint32_t{p[0] & 0x7Fu} << 21) | (uint32_t{p[1] & 0x7Fu} << 14) | ((p[2] & 0x7Fu) << 7) | (p[3] & 0x7Fu);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Where a chapter frame's embedded frames begin: after the element id and
// the four times (CHAP), or the element id, flags and child ids (CTOC).
std::size_t embeddedFramesStart(const TagLib::ByteVector &data, bool tableOfContents) {
  int end = data.find('\0');
  if (end < 0) return data.size();
  std::size_t at = static_cast<std::size_t>(end) + 1;
  if (!tableOfContents) return at + 16;
  if (at + 2 > data.size()) return data.size();
  unsigned children = static_cast<unsigned char>(data[at + 1]);
  at += 2;
  for (unsigned i = 0; i < children && at < data.size(); ++i) {
    int childEnd = data.find('\0', static_cast<unsigned int>(at));
    if (childEnd < 0) return data.size();
    at = static_cast<std::size_t>(childEnd) + 1;
  }
  return at;
}

// The payload of an embedded frame as TagLib would parse it; nothing for a
// compressed or encrypted one (TagLib would not recurse the frames of a
// frame it cannot read plainly; ours are unparsed anyway).
bool payloadOf(const TagLib::ByteVector &data, std::size_t at, uint32_t size, unsigned version,
               TagLib::ByteVector &payload) {
  unsigned char flags = static_cast<unsigned char>(data[static_cast<unsigned int>(at + 9)]);
  bool compressed = version >= 4 ? (flags & 0x08) != 0 : (flags & 0x80) != 0;
  bool encrypted = version >= 4 ? (flags & 0x04) != 0 : (flags & 0x40) != 0;
  if (compressed || encrypted) return false;
  std::size_t skip = 0;
  if (version >= 4 && (flags & 0x40)) skip += 1;  // group id
  if (version >= 4 && (flags & 0x01)) skip += 4;  // data length indicator
  if (version < 4 && (flags & 0x20)) skip += 1;   // group id
  if (skip > size) return false;
  payload = data.mid(static_cast<unsigned int>(at + kFrameHeader + skip), size - static_cast<unsigned int>(skip));
  if (version >= 4 && (flags & 0x02)) payload = TagLib::ID3v2::SynchData::decode(payload);
  return true;
}

// The depth of the chapter frames in `data` (the payload of a chapter frame
// at `depth`), stopping as soon as it exceeds the bound: the recursion is
// therefore never deeper than kDeepestChapterNesting + 1 calls.
int deepestNesting(const TagLib::ByteVector &data, bool tableOfContents, unsigned version, int depth) {
  if (depth > kDeepestChapterNesting) return depth;
  int deepest = depth;
  for (std::size_t at = embeddedFramesStart(data, tableOfContents); at + kFrameHeader <= data.size();) {
    const auto *header = reinterpret_cast<const unsigned char *>(data.data() + at);
    std::string_view id(reinterpret_cast<const char *>(header), 4);
    if (header[0] == 0) break;  // padding
    uint32_t size = frameSize(header + 4, version);
    if (size == 0 || size > data.size() - at - kFrameHeader) break;
    TagLib::ByteVector payload;
    if (isChapterId(id) && payloadOf(data, at, size, version, payload)) {
      bool nestedToc = id == "CTOC" || id == kMaskedTableOfContentsId;
      deepest = std::max(deepest, deepestNesting(payload, nestedToc, version, depth + 1));
      if (deepest > kDeepestChapterNesting) return deepest;
    }
    at += kFrameHeader + size;
  }
  return deepest;
}

bool tagNestsTooDeep(TagLib::ID3v2::Tag *tag) {
  unsigned version = tag->header()->majorVersion();
  for (const char *id : {kMaskedChapterId, kMaskedTableOfContentsId}) {
    for (const TagLib::ID3v2::Frame *frame : tag->frameList(id)) {
      auto *unknown = dynamic_cast<const TagLib::ID3v2::UnknownFrame *>(frame);
      if (unknown == nullptr) continue;
      bool toc = std::strcmp(id, kMaskedTableOfContentsId) == 0;
      if (deepestNesting(unknown->data(), toc, version, 1) > kDeepestChapterNesting) return true;
    }
  }
  return false;
}

}  // namespace

bool chaptersNestTooDeep(const std::vector<TagSource> &sources) {
  for (const TagSource &source : sources) {
    if (source.system == TagSystem::ID3v2 && tagNestsTooDeep(static_cast<TagLib::ID3v2::Tag *>(source.tag)))
      return true;
  }
  return false;
}

}  // namespace velquin::audio
