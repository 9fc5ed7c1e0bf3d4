// The regression folder of hostile files: each case crafts its files at test
// time (nesting crashers at ten times the depths that overflowed the stack,
// a sparse gigabyte, a 60 MB embedded picture, FIFOs in every role, a
// planted artwork link, another program's sidecar), hands them to one real
// sibling library, and expects one answer. Every case also passes only if
// the call returns: crashes fail the test program, and FIFO watchdogs turn a
// blocked open into a failure instead of a hang.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <taglib/asffile.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "chapter_analyser/chapter_analysis.h"
#include "hostile_support.h"
#include "image_analyser/image_values.h"
#include "mood_analyser/mood_classes.h"
#include "sibling_support/thumbnail_file.h"
#include "support/hostile_media.h"

namespace velquin::testing {
namespace {

namespace h = velquin::hostile;

// One library with its database; the siblings write through the host's
// connection as they would through the main one.
class Scene {
 public:
  Scene() : started_(library_.init() == 0) {}
  ~Scene() {
    if (started_) VelquinTerminate();
  }
  bool started() const { return started_; }
  std::string file(const std::string &name) const { return library_.file(name); }
  std::string thumbnails() const { return library_.thumbnailDir(); }
  std::string query(const std::string &sql) const { return library_.queryValue(sql); }

  int32_t import(ImportEntry entry, std::initializer_list<std::string> paths) {
    ArgVector args(paths);
    return entry(args.get(), VelquinGetDBInst(), library_.thumbnailDir().c_str());
  }
  int32_t importText(const std::string &path) {
    ArgVector args({path});
    return Siblings::get().text(args.get(), VelquinGetDBInst());
  }
  int32_t chapters(const std::string &video) {
    std::u16string wide = utf16(video);
    return Siblings::get().chapters(wide.c_str());
  }
  int32_t mood(const std::string &track) {
    int32_t mood = 5;
    return Siblings::get().mood(track.c_str(), &mood);
  }
  int32_t analyseImage(const std::string &picture) {
    int32_t v1 = 0, v2 = 0, v3 = 0, v4 = 0;
    return Siblings::get().imageAnalysis(picture.c_str(), &v1, &v2, &v3, &v4);
  }

 private:
  TestLibrary library_;
  bool started_;
};

struct HostileCase {
  const char *name;
  int32_t expected;
  // Crafts the files, makes the one call and checks what it left behind.
  std::function<int32_t(Scene &)> run;
};

// Test names and failure messages show the case's name.
void PrintTo(const HostileCase &c, std::ostream *out) { *out << c.name; }

const Siblings &siblings() { return Siblings::get(); }

// A FIFO in `role`, given to `call`; the FIFO must still be there and the
// watchdog must not have been needed.
int32_t withFifos(std::vector<std::string> fifos, const std::function<int32_t()> &call) {
  FifoWatchdog watchdog(fifos);
  EXPECT_TRUE(watchdog.made());
  int32_t result = call();
  EXPECT_FALSE(watchdog.fired()) << "the call blocked on a FIFO";
  for (const std::string &fifo : fifos) EXPECT_TRUE(isFifo(fifo)) << fifo;
  return result;
}

// A WMA track made by ffmpeg, then given `attributes` more attributes and a
// front cover of `pictureBytes` by TagLib itself (which writes a value past
// 64 KB into the Metadata Library object).
bool makeRichWma(const std::string &path, int attributes, unsigned pictureBytes) {
  if (!makeSmallTrack(path, "Rich")) return false;
  TagLib::ASF::File file(path.c_str());
  if (!file.isValid()) return false;
  for (int i = 0; i < attributes; ++i) {
    std::string number = std::to_string(i);
    file.tag()->addAttribute(("Velquin/Note" + number).c_str(), TagLib::ASF::Attribute(("note " + number).c_str()));
  }
  TagLib::ASF::Picture cover;
  cover.setMimeType("image/jpeg");
  cover.setType(TagLib::ASF::Picture::FrontCover);
  TagLib::ByteVector jpeg(pictureBytes, '\0');
  jpeg[0] = '\xFF', jpeg[1] = '\xD8', jpeg[2] = '\xFF';
  cover.setPicture(jpeg);
  file.tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(cover));
  return file.save();
}

// The frame header (SOF0 baseline, SOF2 progressive) of the JPEG at `path`
// made to declare `width` x `height`: the entropy data ends at once, and
// libjpeg, warning only, would deliver the declared picture in grey.
bool declareJpegSize(const std::string &path, const char *frameMarker, uint16_t width, uint16_t height) {
  std::string bytes = fileContent(path);
  std::size_t frame = bytes.find(frameMarker);
  if (frame == std::string::npos || frame + 9 > bytes.size()) return false;
  bytes[frame + 5] = static_cast<char>(height >> 8), bytes[frame + 6] = static_cast<char>(height & 0xFF);
  bytes[frame + 7] = static_cast<char>(width >> 8), bytes[frame + 8] = static_cast<char>(width & 0xFF);
  writeBytes(path, bytes);
  return true;
}

bool writeJpegDeclaring(const std::string &path, uint16_t width, uint16_t height) {
  sibling::RgbImage small;
  small.width = small.height = 16;
  small.pixels.assign(std::size_t{16} * 16 * 3, 128);
  return sibling::writeJpegFile(path, small) && declareJpegSize(path, "\xFF\xC0", width, height);
}

bool writeProgressiveJpegDeclaring(const std::string &path, uint16_t width, uint16_t height) {
  return makeMedia("convert -size 16x16 xc:gray -interlace JPEG '" + path + "'") &&
         declareJpegSize(path, "\xFF\xC2", width, height);
}

std::string bigEndianBytes(uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// "fLaC", a last STREAMINFO block (44.1 kHz, stereo, 16 bits) and no frames.
std::string flacStream() {
  std::string info = bigEndianBytes(4096, 2) + bigEndianBytes(4096, 2) + bigEndianBytes(0, 3) + bigEndianBytes(0, 3);
  // 20 bits of sample rate, 3 of channels - 1, 5 of bits - 1, 36 of samples.
  uint64_t packed = (uint64_t{44100} << 44) | (uint64_t{1} << 41) | (uint64_t{15} << 36) | 44100;
  info += bigEndianBytes(packed, 8) + std::string(16, '\0');
  return "fLaC" + std::string("\x80", 1) + bigEndianBytes(info.size(), 3) + info;
}

const HostileCase kCases[] = {
    // Nesting at ten times the depths that overflowed TagLib's stack.
    {"MoovAtomsNested600000Deep", VELQUIN_REFUSED_STRUCTURE,
     [](Scene &s) {
       writeBytes(s.file("deep.m4a"), h::nestedMoovFile(600000));
       return s.import(siblings().audio, {s.file("deep.m4a")});
     }},
    {"ChapterFramesNested200000Deep", VELQUIN_REFUSED_STRUCTURE,
     [](Scene &s) {
       writeBytes(s.file("deep.mp3"), h::nestedChapterMp3(200000));
       return s.import(siblings().audio, {s.file("deep.mp3")});
     }},
    {"TableOfContentsFramesNested200000Deep", VELQUIN_REFUSED_STRUCTURE,
     [](Scene &s) {
       writeBytes(s.file("deep.mp3"), h::nestedChapterMp3(200000, true));
       return s.import(siblings().audio, {s.file("deep.mp3")});
     }},
    {"ChapterFramesNested200000DeepInAWaveId3Chunk", VELQUIN_REFUSED_STRUCTURE,
     [](Scene &s) {
       writeBytes(s.file("deep.wav"), h::waveWithId3Chunk(h::nestedChapterTag(200000)));
       return s.import(siblings().audio, {s.file("deep.wav")});
     }},
    // The third format whose ID3v2 tags TagLib reads: a FLAC stream behind one.
    {"ChapterFramesNested200000DeepBeforeAFlacStream", VELQUIN_REFUSED_STRUCTURE,
     [](Scene &s) {
       writeBytes(s.file("deep.flac"), h::nestedChapterTag(200000) + flacStream());
       return s.import(siblings().audio, {s.file("deep.flac")});
     }},
    {"ChapterFramesNestedThreeDeepAreImported", VELQUIN_OK,
     [](Scene &s) {
       writeBytes(s.file("shallow.mp3"), h::nestedChapterMp3(3));
       int32_t result = s.import(siblings().audio, {s.file("shallow.mp3")});
       EXPECT_EQ(s.query("SELECT count(*) FROM AudioExtraInfo;"), "1");
       return result;
     }},
    {"TwoHundredChaptersSideBySideAreImported", VELQUIN_OK,
     [](Scene &s) {
       // An audiobook: many chapter frames, each one level deep.
       std::string frames = h::id3v2TextFrame("TIT2", "Audiobook");
       for (int i = 0; i < 200; ++i) {
         std::string fields = "c" + std::to_string(i) + std::string(1, '\0') + std::string(16, '\0');
         frames += h::id3v2Frame("CHAP", fields + h::id3v2TextFrame("TIT2", "Chapter " + std::to_string(i)));
       }
       writeBytes(s.file("book.mp3"), h::id3v2Tag(frames) + h::mpegFrames(8));
       int32_t result = s.import(siblings().audio, {s.file("book.mp3")});
       EXPECT_EQ(s.query("SELECT title FROM Audios;"), "Audiobook");
       return result;
     }},
    {"MoovAtomsNested600000DeepAsAVideo", 21,
     [](Scene &s) {
       writeBytes(s.file("deep.mp4"), h::nestedMoovFile(600000));
       return s.import(siblings().video, {s.file("deep.mp4")});
     }},
    {"MatroskaTagsNested600000Deep", 21,
     [](Scene &s) {
       writeBytes(s.file("deep.mkv"), h::nestedMatroskaFile(600000));
       return s.import(siblings().video, {s.file("deep.mkv")});
     }},
    // Time: tags by the hundred thousand. FFmpeg's dictionary compares each
    // new key with every key before it, inside avformat_open_input where no
    // callback is called: 400,000 distinct keys held the call for many
    // minutes. A call still running after the child's bound answers -1.
    {"MatroskaOf400000DistinctTagsIsRefusedAsAVideoWithinTheBound", 21,
     [](Scene &s) {
       writeBytes(s.file("flood.mkv"), h::matroskaTagFlood(400000, true));
       return callInChild([&] { return s.import(siblings().video, {s.file("flood.mkv")}); }, 30).result;
     }},
    {"MatroskaOf400000DistinctTagsAfterItsAudioIsRefusedAsAVideo", 21,
     [](Scene &s) {
       writeBytes(s.file("flood.mkv"), h::matroskaTagFlood(400000, true, true));
       return callInChild([&] { return s.import(siblings().video, {s.file("flood.mkv")}); }, 30).result;
     }},
    {"MatroskaOf400000TagsOfOneKeyIsRefusedAsAVideo", 21,
     [](Scene &s) {
       writeBytes(s.file("flood.mkv"), h::matroskaTagFlood(400000, false));
       return callInChild([&] { return s.import(siblings().video, {s.file("flood.mkv")}); }, 30).result;
     }},
    {"MatroskaOf400000DistinctTagsNamedFlacIsRefusedByTheMoodWorker", kMoodUnreadable,
     [](Scene &s) {
       writeBytes(s.file("flood.flac"), h::matroskaTagFlood(400000, true));
       return callInChild([&] { return s.mood(s.file("flood.flac")); }, 60).result;
     }},
    // FFmpeg keys an ID3v2 TXXX frame by its description.
    {"Mp3With200000DistinctTxxxFramesIsRefusedByTheMoodWorker", kMoodUnreadable,
     [](Scene &s) {
       std::string frames;
       for (int i = 0; i < 200000; ++i)
         frames += h::id3v2Frame("TXXX", std::string(1, '\0') + "K" + std::to_string(i) + std::string(1, '\0') + "x");
       writeBytes(s.file("flood.mp3"), h::id3v2Tag(frames) + h::mpegFrames(64));
       return callInChild([&] { return s.mood(s.file("flood.mp3")); }, 60).result;
     }},
    // The same files with a hundred tags are read: the count refuses floods
    // only.
    {"MatroskaOf100TagsIsImportedAsAVideo", VELQUIN_IMPORTED_PARTLY,  // no picture, so no thumbnail
     [](Scene &s) {
       writeBytes(s.file("tags.mkv"), h::matroskaTagFlood(100, true));
       int32_t result = s.import(siblings().video, {s.file("tags.mkv")});
       EXPECT_EQ(s.query("SELECT count(*) FROM Videos;"), "1");
       return result;
     }},
    {"MatroskaOf100TagsNamedFlacIsDecodedByTheMoodWorker", kMoodSilent,
     [](Scene &s) {
       writeBytes(s.file("tags.flac"), h::matroskaTagFlood(100, true));
       return s.mood(s.file("tags.flac"));
     }},
    // Exiv2 walks XMP and TIFF structures too; these stay harmless.
    {"XmpPropertiesNested200000Deep", VELQUIN_OK,
     [](Scene &s) {
       writeBytes(s.file("deep-xmp.png"), h::nestedXmpPng(200000));
       return s.import(siblings().image, {s.file("deep-xmp.png")});
     }},
    {"SubIfdsChained100000Deep", VELQUIN_OK,
     [](Scene &s) {
       writeBytes(s.file("chained.png"), h::chainedIfdPng(100000, 0x014A));
       return s.import(siblings().image, {s.file("chained.png")});
     }},
    {"ExifIfdsChained100000Deep", VELQUIN_OK,
     [](Scene &s) {
       writeBytes(s.file("chained.png"), h::chainedIfdPng(100000, 0x8769));
       return s.import(siblings().image, {s.file("chained.png")});
     }},
    {"MoovAtomsNested600000DeepForTheMoodAnalyser", kMoodUnreadable,
     [](Scene &s) {
       writeBytes(s.file("deep.m4a"), h::nestedMoovFile(600000));
       return s.mood(s.file("deep.m4a"));
     }},

    // Time: a gigabyte of zeros that TagLib would search for minutes.
    {"SparseGigabyteMp3AnswersWithinTheBudget", VELQUIN_REFUSED_STRUCTURE,  // no frame: refused before the budget
     [](Scene &s) {
       std::string path = s.file("x.mp3");
       writeBytes(path, "");
       EXPECT_EQ(::truncate(path.c_str(), 1LL << 30), 0);
       int32_t result = s.import(siblings().audio, {path});
       EXPECT_EQ(s.query("SELECT count(*) FROM Audios;"), "0");
       return result;
     }},

    // Found by fuzzing: a 64-bit atom size that overflows TagLib's seek
    // target, which a stream moving to the start instead of failing the
    // seek turned into an endless walk (answered only by the deadline).
    {"AtomSizeOverflowingTheSeekTarget", VELQUIN_IMPORTED_PARTLY,
     [](Scene &s) {
       std::string bytes = h::nestedMoovFile(0) + std::string("\0\0\0\x01roov\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 16);
       writeBytes(s.file("overflow.m4a"), bytes + std::string(16, '\0'));
       return s.import(siblings().audio, {s.file("overflow.m4a")});
     }},

    // Found by fuzzing: an attribute count that TagLib's ASF reader follows
    // past the end of the file, making an empty attribute of about a
    // kilobyte for each (60 MB from this 102-byte file, eight times that
    // under a sanitizer).
    {"AsfAttributeCountPastTheFileIsRefusedCheaply", VELQUIN_REFUSED_STRUCTURE,
     [](Scene &s) {
       writeBytes(s.file("amplifier.wma"), h::asfAttributeAmplifier());
       ChildCall call = callInChild([&] { return s.import(siblings().audio, {s.file("amplifier.wma")}); }, 60);
       EXPECT_LT(call.peakGrowthBytes, 16 << 20);
       EXPECT_EQ(s.query("SELECT count(*) FROM Audios;"), "0");
       return call.result;
     }},
    {"AsfFileWithManyAttributesAndALargePictureIsImported", VELQUIN_OK,
     [](Scene &s) {
       constexpr unsigned kPicture = 3u << 20;
       EXPECT_TRUE(makeRichWma(s.file("rich.wma"), 2000, kPicture));
       int32_t result = s.import(siblings().audio, {s.file("rich.wma")});
       EXPECT_EQ(s.query("SELECT title FROM Albums;"), "Rich");
       EXPECT_EQ(fileContent(s.query("SELECT artwork FROM Albums;")).size(), kPicture);
       return result;
     }},

    // A sparse ".mp3" of a gigabyte, all zeros: TagLib looked for a first
    // frame through all of it, for the whole time budget. Refused after the
    // first megabytes; a large MP3 whose frames follow its tag is imported.
    {"SparseMp3WithoutAFrameIsRefusedAtOnce", VELQUIN_REFUSED_STRUCTURE,
     [](Scene &s) {
       std::string sparse = s.file("sparse.mp3");
       writeBytes(sparse, "");
       std::filesystem::resize_file(sparse, std::uintmax_t{1} << 30);
       std::string tagged = s.file("tagged.mp3");
       writeBytes(tagged, h::id3v2Tag(h::id3v2TextFrame("TIT2", "Long")) + h::mpegFrames(16000));
       EXPECT_GT(std::filesystem::file_size(tagged), 4u << 20);
       EXPECT_EQ(s.import(siblings().audio, {tagged}), VELQUIN_OK);
       return s.import(siblings().audio, {sparse});
     }},

    // An ID3v2 tag of a million tiny frames (11 MB), which TagLib would keep
    // at some 500 bytes a frame in one parse that no deadline ends.
    {"Id3v2TagOfAMillionFramesIsRefusedCheaply", VELQUIN_REFUSED_STRUCTURE,
     [](Scene &s) {
       std::string frames = h::id3v2TextFrame("TIT2", "Tiny frames");
       const std::string tiny = h::id3v2Frame("ZZZZ", "x");
       for (int i = 0; i < 1000000; ++i) frames += tiny;
       // At the start of an MP3, and in the ID3 chunk of a WAV file.
       writeBytes(s.file("tiny.mp3"), h::id3v2Tag(frames) + h::mpegFrames(8));
       writeBytes(s.file("tiny.wav"), h::waveWithId3Chunk(h::id3v2Tag(frames)));
       int32_t result = VELQUIN_OK;
       for (const char *name : {"tiny.mp3", "tiny.wav"}) {
         ChildCall call = callInChild([&] { return s.import(siblings().audio, {s.file(name)}); }, 60);
         EXPECT_LT(call.peakGrowthBytes, static_cast<int64_t>(frames.size()) * 3) << name;
         EXPECT_EQ(s.query("SELECT count(*) FROM Audios;"), "0") << name;
         EXPECT_EQ(call.result, VELQUIN_REFUSED_STRUCTURE) << name;
         result = call.result;
       }
       return result;
     }},

    // Size: an embedded picture past the 32 MB artwork bound.
    {"SixtyMegabytePictureGivesNoArtwork", VELQUIN_OK,
     [](Scene &s) {
       writeBytes(s.file("big.mp3"), h::largePictureMp3(60u << 20, "Large"));
       int32_t result = s.import(siblings().audio, {s.file("big.mp3")});
       std::remove(s.file("big.mp3").c_str());
       EXPECT_EQ(s.query("SELECT count(*) FROM Albums;"), "1");
       EXPECT_EQ(s.query("SELECT artwork FROM Albums;"), "<null>");
       EXPECT_TRUE(namesIn(s.thumbnails()).empty());
       return result;
     }},

    // Size: many embedded pictures, each under the bound. Only the one that
    // becomes the artwork is copied out of TagLib's tag, not all of them.
    {"EightPicturesOf24MegabytesCostTheTagOnce", VELQUIN_OK,
     [](Scene &s) {
       constexpr std::size_t kPicture = 24u << 20;
       std::string frames = h::id3v2TextFrame("TALB", "Many") + h::id3v2TextFrame("TIT2", "Many pictures");
       for (int i = 0; i < 8; ++i) {
         std::string picture = "\xFF\xD8\xFF" + std::string(1, static_cast<char>('a' + i));
         picture.resize(kPicture, '\0');
         frames += h::id3v2Frame("APIC", std::string("\0image/jpeg\0\x00\0", 14) + picture);
       }
       writeBytes(s.file("many.mp3"), h::id3v2Tag(frames) + h::mpegFrames(8));
       ChildCall call = callInChild([&] { return s.import(siblings().audio, {s.file("many.mp3")}); }, 60);
       std::remove(s.file("many.mp3").c_str());
       // TagLib holds the whole tag; the pictures copied once more would
       // double it.
       EXPECT_LT(call.peakGrowthBytes, static_cast<int64_t>(frames.size() * 3 / 2));
       std::string artwork = fileContent(s.query("SELECT artwork FROM Albums;"));
       EXPECT_EQ(artwork.size(), kPicture);
       EXPECT_EQ(artwork.substr(0, 4),
                 "\xFF\xD8\xFF"
                 "a");  // the first picture
       return call.result;
     }},
    // Pixels: half a megabyte of PNG that decodes to 81 megapixels, past
    // the bound on pictures decoded whole; one under it still decodes.
    {"BlackPngOf81MegapixelsIsNotDecodedOnImport", VELQUIN_IMPORTED_PARTLY,
     [](Scene &s) {
       writeBytes(s.file("bomb.png"), h::blackPng(9000, 9000));
       ChildCall call = callInChild([&] { return s.import(siblings().image, {s.file("bomb.png")}); }, 60);
       EXPECT_LT(call.peakGrowthBytes, 32 << 20);
       EXPECT_EQ(s.query("SELECT width FROM Images;"), "9000");
       EXPECT_EQ(s.query("SELECT count(*) FROM Thumbnails;"), "0");
       return call.result;
     }},
    {"BlackPngOf81MegapixelsIsNotDecodedForAnalysis", kImageNotDecodable,
     [](Scene &s) {
       writeBytes(s.file("bomb.png"), h::blackPng(9000, 9000));
       ChildCall call = callInChild([&] { return s.analyseImage(s.file("bomb.png")); }, 60);
       EXPECT_LT(call.peakGrowthBytes, 32 << 20);
       return call.result;
     }},
    {"BlackPngOf81MegapixelsIsNotDecodedForChapters", kChapterNoFrames,
     [](Scene &s) {
       writeBytes(s.file("bomb.mp4"), h::blackPng(9000, 9000));
       ChildCall call = callInChild([&] { return s.chapters(s.file("bomb.mp4")); }, 60);
       EXPECT_LT(call.peakGrowthBytes, 32 << 20);
       return call.result;
     }},
    {"JpegDeclaring3600MegapixelsIsNotDecodedForAnalysis", kImageNotDecodable,
     [](Scene &s) {
       EXPECT_TRUE(writeJpegDeclaring(s.file("huge.jpg"), 60000, 60000));
       ChildCall call = callInChild([&] { return s.analyseImage(s.file("huge.jpg")); }, 60);
       EXPECT_LT(call.peakGrowthBytes, 32 << 20);
       return call.result;
     }},
    // Twelve progressive files whose coefficients take 240 MB each, read at
    // once as a batch import's threads read them: they take turns within
    // the decodes' shared budget instead of holding gigabytes together.
    {"TwelveProgressiveJpegsOf80MegapixelsReadAtOnceShareOneBudget", VELQUIN_OK,
     [](Scene &s) {
       constexpr int kFiles = 12;
       for (int i = 0; i < kFiles; ++i)
         EXPECT_TRUE(writeProgressiveJpegDeclaring(s.file("p" + std::to_string(i) + ".jpg"), 10000, 8000));
       ChildCall call = callInChild(
           [&] {
             std::atomic<int> failed{0};
             std::vector<std::thread> readers;
             readers.reserve(kFiles);
             for (int i = 0; i < kFiles; ++i) {
               readers.emplace_back([&, i] {
                 ArgVector args({s.file("p" + std::to_string(i) + ".jpg")});
                 VelquinImportRecord *record = nullptr;
                 int32_t result = ImageImportRead(args.get(), s.thumbnails().c_str(), &record);
                 if (result != VELQUIN_OK) ++failed;
                 if (record != nullptr) (void)ImageImportWrite(record, nullptr);
               });
             }
             for (std::thread &reader : readers) reader.join();
             return failed == 0 ? VELQUIN_OK : VELQUIN_DB_FAILURE;
           },
           120);
       // Two shares of 240 MB at most, where the twelve at once took 1.6 GB
       // and more; a sanitizer adds its shadow and keeps freed memory a while.
       EXPECT_LT(call.peakGrowthBytes, int64_t{1000} << 20);
       return call.result;
     }},
    {"BlackPngOfFourMegapixelsIsAnalysed", kImageAnalysed,
     [](Scene &s) {
       writeBytes(s.file("black.png"), h::blackPng(2000, 2000));
       return s.analyseImage(s.file("black.png"));
     }},

    // Links: the artwork name is predictable once the album exists.
    {"PlantedArtworkLinkIsReplacedNotFollowed", VELQUIN_OK,
     [](Scene &s) {
       EXPECT_TRUE(makeSmallTrack(s.file("one.mp3"), "Planted"));
       EXPECT_EQ(s.import(siblings().audio, {s.file("one.mp3")}), VELQUIN_OK);
       std::string album = s.query("SELECT id FROM Albums;");
       std::string outside = s.file("outside.jpg");
       writeBytes(outside, "the host's own file");
       std::filesystem::create_directories(s.thumbnails());
       std::string planted = s.thumbnails() + "/" + album + "-artwork.jpg";
       EXPECT_EQ(::symlink(outside.c_str(), planted.c_str()), 0);
       writeBytes(s.file("two.mp3"), h::largePictureMp3(4096, "Planted"));
       int32_t result = s.import(siblings().audio, {s.file("two.mp3")});
       EXPECT_EQ(s.query("SELECT artwork FROM Albums;"), planted);
       EXPECT_EQ(fileContent(outside), "the host's own file");
       EXPECT_FALSE(isSymlink(planted));
       EXPECT_EQ(fileContent(planted).size(), 4096u);
       return result;
     }},

    // FIFOs in every role: each answers like an unreadable file, at once.
    {"FifoAsTheTrack", 21,
     [](Scene &s) {
       return withFifos({s.file("x.mp3")}, [&] { return s.import(siblings().audio, {s.file("x.mp3")}); });
     }},
    {"FifoAsTheXmlCompanion", VELQUIN_IMPORTED_PARTLY,
     [](Scene &s) {
       EXPECT_TRUE(makeSmallTrack(s.file("t.mp3"), "Companion"));
       return withFifos({s.file("t.xml")}, [&] {
         return s.import(siblings().audio, {s.file("t.mp3"), s.file("t.xml")});
       });
     }},
    {"FifoAsTheCoverBesideTheTrack", VELQUIN_OK,
     [](Scene &s) {
       EXPECT_TRUE(makeSmallTrack(s.file("t.mp3"), "Cover"));
       int32_t result = withFifos({s.file("cover.jpg")}, [&] { return s.import(siblings().audio, {s.file("t.mp3")}); });
       EXPECT_EQ(s.query("SELECT artwork FROM Albums;"), "<null>");
       return result;
     }},
    {"FifoAsTheVideo", 21,
     [](Scene &s) {
       return withFifos({s.file("v.mp4")}, [&] { return s.import(siblings().video, {s.file("v.mp4")}); });
     }},
    {"FifoAsTheSidecarBesideTheVideo", VELQUIN_IMPORTED_PARTLY,
     [](Scene &s) {
       EXPECT_TRUE(makeSmallVideo(s.file("v.mp4")));
       return withFifos({s.file("v.mp4.mta")}, [&] { return s.import(siblings().video, {s.file("v.mp4")}); });
     }},
    {"FifoNamedAsTheSidecar", VELQUIN_IMPORTED_PARTLY,
     [](Scene &s) {
       EXPECT_TRUE(makeSmallVideo(s.file("v.mp4")));
       return withFifos({s.file("other.mta")}, [&] {
         return s.import(siblings().video, {s.file("v.mp4"), s.file("other.mta")});
       });
     }},
    {"FifoAsTheImage", 21,
     [](Scene &s) {
       return withFifos({s.file("p.jpg")}, [&] { return s.import(siblings().image, {s.file("p.jpg")}); });
     }},
    {"FifoAsTheDocument", 21,
     [](Scene &s) { return withFifos({s.file("d.pdf")}, [&] { return s.importText(s.file("d.pdf")); }); }},
    {"FifoAsTheVideoForChapters", kChapterUnreadable,
     [](Scene &s) { return withFifos({s.file("v.mp4")}, [&] { return s.chapters(s.file("v.mp4")); }); }},
    {"FifoAsTheTrackForTheMood", kMoodUnreadable,
     [](Scene &s) { return withFifos({s.file("t.mp3")}, [&] { return s.mood(s.file("t.mp3")); }); }},
    {"FifoAsTheImageForAnalysis", kImageUnreadable,
     [](Scene &s) { return withFifos({s.file("p.png")}, [&] { return s.analyseImage(s.file("p.png")); }); }},

    // Sidecars: only the chapter analyser's own file is ever replaced.
    {"FifoAsTheSidecarIsLeftAlone", kChapterForeignSidecar,
     [](Scene &s) {
       EXPECT_TRUE(makeSmallVideo(s.file("v.mp4")));
       return withFifos({s.file("v.mp4.mta")}, [&] { return s.chapters(s.file("v.mp4")); });
     }},
    {"AnotherProgramsSidecarIsLeftAlone", kChapterForeignSidecar,
     [](Scene &s) {
       EXPECT_TRUE(makeSmallVideo(s.file("v.mp4")));
       writeBytes(s.file("v.mp4.mta"), "<meta-of-another-program/>\n");
       int32_t result = s.chapters(s.file("v.mp4"));
       EXPECT_EQ(fileContent(s.file("v.mp4.mta")), "<meta-of-another-program/>\n");
       return result;
     }},
    {"AnOlderSidecarOfOursIsReplaced", kChapterSidecarWritten,
     [](Scene &s) {
       EXPECT_TRUE(makeSmallVideo(s.file("v.mp4")));
       writeBytes(s.file("v.mp4.mta"), "VELQUIN-MTA 1\nchapter\t0\t1\tstale\n");
       int32_t result = s.chapters(s.file("v.mp4"));
       EXPECT_EQ(fileContent(s.file("v.mp4.mta")).find("stale"), std::string::npos);
       return result;
     }},
    {"ALinkAtTheSidecarNameIsLeftAlone", kChapterForeignSidecar,
     [](Scene &s) {
       EXPECT_TRUE(makeSmallVideo(s.file("v.mp4")));
       writeBytes(s.file("elsewhere"), "VELQUIN-MTA 1\n");
       EXPECT_EQ(::symlink(s.file("elsewhere").c_str(), s.file("v.mp4.mta").c_str()), 0);
       int32_t result = s.chapters(s.file("v.mp4"));
       EXPECT_TRUE(isSymlink(s.file("v.mp4.mta")));
       EXPECT_EQ(fileContent(s.file("elsewhere")), "VELQUIN-MTA 1\n");
       return result;
     }},
};

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, AnswersAsExpected) {
  Scene scene;
  ASSERT_TRUE(scene.started());
  EXPECT_EQ(GetParam().run(scene), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Regression, HostileFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase> &instance) {
                           return std::string(instance.param.name);
                         });

}  // namespace
}  // namespace velquin::testing
