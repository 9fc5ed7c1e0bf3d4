// Which extractor a path reaches (its kind by extension), the file sizes the
// import relies on, and the extension lists handed to the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

class Classification : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    fakes::scriptImport([](MediaKind, CommandArguments *, sqlite3 *, const char *) { return 0; });
  }

  // The extractor that command 0 called for the path, or "" for none.
  std::string extractorFor(const std::string &path) {
    std::size_t before = fakes::fakeCalls().size();
    ArgVector args{path};
    VelquinAPI(VELQUIN_CMD_IMPORT, args.get());
    auto calls = fakes::fakeCalls();
    for (std::size_t i = before; i < calls.size(); ++i) {
      if (calls[i].entry.ends_with("Import")) return calls[i].entry;
    }
    return "";
  }
};

TEST_F(Classification, TheExtensionDecidesTheKind) {
  struct Case {
    const char *name;
    const char *extractor;
  };
  const Case cases[] = {
      {"m/song.mp3", "AudioImport"},
      {"m/song.MP3", "AudioImport"},
      {"m/song.Mp3", ""},               // mixed case is in no list
      {"c/old.dat", "VideoImport"},     // the video list is searched before the audio list
      {"x/a.mp", "ImageImport"},        // part of "bmp"
      {"x/a.a", "VideoImport"},         // part of "asf"
      {"x/a.ra", "AudioImport"},
      {"x/a.xml", ""},
      {"x/a.mta", ""},
      {"x/a.pdf", "TextImport"},
      {"x/a.jpeg", "ImageImport"},
      {"m/clip.avi", "VideoImport"},
      {"m\\back\\clip.avi", "VideoImport"},  // backslashes separate too
      {"m\\mixed/clip.avi", "VideoImport"},
      {"my.music/track", ""},           // the extension is "music/track"
      {"m/song.mp3.", "AudioImport"},   // trailing dots are dropped
      {"m/song.mp3..", "AudioImport"},
  };
  for (const Case &c : cases) {
    std::string path = library.media(c.name, 20000);
    EXPECT_EQ(extractorFor(path), c.extractor) << c.name;
  }
}

TEST_F(Classification, ABareFileNameIsNoMediaFile) {
  // Without a directory separator the facts are incomplete: not a file path,
  // and not 36 characters long, so not an album id either.
  EXPECT_EQ(deleteKey("song.mp3"), 12);
  EXPECT_EQ(deleteKey(library.file("song.mp3")), 0);
}

TEST_F(Classification, SizesComeFromTheFileSystem) {
  std::string missing = library.file("v/missing.mp4");
  std::string empty = library.media("v/empty.mp4", 0);
  EXPECT_EQ(extractorFor(missing), "");
  EXPECT_EQ(extractorFor(empty), "");

  // A sparse file just above 4 GiB: a size cut to 32 bits would read as 5000
  // bytes, below the video threshold, and skip the file.
  std::string large = library.file("v/large.mp4");
  writeFile(large, 0);
  ASSERT_EQ(::truncate(large.c_str(), 4294967296LL + 5000), 0);
  EXPECT_EQ(extractorFor(large), "VideoImport");
}

TEST_F(Classification, TheStoredTimeIsUtcWhateverTheTimeZone) {
  std::string song = library.media("m/song.mp3", 2000);
  setModificationTime(song, 1700000000);
  storeAudio("A1", song, "2023-11-14 22:13:20");
  const char *saved = std::getenv("TZ");
  std::string previous = saved ? saved : "";
  for (const char *zone : {"UTC0", "JST-9", "EST5EDT"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    ArgVector args{song};
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, args.get()), VELQUIN_UNCHANGED) << zone;
  }
  if (saved) ::setenv("TZ", previous.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 0u);
}

TEST(SupportedMediaTypes, TheFourListsOnlyWhileInitialised) {
  EXPECT_EQ(GetSupportedMediaTypes(), nullptr);
  TestLibrary library;
  fakes::resetFakes();
  ASSERT_EQ(library.init(), 0);
  SupportedMediaTypes *types = GetSupportedMediaTypes();
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->listCount, 4);
  EXPECT_STREQ(types->audioList,
               " aac, AAC, ac3, AC3, ape, APE, au, AU, dat, DAT, flac, FLAC, lpcm, LPCM, mp2, MP2, mp3, MP3, "
               "m4a, M4A, ogg, OGG, ra, RA, raw, RAW, vox, VOX, wav, WAV, wma, WMA, w64, W64,");
  EXPECT_STREQ(types->videoList,
               " asf, ASF, avi, AVI, dat, DAT, divx, DIVX, flv, FLV, f4v, F4V, mkv, MKV, mp4, MP4, mpeg, MPEG, "
               "mpg, MPG, mpgv, MPGV, mpv, MPV, m1v, M1V, m2v, M2V, m2ts, M2TS, m4v, M4V, mov, MOV, rm, RM, "
               "rmvb, RMVB, qt, QT, svi, SVI, tp, TP, trp, TRP, ts, TS, vob, VOB, vro, VRO, wmv, WMV, 3gp, 3GP,");
  EXPECT_STREQ(types->imageList, " jpg, JPG, jpeg, JPEG, bmp, BMP, png, PNG, gif, GIF, mpo, MPO, ");
  EXPECT_STREQ(types->textList,
               " txt, TXT, doc, DOC, docx, DOCX, ppt, PPT, pptx, PPTX, xls, XLS, xlsx, XLSX, pdf, PDF,");
  std::free(types);
  VelquinTerminate();
  EXPECT_EQ(GetSupportedMediaTypes(), nullptr);
}

}  // namespace
}  // namespace velquin::testing
