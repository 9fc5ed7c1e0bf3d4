// The import's question whether a file is stored unchanged, and the deletion
// of a stale entry before the file is written anew.
#include <gtest/gtest.h>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

// Imports files whose stored date and size are set by the test, and looks at the answer, the calls
// the fake extractors received and the rows that remain. A file whose time and size match its
// entry is answered with VELQUIN_UNCHANGED and reaches no extractor. Otherwise the old entry is
// deleted first and the extractor is called. The fixture replaces the extractors with ones that
// write nothing, so an empty table afterwards shows the deletion alone.
constexpr std::time_t kStoredTime = 1700000000;
constexpr const char kStoredText[] = "2023-11-14 22:13:20";  // kStoredTime in UTC

class Freshness : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The extractors write nothing, so the rows seen afterwards are the old ones.
    fakes::scriptImport([](MediaKind, CommandArguments *, sqlite3 *, const char *) { return 0; });
  }

  ResultCode importFile(const std::string &path) {
    ArgVector args{path};
    return VelquinAPI(VELQUIN_CMD_IMPORT, args.get());
  }
};

TEST_F(Freshness, AnUnchangedFileIsNotImportedAgain) {
  struct Case {
    const char *name;
    MediaKind kind;
  };
  const Case cases[] = {
      {"v/it's\nclip \xE2\x82\xAC.mp4", VELQUIN_KIND_VIDEO},
      {"m/song.mp3", VELQUIN_KIND_AUDIO},
      {"p/photo.jpg", VELQUIN_KIND_IMAGE},
      {"d/report.pdf", VELQUIN_KIND_TEXT},
  };
  int id = 0;
  for (const Case &c : cases) {
    std::string path = library.media(c.name, 20000);
    setModificationTime(path, kStoredTime);
    // The ids run from ID1 to ID4, and the stored date is the text form of the time just set on
    // the file, so the two agree to the second.
    storeFile(c.kind, "ID" + std::to_string(++id), path, kStoredText);
    EXPECT_EQ(importFile(path), VELQUIN_UNCHANGED) << c.name;
  }
  // The answer alone could hide an extractor that ran anyway, so the recorded calls are searched
  // for import entries.
  for (const auto &call : fakes::fakeCalls()) EXPECT_FALSE(call.entry.ends_with("Import")) << call.entry;
  EXPECT_EQ(rows("VideoExtraInfo") + rows("AudioExtraInfo") + rows("ImageExtraInfo") + rows("Texts"), 4);
}

TEST_F(Freshness, ATouchedFileLosesItsStaleEntryAndIsImported) {
  std::string clip = library.media("v/clip.mp4", 20000);
  setModificationTime(clip, kStoredTime);
  storeVideo("V1", clip, kStoredText);
  std::string thumb = thumbFile("v1.jpg");
  storeThumbnail("V1", thumb.c_str());
  storeChapter("V1", nullptr);
  // Shows that the entry counts as fresh first, so the later import can only be due to the changed
  // time.
  ASSERT_EQ(importFile(clip), VELQUIN_UNCHANGED);

  setModificationTime(clip, kStoredTime + 1);  // one second later is a change
  EXPECT_EQ(importFile(clip), 0);
  EXPECT_EQ(fakes::fakeCallCount("VideoImport"), 1u);
  EXPECT_EQ(rows("Videos") + rows("VideoExtraInfo") + rows("Thumbnails") + rows("Chapters"), 0);
  EXPECT_FALSE(pathExists(thumb));
}

TEST_F(Freshness, AnEntryWithoutDateIsStale) {
  std::string song = library.media("m/song.mp3", 2000);
  // A null date can match no file time, so the entry is replaced even though the file was never
  // touched.
  storeAudio("A1", song, nullptr);
  EXPECT_EQ(importFile(song), 0);
  EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 1u);
  EXPECT_EQ(rows("Audios") + rows("AudioExtraInfo"), 0);
}

TEST_F(Freshness, AFailedQueryLetsTheImportGoAhead) {
  std::string report = library.media("d/report.pdf", 100);
  // With its table gone the question cannot be answered. The error is printed and the file is
  // treated as one that needs importing.
  sql("DROP TABLE Texts;");
  ResultCode result = -1;
  std::string log = captureStdout([&] { result = importFile(report); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(log.find("@# SQLite Read Error(Check Metadata) : 1, no such table: Texts\n"), std::string::npos)
      << log;
  EXPECT_EQ(fakes::fakeCallCount("TextImport"), 1u);
}

TEST_F(Freshness, TheStaleDeletionBelongsToTheHostsTransaction) {
  std::string photo = library.media("p/photo.jpg", 2000);
  storeImage("I1", photo, "1999-01-01 00:00:00");
  ArgVector args{photo};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, args.get()), 0);
  // The old rows return with the rollback, which would not happen if the stale entry had been
  // deleted and committed separately.
  sql("ROLLBACK;");
  EXPECT_EQ(rows("Images") + rows("ImageExtraInfo"), 2);
  VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
}

TEST_F(Freshness, AnotherSizeAtTheSameTimeIsAChange) {
  struct Case {
    const char *name;
    const char *storedSize;  // null: the row has none
    ResultCode expected;
  };
  // The file is 20000 bytes and its time matches in each case. A differing stored size, lower or
  // higher, forces an import; a missing one is ignored, so entries without a size are not all
  // imported again.
  const Case cases[] = {
      {"v/smaller.mp4", "100", 0},
      {"v/bigger.mp4", "200000", 0},
      {"v/same.mp4", "20000", VELQUIN_UNCHANGED},
      {"v/unsized.mp4", nullptr, VELQUIN_UNCHANGED},
  };
  int id = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = library.media(c.name, 20000);
    setModificationTime(path, kStoredTime);
    std::string videoId = "S" + std::to_string(++id);
    storeVideo(videoId, path, kStoredText);
    sql("UPDATE VideoExtraInfo SET fileSize=" + literal(c.storedSize) + " WHERE video_id=" + literal(videoId) + ";");
    // The fakes keep counting across the cases, so the difference shows what this one import did.
    std::size_t before = fakes::fakeCallCount("VideoImport");
    EXPECT_EQ(importFile(path), c.expected);
    EXPECT_EQ(fakes::fakeCallCount("VideoImport") - before, c.expected == 0 ? 1u : 0u);
    EXPECT_EQ(rows("VideoExtraInfo", "video_id=" + literal(videoId)), c.expected == 0 ? 0 : 1);
  }
}

TEST_F(Freshness, TheSizeIsComparedAsTheExtractorsWriteIt) {
  fakes::resetFakes();  // the default fakes write the rows a real extractor writes
  std::string photo = library.media("p/photo.jpg", 5000);
  setModificationTime(photo, kStoredTime);
  ASSERT_EQ(importFile(photo), 0);
  EXPECT_EQ(importFile(photo), VELQUIN_UNCHANGED);
  writeFile(photo, 6000);
  // Writing 6000 bytes also moved the file's time. Setting it back leaves the size as the only
  // difference.
  setModificationTime(photo, kStoredTime);
  EXPECT_EQ(importFile(photo), 0);
  // The first and third imports reach the extractor, the second does not.
  EXPECT_EQ(fakes::fakeCallCount("ImageImport"), 2u);
  EXPECT_EQ(library.queryValue("SELECT fileSize FROM ImageExtraInfo;"), "6000");
}

}  // namespace
}  // namespace velquin::testing
