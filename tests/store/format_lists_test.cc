// The extension lists at the two contract levels: a level-1 host gets the
// original lists and answers exactly; a level-2 host gets the longer lists,
// matched as whole entries, and the extractors are told so that they pick
// the same path from the vector.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

class FormatLists : public StoreTest {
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

  struct Lists {
    std::string audio, video, image, text;
  };
  static Lists handedOut() {
    SupportedMediaTypes *types = GetSupportedMediaTypes();
    EXPECT_NE(types, nullptr);
    if (types == nullptr) return {};
    EXPECT_EQ(types->listCount, 4);
    Lists lists{types->audioList, types->videoList, types->imageList, types->textList};
    std::free(types);
    return lists;
  }
};

constexpr const char *kOriginalAudio =
    " aac, AAC, ac3, AC3, ape, APE, au, AU, dat, DAT, flac, FLAC, lpcm, LPCM, mp2, MP2, mp3, MP3, m4a, M4A, ogg, "
    "OGG, ra, RA, raw, RAW, vox, VOX, wav, WAV, wma, WMA, w64, W64,";
constexpr const char *kOriginalVideo =
    " asf, ASF, avi, AVI, dat, DAT, divx, DIVX, flv, FLV, f4v, F4V, mkv, MKV, mp4, MP4, mpeg, MPEG, mpg, MPG, mpgv, "
    "MPGV, mpv, MPV, m1v, M1V, m2v, M2V, m2ts, M2TS, m4v, M4V, mov, MOV, rm, RM, rmvb, RMVB, qt, QT, svi, SVI, tp, "
    "TP, trp, TRP, ts, TS, vob, VOB, vro, VRO, wmv, WMV, 3gp, 3GP,";
constexpr const char *kOriginalImage = " jpg, JPG, jpeg, JPEG, bmp, BMP, png, PNG, gif, GIF, mpo, MPO, ";
constexpr const char *kOriginalText =
    " txt, TXT, doc, DOC, docx, DOCX, ppt, PPT, pptx, PPTX, xls, XLS, xlsx, XLSX, pdf, PDF,";

TEST_F(FormatLists, ALevelOneHostGetsTheOriginalListsAndAnswers) {
  Lists lists = handedOut();
  EXPECT_EQ(lists.audio, kOriginalAudio);
  EXPECT_EQ(lists.video, kOriginalVideo);
  EXPECT_EQ(lists.image, kOriginalImage);
  EXPECT_EQ(lists.text, kOriginalText);
  EXPECT_EQ(fakes::fakeFormatLists(), 1);
  for (const char *name : {"m/song.opus", "p/photo.heic", "p/shot.cr2", "v/clip.webm", "d/page.html"}) {
    std::string path = library.media(name, 20000);
    ArgVector args{path};
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, args.get()), VELQUIN_NOT_SUPPORTED) << name;
    EXPECT_EQ(extractorFor(path), "") << name;
  }
  // The original's substring search, quirks included.
  EXPECT_EQ(extractorFor(library.media("x/a.mp", 20000)), "ImageImport");
}

TEST_F(FormatLists, ALevelTwoHostGetsTheLongerListsMatchedAsWholeEntries) {
  ASSERT_EQ(askForExtendedContract(), 0);
  Lists lists = handedOut();
  // Each longer list begins with the original one, in the same form.
  EXPECT_EQ(lists.audio.rfind(std::string(kOriginalAudio, std::strlen(kOriginalAudio) - 1), 0), 0u);
  EXPECT_EQ(lists.image.rfind(kOriginalImage, 0), 0u);
  EXPECT_EQ(lists.image.back(), ' ');
  EXPECT_EQ(lists.text.back(), ',');
  EXPECT_EQ(fakes::fakeFormatLists(), 2);

  struct Case {
    const char *name;
    const char *extractor;
  };
  const Case cases[] = {
      {"m/song.opus", "AudioImport"},
      {"m/song.OPUS", "AudioImport"},
      {"m/song.aiff", "AudioImport"},
      {"m/song.dsf", "AudioImport"},
      {"m/book.m4b", "AudioImport"},
      {"m/old.ra", "AudioImport"},  // not "raf"
      {"c/old.dat", "VideoImport"},
      {"v/clip.webm", "VideoImport"},
      {"v/cam.mts", "VideoImport"},
      {"p/photo.heic", "ImageImport"},
      {"p/photo.avif", "ImageImport"},
      {"p/scan.tif", "ImageImport"},
      {"p/shot.cr2", "ImageImport"},
      {"p/shot.raf", "ImageImport"},
      {"p/art.psd", "ImageImport"},
      {"d/page.html", "TextImport"},
      {"d/book.epub", "TextImport"},
      {"d/mail.eml", "TextImport"},
      {"x/a.mp", ""},  // a piece of "bmp" is no entry
      {"x/a.a", ""},
      {"p/photo.Heic", ""},  // mixed case, as in the original lists
      {"m/song.xml", ""},    // companions stay out of every list
      {"v/clip.mta", ""},
  };
  for (const Case &c : cases) {
    std::string path = library.media(c.name, 20000);
    EXPECT_EQ(extractorFor(path), c.extractor) << c.name;
  }
}

TEST_F(FormatLists, TheExtractorIsToldAndPicksTheChosenNewFormatPath) {
  ASSERT_EQ(askForExtendedContract(), 0);
  // An original-format file after the new one: the framework chooses the
  // .opus file, and the audio fake, told the level, picks it too.
  std::string opus = library.media("m/song.opus", 5000);
  std::string mp3 = library.media("m/other.mp3", 5000);
  std::string picked;
  fakes::scriptImport([](MediaKind kind, CommandArguments *arguments, sqlite3 *db, const char *) {
    return fakes::writeDefaultRows(kind, arguments, db);
  });
  fakes::scriptRead([&](MediaKind, const std::string &path) {
    picked = path;
    return 0;
  });
  ArgVector batchFile{opus, mp3};
  CommandArguments *files[] = {batchFile.get()};
  ResultCode results[1] = {VELQUIN_CANCELLED};
  VelquinImportBatch request{1, files, results, 2};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), &request};
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots), 0);
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(picked, opus);
  EXPECT_EQ(library.queryValue("SELECT filePath FROM AudioExtraInfo;"), opus);

  // Tear-down tells the extractors the original lists again.
  VelquinTerminate();
  EXPECT_EQ(fakes::fakeFormatLists(), 1);
  ASSERT_EQ(library.init(), 0);
}

}  // namespace
}  // namespace velquin::testing
