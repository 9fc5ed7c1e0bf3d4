// The pieces that keep hostile files harmless, one by one: the chapter-frame
// mask and the deadline of the audio stream, the MP4 nesting walk at its
// bound, the ASF header walk, regular-file opening, and publishing files
// without following or replacing what holds their names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <string>

#include "audio_extractor/asf_header.h"
#include "audio_extractor/atom_nesting.h"
#include "audio_extractor/bounded_stream.h"
#include "hostile_support.h"
#include "sibling_support/new_file.h"
#include "sibling_support/regular_file.h"
#include "support/hostile_media.h"

namespace velquin::testing {
namespace {

using sibling::Deadline;
using sibling::RegularFile;

// Puts the most significant byte first, the order of MP4 atom sizes and ID3v2.3 frame sizes: 4096
// becomes 00 00 10 00.
std::string bigEndian32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// Reads the file to its end on a stream of its own, so nothing an earlier stream noted about a tag
// carries over. An empty block ends the loop, whether it means the end of the file, a passed
// deadline or a refused tag.
std::string readThrough(const std::string &path, std::size_t blockSize) {
  std::optional<RegularFile> file = RegularFile::open(path.c_str());
  EXPECT_TRUE(file.has_value());
  Deadline deadline(std::chrono::seconds(60));
  audio::BoundedStream stream(path, *file, deadline);
  std::string out;
  for (;;) {
    TagLib::ByteVector block = stream.readBlock(blockSize);
    if (block.isEmpty()) break;
    out.append(block.data(), block.size());
  }
  return out;
}

// What the stream shows of a file that holds an ID3v2 tag of `body` and
// then `after`, read as TagLib reads a tag (its header, then its whole
// body), and of the same bytes read in plain 4096-byte blocks.
struct Shown {
  // What one read of exactly the body's length returned after the ten-byte header; masked ids show
  // here.
  std::string tagBody;
  // The same range of the file, cut out of fixed-size reads that start at the first byte.
  std::string plainReads;
};
// Both results come from one file but from separate streams. The order and sizes of the reads
// matter: ten bytes of header, then the body in a single call, is the pattern by which the stream
// takes a read for a tag's body.
Shown showTag(const TempDir &dir, const std::string &body, const std::string &after) {
  std::string path = dir.file("case.mp3");
  writeBytes(path, hostile::id3v2Tag(body) + after);
  std::optional<RegularFile> file = RegularFile::open(path.c_str());
  EXPECT_TRUE(file.has_value());
  Deadline later(std::chrono::seconds(60));
  audio::BoundedStream stream(path, *file, later);
  EXPECT_EQ(stream.readBlock(10).size(), 10u);
  TagLib::ByteVector read = stream.readBlock(static_cast<unsigned long>(body.size()));
  // The substr skips the ten header bytes and drops `after`, so both strings cover the same bytes
  // and can be compared with the body.
  return {std::string(read.data(), read.size()), readThrough(path, 4096).substr(10, body.size())};
}

// An id is masked only where a ten-byte frame header and the size it declares fit into the rest of
// the body. In the plain case a size of 6 fits the 16 bytes after the header. In the synchsafe
// case 298 bytes remain, enough for 255 but not for 383. In "CHAPTER ONE" the four bytes after the
// id are "TER ", which read as a size of over a billion.
TEST(BoundedStream, MasksChapterFrameIdsInATagsBodyAndNowhereElse) {
  const std::string padding(9, 'p');
  struct Case {
    const char *name;
    std::string body;
    // The body as the stream should return it. Masking turns the first letter of the id into X and
    // keeps the length, so all offsets and sizes in the tag stay valid.
    std::string shown;
  } cases[] = {
      {"plain size", "CHAP" + bigEndian32(6) + "ffpayload" + padding, "XHAP" + bigEndian32(6) + "ffpayload" + padding},
      // 255 read as synchsafe, 383 as a plain number: only the former fits.
      {"synchsafe size", "CTOC" + std::string("\x00\x00\x01\x7F", 4) + std::string(300, 'p'),
       "XTOC" + std::string("\x00\x00\x01\x7F", 4) + std::string(300, 'p')},
      {"nested in a frame", "TXXX" + bigEndian32(20) + "ff" + "CHAP" + bigEndian32(6) + "ffpayload" + padding,
       "TXXX" + bigEndian32(20) + "ff" + "XHAP" + bigEndian32(6) + "ffpayload" + padding},
      {"text that spells CHAP", "CHAPTER ONE" + padding, "CHAPTER ONE" + padding},
      // The file goes on for longer than the size, the tag does not.
      {"size past the body", "CHAP" + bigEndian32(4096) + padding, "CHAP" + bigEndian32(4096) + padding},
      {"too close to the end for a header", padding + std::string("CHAP\x00\x00\x00", 7),
       padding + std::string("CHAP\x00\x00\x00", 7)},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // With 8192 bytes behind the tag, the declared 4096 would fit the file, so that case passes
    // only if the size is held against the body's end.
    Shown shown = showTag(dir, c.body, std::string(8192, 'a'));
    EXPECT_EQ(shown.tagBody, c.shown);
    // Read otherwise, the same bytes are not a tag's body: a title such as
    // "CHAPTER ONE" in another tag of a large file stays as it is.
    EXPECT_EQ(shown.plainReads, c.body);
  }
}

// A passed deadline looks like the end of the file to the reader; timedOut() is what tells the two
// apart.
TEST(BoundedStream, AnswersNothingOnceTheDeadlineHasPassed) {
  TempDir dir;
  writeBytes(dir.file("a.mp3"), std::string(1000, 'a'));
  std::optional<RegularFile> file = RegularFile::open(dir.file("a.mp3").c_str());
  ASSERT_TRUE(file.has_value());
  // A negative duration gives a deadline that is already over, so the test needs no waiting.
  Deadline passed(-std::chrono::seconds(1));
  audio::BoundedStream stream(dir.file("a.mp3"), *file, passed);
  // The flag is still down here although the time is up: it is the read that meets the deadline
  // and raises it.
  EXPECT_FALSE(stream.timedOut());
  EXPECT_TRUE(stream.readBlock(100).isEmpty());
  EXPECT_TRUE(stream.timedOut());
  // A declared size larger than the file allocates no more than the file.
  Deadline later(std::chrono::seconds(60));
  audio::BoundedStream fresh(dir.file("a.mp3"), *file, later);
  // Asks for 2^40 bytes of a 1000-byte file and gets the 1000 there are.
  EXPECT_EQ(fresh.readBlock(1ul << 40).size(), 1000u);
}

// A seek that fails must leave the position alone. Moving to the start instead would let a parser
// that follows a bad size walk the same bytes again without end.
TEST(BoundedStream, ASeekBeforeTheStartFailsLikeAFileStreams) {
  TempDir dir;
  writeBytes(dir.file("a.m4a"), std::string(100, 'a'));
  std::optional<RegularFile> file = RegularFile::open(dir.file("a.m4a").c_str());
  ASSERT_TRUE(file.has_value());
  Deadline later(std::chrono::seconds(60));
  audio::BoundedStream stream(dir.file("a.m4a"), *file, later);
  stream.seek(40);
  // 40 - 50 is -10, before the start, so the position stays at 40.
  stream.seek(-50, TagLib::IOStream::Current);
  EXPECT_EQ(stream.tell(), 40);
  stream.seek(std::numeric_limits<long>::max(), TagLib::IOStream::Current);  // overflows
  EXPECT_EQ(stream.tell(), 40);
  // Counts back from the end, 100 - 10 = 90, and shows that the stream still seeks after two
  // failed attempts.
  stream.seek(-10, TagLib::IOStream::End);
  EXPECT_EQ(stream.tell(), 90);
}

TEST(BoundedStream, RefusesATagBodyOfMoreFramesThanTheBound) {
  struct Case {
    const char *name;
    int64_t frames;
    // The tag's major version, which decides how the frame headers in the body are laid out.
    char version;
    bool refused;
  } cases[] = {
      {"at the bound", audio::kMostId3v2Frames, 3, false},
      {"one past it", audio::kMostId3v2Frames + 1, 3, true},
      // Version 2.2 frames: three-letter ids, three-byte sizes.
      {"one past it in version 2.2", audio::kMostId3v2Frames + 1, 2, true},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The smallest frames that still carry a byte of content. In version 2.2 that is seven bytes:
    // the id ZZZ, the size 00 00 01 and "x".
    const std::string tiny = c.version == 2 ? std::string("ZZZ\0\0\x01x", 7) : hostile::id3v2Frame("ZZZZ", "x");
    std::string frames;
    for (int64_t i = 0; i < c.frames; ++i) frames += tiny;
    std::string tag = hostile::id3v2Tag(frames);
    // Byte 3 of an ID3v2 header, right after "ID3", holds the major version. It has to agree with
    // the frames built above, or their headers would be read with the wrong lengths.
    tag[3] = c.version;
    writeBytes(dir.file("t.mp3"), tag + hostile::mpegFrames(4));
    std::optional<RegularFile> file = RegularFile::open(dir.file("t.mp3").c_str());
    ASSERT_TRUE(file.has_value());
    Deadline later(std::chrono::seconds(60));
    audio::BoundedStream stream(dir.file("t.mp3"), *file, later);
    // As TagLib reads a tag: its header, then its whole body.
    ASSERT_EQ(stream.readBlock(10).size(), 10u);
    // The request covers the body exactly, which leaves the position at the MPEG frames when the
    // body is accepted.
    EXPECT_EQ(stream.readBlock(frames.size()).isEmpty(), c.refused);
    EXPECT_EQ(stream.refused(), c.refused);
    // A refusal lasts: later reads return nothing either, even for the audio behind the tag.
    EXPECT_EQ(stream.readBlock(4).isEmpty(), c.refused);
  }
}

// An "ftyp" atom, then empty "free" atoms up to `count` in all.
std::string manyAtoms(int64_t count) {
  // The file starts with the "ftyp" atom alone, which is the first of the `count` atoms.
  std::string out = hostile::nestedMoovFile(0);
  out.reserve(out.size() + 8 * static_cast<std::size_t>(count));
  // Starts at 1 because "ftyp" is already counted: a count of 3 adds two atoms. A size of 8 covers
  // just the atom's own header, so each one is empty and lies beside the others, adding to the
  // number but not to the depth.
  for (int64_t i = 1; i < count; ++i) out += bigEndian32(8) + "free";
  return out;
}

// Depth and number of atoms have separate bounds with separate answers, and each is tried at its
// last allowed value and one past it. Files that are no MP4, or whose atoms stop making sense,
// count as fine here: the walk judges only what it can reach.
TEST(AtomNesting, RefusesOnlyPastTheBounds) {
  struct Case {
    const char *name;
    std::string bytes;
    audio::AtomNesting expected;
  } cases[] = {
      {"at the bound", hostile::nestedMoovFile(audio::kDeepestAtomNesting), audio::AtomNesting::kFine},
      {"one past it", hostile::nestedMoovFile(audio::kDeepestAtomNesting + 1), audio::AtomNesting::kTooDeep},
      // An invalid atom (a size past the end) ends the walk, as it ends TagLib's.
      {"behind an invalid atom",
       bigEndian32(0xFFFFFFF0u) + "free" + hostile::nestedMoovFile(audio::kDeepestAtomNesting + 1),
       audio::AtomNesting::kFine},
      {"no atoms at all", hostile::mpegFrames(4), audio::AtomNesting::kFine},
      {"as many atoms as allowed", manyAtoms(audio::kMostAtoms), audio::AtomNesting::kFine},
      {"one atom more", manyAtoms(audio::kMostAtoms + 1), audio::AtomNesting::kTooMany},
  };
  // "meta" with version and flags (a full atom) and without: both walk on
  // into the children, so the nesting below them counts either way.
  for (bool full : {true, false}) {
    // Leaves out the "ftyp" atom at the front and keeps the nested atoms, which alone are exactly
    // as deep as allowed.
    std::string inner = hostile::nestedMoovFile(audio::kDeepestAtomNesting).substr(20);
    // Wrapping them in "meta" and "ilst" adds two levels, so the whole is too deep if the walk
    // enters "meta". The size counts its own 8-byte header, the 4 bytes of version and flags when
    // present, the 8-byte "ilst" header and `inner`. A walk that assumed one form of "meta" would
    // read the other's first child four bytes off and miss the depth.
    std::string meta = bigEndian32(static_cast<uint32_t>(8 + (full ? 4 : 0) + 8 + inner.size())) + "meta" +
                       (full ? std::string(4, '\0') : "") + bigEndian32(static_cast<uint32_t>(8 + inner.size())) +
                       "ilst" + inner;
    std::string file = hostile::nestedMoovFile(0) + meta;
    SCOPED_TRACE(full ? "full meta" : "plain meta");
    TempDir dir;
    writeBytes(dir.file("m.m4a"), file);
    std::optional<RegularFile> opened = RegularFile::open(dir.file("m.m4a").c_str());
    ASSERT_TRUE(opened.has_value());
    // The minute allowed is far more than the walk needs, so the answer comes from the structure
    // and not from the clock.
    EXPECT_EQ(audio::measureAtomNesting(*opened, Deadline(std::chrono::seconds(60))), audio::AtomNesting::kTooDeep);
  }
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir.file("a.m4a"), c.bytes);
    std::optional<RegularFile> file = RegularFile::open(dir.file("a.m4a").c_str());
    // Opened anew in each round, after the bytes for that case have been written under the shared
    // name.
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(audio::measureAtomNesting(*file, Deadline(std::chrono::seconds(60))), c.expected);
  }
}

// `count` attributes of a few bytes each in an Extended Content Description.
std::string smallAttributes(uint16_t count) {
  // The declared count matches the records, so a refusal can only come from the total over the
  // header. The count field has 16 bits, so a single object cannot declare more than 65535.
  std::string records;
  for (int i = 0; i < count; ++i) records += hostile::asfExtendedAttribute("a", "");
  return hostile::asfAttributes(hostile::AsfGuid::kExtendedContentDescription, count, records);
}

// The check holds each declared count and size against the space that really encloses it, and sums
// objects and attributes over the whole header, including the Header Extension. Contradictions
// answer kImpossible, and consistent headers past a bound answer kTooMany.
TEST(AsfHeader, RefusesWhatItsObjectsCannotHold) {
  using hostile::asfAttributes;
  using hostile::asfExtendedAttribute;
  using hostile::AsfGuid;
  using hostile::asfHeader;
  using hostile::asfHeaderExtension;
  using hostile::asfMetadataRecord;
  using hostile::asfObject;
  const std::string title = asfExtendedAttribute("Title", "Song");
  // A value of 5000 bytes, stored as one record and so counted as one attribute whatever its
  // length.
  const std::string picture = asfMetadataRecord("WM/Picture", std::string(5000, 'p'));
  // Five string lengths (2 bytes each here), then the strings.
  const std::string description(
      "\x02\x00\x02\x00\x02\x00\x02\x00\x02\x00"
      "a\0b\0c\0d\0e\0",
      20);
  // One object of each kind the check looks into, plus one of another kind, with all counts and
  // lengths true. It must pass as it stands, and it is also the source of the cut headers at the
  // end of the test.
  const std::string whole = asfHeader({asfObject(AsfGuid::kContentDescription, description),
                                       asfAttributes(AsfGuid::kExtendedContentDescription, 2, title + title),
                                       asfHeaderExtension({asfAttributes(AsfGuid::kMetadata, 1, picture),
                                                           asfAttributes(AsfGuid::kMetadataLibrary, 1, picture)}),
                                       asfObject(AsfGuid::kOther, "codec list")});
  // The Header Extension counts as an object, as do those it holds.
  std::vector<std::string> objects(audio::kMostAsfObjects - 1, asfObject(AsfGuid::kOther, ""));
  // Copied before the extension is added, so each list gets exactly one Header Extension.
  std::vector<std::string> oneMore = objects;
  objects.push_back(asfHeaderExtension({}));
  // Goes one past the bound through the object inside the extension. Were the bound 5, `objects`
  // would hold 4 plain objects and the extension, 5 in all, and `oneMore` would hold 6.
  oneMore.push_back(asfHeaderExtension({asfObject(AsfGuid::kOther, "")}));
  // Many cases are a good header with a single false number: 3 attributes declared over 2 records,
  // or string lengths that add up to 10 with only 4 bytes of strings left. The object of size zero
  // is listed in a header that declares 1000 objects, where a walk that trusted the size would not
  // move forward. The trailing 'd' bytes put an oversized object inside the file but outside the
  // header, so a check against the file's size alone would accept it.
  struct Case {
    const char *name;
    std::string bytes;
    // A file that is not ASF is expected to be kFine, since this check only rules out bad headers
    // and does not identify formats.
    audio::AsfHeader expected;
  } cases[] = {
      {"as many objects as allowed", asfHeader(objects), audio::AsfHeader::kFine},
      {"one object more", asfHeader(oneMore), audio::AsfHeader::kTooMany},
      {"every object fitting, then data", whole + std::string(4096, 'd'), audio::AsfHeader::kFine},
      {"not an ASF file", hostile::mpegFrames(4), audio::AsfHeader::kFine},
      {"the amplifier", hostile::asfAttributeAmplifier(), audio::AsfHeader::kImpossible},
      {"more attributes than the object holds",
       asfHeader({asfAttributes(AsfGuid::kExtendedContentDescription, 3, title + title)}),
       audio::AsfHeader::kImpossible},
      {"a value longer than the object",
       asfHeader({asfAttributes(AsfGuid::kExtendedContentDescription, 1, asfExtendedAttribute("Title", "x", 0xFFFF))}),
       audio::AsfHeader::kImpossible},
      {"a record's data longer than the file",
       asfHeader({asfHeaderExtension(
           {asfAttributes(AsfGuid::kMetadataLibrary, 1, asfMetadataRecord("WM/Picture", "jpeg", 0xFFFFFFF0))})}),
       audio::AsfHeader::kImpossible},
      {"string lengths past the content description",
       asfHeader({asfObject(AsfGuid::kContentDescription, description.substr(0, 14))}), audio::AsfHeader::kImpossible},
      {"an object of size zero", asfHeader({asfObject(AsfGuid::kOther, "", 0)}, 1000), audio::AsfHeader::kImpossible},
      {"an object past the header", asfHeader({asfObject(AsfGuid::kOther, "x", 4096)}) + std::string(8192, 'd'),
       audio::AsfHeader::kImpossible},
      {"more objects than the header holds", asfHeader({asfObject(AsfGuid::kOther, "x")}, 2) + std::string(64, 'd'),
       audio::AsfHeader::kImpossible},
      {"an extension object past the extension's data",
       asfHeader({asfHeaderExtension({asfObject(AsfGuid::kMetadata, std::string(2, '\0'), 4096)})}) +
           std::string(8192, 'd'),
       audio::AsfHeader::kImpossible},
      {"as many attributes as allowed",
       asfHeader({smallAttributes(audio::kMostAsfAttributes / 2), smallAttributes(audio::kMostAsfAttributes / 2)}),
       audio::AsfHeader::kFine},
      {"one attribute more",
       asfHeader({smallAttributes(audio::kMostAsfAttributes / 2), smallAttributes(audio::kMostAsfAttributes / 2),
                  asfHeaderExtension({asfAttributes(AsfGuid::kMetadata, 1, picture)})}),
       audio::AsfHeader::kTooMany},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir.file("a.wma"), c.bytes);
    std::optional<RegularFile> file = RegularFile::open(dir.file("a.wma").c_str());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(audio::checkAsfHeader(*file, Deadline(std::chrono::seconds(60))), c.expected);
  }
  // A header cut anywhere short of its last object is refused.
  for (std::size_t cut : {std::size_t{16}, std::size_t{40}, whole.size() - 1}) {
    // 16 bytes hold just the identifier of the header object, 40 end ten bytes into the first
    // object after the 30-byte header, and the last cut takes one byte from the final object.
    SCOPED_TRACE(cut);
    writeBytes(dir.file("cut.wma"), whole.substr(0, cut));
    std::optional<RegularFile> file = RegularFile::open(dir.file("cut.wma").c_str());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(audio::checkAsfHeader(*file, Deadline(std::chrono::seconds(60))), audio::AsfHeader::kImpossible);
  }
}

// What decides is the kind of file behind the name, not the name itself. A link to a regular file
// opens only when links are followed, and a missing name gives an empty result like the other
// refusals.
TEST(RegularFile, OpensNothingButRegularFiles) {
  TempDir dir;
  writeBytes(dir.file("plain"), "content");
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(dir.file("plain").c_str(), dir.file("link").c_str()), 0);
  // Opening a FIFO for reading normally waits until a writer appears. The watchdog ends such a
  // wait, so that a blocking open fails the test instead of hanging it.
  FifoWatchdog fifo({dir.file("fifo")});
  ASSERT_TRUE(fifo.made());
  struct Case {
    const char *name;
    bool followLinks;
    bool opens;
  } cases[] = {{"plain", true, true},   {"link", true, true},   {"link", false, false},
               {"folder", true, false}, {"fifo", true, false}, {"missing", true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.followLinks ? "" : " (links not followed)"));
    std::optional<RegularFile> file = RegularFile::open(dir.file(c.name).c_str(), c.followLinks);
    EXPECT_EQ(file.has_value(), c.opens);
    if (file) {
      // The limit applies to the whole content: 7 bytes fit in 100, while a limit of 3 gives no
      // value at all rather than "con". The second call also shows that readAll starts from the
      // beginning each time.
      EXPECT_EQ(file->readAll(100), std::optional<std::string>("content"));
      EXPECT_EQ(file->readAll(3), std::nullopt);  // past the limit
    }
  }
  // Checked after the loop, since refusing the FIFO is not enough: the refusal must also have come
  // without waiting.
  EXPECT_FALSE(fifo.fired());
}

// Whatever holds the name is either replaced as a directory entry or left exactly as it was; it is
// not opened and written into. Each round checks the return value, the file a link points to, the
// name itself and the number of entries left.
TEST(NewFile, NeverWritesThroughWhatHoldsTheName) {
  struct Case {
    const char *name;
    const char *holder;  // "file", "link" or "fifo" at the name; "" for none
    sibling::Publish publish;
    // The expected return value of writeNewFile: false means that the name was taken and had to be
    // kept.
    bool written;
  } cases[] = {
      {"free name", "", sibling::Publish::kIfNameIsFree, true},
      {"a file, replacing", "file", sibling::Publish::kReplace, true},
      {"a link, replacing", "link", sibling::Publish::kReplace, true},
      {"a file, if free", "file", sibling::Publish::kIfNameIsFree, false},
      {"a link, if free", "link", sibling::Publish::kIfNameIsFree, false},
      {"a fifo, if free", "fifo", sibling::Publish::kIfNameIsFree, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, because the file left by one round would occupy the name in
    // the next.
    TempDir dir;
    std::string target = dir.file("target"), name = dir.file("name.jpg");
    // Stands for a file elsewhere that a link at the name points to. Its content would change if
    // the write went through the link.
    writeBytes(target, "outside");
    std::string holder = c.holder;
    if (holder == "file") writeBytes(name, "held");
    if (holder == "link") {
      ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    }
    if (holder == "fifo") {
      ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    }
    sibling::NewFileOptions options;
    options.publish = c.publish;
    // The 3 is the length of "new" in bytes.
    EXPECT_EQ(sibling::writeNewFile(name, "new", 3, options), c.written);
    EXPECT_EQ(fileContent(target), "outside");  // never written through a link
    if (c.written) {
      // Replacing a link puts a regular file in its place; the content alone would not show this,
      // as reading through a link gives the same bytes.
      EXPECT_FALSE(isSymlink(name));
      EXPECT_EQ(fileContent(name), "new");
    }
    if (!c.written && holder == "file") {
      EXPECT_EQ(fileContent(name), "held");
    }
    if (!c.written && holder == "link") {
      EXPECT_TRUE(isSymlink(name));
    }
    if (!c.written && holder == "fifo") {
      EXPECT_TRUE(isFifo(name));
    }
    // Nothing else is left: no temporary file beside.
    EXPECT_EQ(namesIn(dir.path()).size(), holder.empty() && !c.written ? 1u : 2u);
  }
}

}  // namespace
}  // namespace velquin::testing
