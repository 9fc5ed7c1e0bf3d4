// Crafted media files, built byte by byte: structures nested far deeper than
// any real file's, sizes declared far beyond the data, pictures far larger
// than artwork. They seed the fuzz targets (fuzz/seeds) and make the
// regression files of tests/hostile, so that both start from the same
// shapes and no binary file needs to live in the repository.
#ifndef VELQUIN_FUZZ_HOSTILE_MEDIA_H
#define VELQUIN_FUZZ_HOSTILE_MEDIA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velquin::hostile {

// A few frames of silent MPEG-1 Layer III audio (128 kbit/s, 44.1 kHz), so
// that a tag reader finds a stream after the tags.
std::string mpegFrames(int count);

// An ID3v2.3 tag holding `frames` (each a whole frame, header included).
std::string id3v2Tag(const std::string &frames);
// One ID3v2.3 frame.
std::string id3v2Frame(const std::string &id, const std::string &payload);
// A text frame (Latin-1), such as TALB or TIT2.
std::string id3v2TextFrame(const std::string &id, const std::string &text);

// An ID3v2.3 tag whose chapter frames (CHAP, or CTOC when `tableOfContents`)
// nest `depth` levels deep, each holding the next. Built front to back in
// one pass, so a depth of 200,000 is cheap.
std::string nestedChapterTag(int depth, bool tableOfContents = false);
// The same tag, then MPEG frames.
std::string nestedChapterMp3(int depth, bool tableOfContents = false);

// An APIC frame holding a JPEG-looking picture of `pictureBytes` bytes (the
// JPEG signature, then zeros), with an album title, then MPEG frames.
std::string largePictureMp3(std::size_t pictureBytes, const std::string &album);

// A RIFF WAVE file (a second of silence) whose "ID3 " chunk holds `tag`.
std::string waveWithId3Chunk(const std::string &tag);

// An "ftyp" atom, then `depth` "moov" atoms each holding the next.
std::string nestedMoovFile(int depth);

// A Matroska file: the EBML header, then a Segment whose elements nest
// `depth` levels deep (unknown-sized Clusters and BlockGroups).
std::string nestedMatroskaFile(int depth);
// A Matroska file of three seconds of silent 8 kHz PCM whose one Tag holds
// `count` SimpleTags, each keyed "K<n>" (distinct keys) or all "K" with a
// one-letter value: 11 to 17 bytes a tag, so 400,000 make about 4 to 6 MB.
// With `tagsAtTheEnd`, the tags follow the audio, found through a SeekHead.
std::string matroskaTagFlood(int count, bool distinctKeys, bool tagsAtTheEnd = false);
// A FLAC stream (`flac`, a whole file) whose Vorbis comment block is
// replaced by one of `count` distinct comments "K<n>=x".
std::string flacWithComments(const std::string &flac, int count);

// A 1x1 PNG whose XMP packet (an iTXt chunk) nests `depth` resource
// properties, each inside the last.
std::string nestedXmpPng(int depth);
// A 1x1 PNG whose Exif (an eXIf chunk) chains `depth` IFDs, each one's only
// entry pointing to the next through tag `pointerTag` (0x014A SubIFDs,
// 0x8769 the Exif IFD).
std::string chainedIfdPng(int depth, uint16_t pointerTag);

// A valid 8-bit grey PNG of `width` x `height` black pixels: a decompression
// bomb, about 160 times smaller than its pixels (one deflate block of
// fixed codes repeating a zero).
std::string blackPng(uint32_t width, uint32_t height);

// ASF objects, as TagLib's ASF reader finds them in a header.
enum class AsfGuid {
  kHeader,
  kHeaderExtension,
  kContentDescription,
  kExtendedContentDescription,
  kMetadata,
  kMetadataLibrary,
  kOther,  // an object TagLib keeps unparsed
};
// An object: its GUID, its size (the bytes it holds unless `declaredSize`
// is given), then `body`.
std::string asfObject(AsfGuid guid, const std::string &body, int64_t declaredSize = -1);
// A header object holding `objects`, declaring their number unless
// `declaredCount` is given.
std::string asfHeader(const std::vector<std::string> &objects, int64_t declaredCount = -1);
// A Header Extension object holding `objects`.
std::string asfHeaderExtension(const std::vector<std::string> &objects);
// An Extended Content Description, Metadata or Metadata Library object
// declaring `count` attributes, then `records` (made by the two below).
std::string asfAttributes(AsfGuid guid, uint16_t count, const std::string &records);
// One attribute of an Extended Content Description (a UTF-16 name and
// value), its value length declared as `declaredLength` when given.
std::string asfExtendedAttribute(const std::string &name, const std::string &value, int64_t declaredLength = -1);
// One Metadata (Library) record: a UTF-16 name and raw data.
std::string asfMetadataRecord(const std::string &name, const std::string &data, int64_t declaredLength = -1);
// Found by fuzzing: a header whose Metadata object declares 65,535 records
// in none of its bytes; TagLib reads them all past the end of the file, an
// empty attribute of about a kilobyte each.
std::string asfAttributeAmplifier();

// Files declaring sizes their data cannot have: each of these is small.
struct NamedSeed {
  std::string name;  // a file name with the extension of its format
  std::string bytes;
};
std::vector<NamedSeed> hugeDeclaredSizeSeeds();

}  // namespace velquin::hostile

#endif  // VELQUIN_FUZZ_HOSTILE_MEDIA_H
