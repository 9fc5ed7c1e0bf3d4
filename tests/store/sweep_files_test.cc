// The sweep removes the files of the thumbnail directory that no row names,
// but only files with the names the extractors give, only old ones, and
// never one that a row of the host's open transaction names; and the files
// that an extractor's process staged or half wrote there before it died.
#include <gtest/gtest.h>
#include <sqlite3.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <ctime>
#include <string>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

constexpr char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

class SweepFiles : public StoreTest {
 protected:
  // The sweep's events are told under the extended contract.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(askForExtendedContract(), 0);
  }
  // A file in the thumbnail directory, written two minutes ago.
  std::string oldThumb(const std::string &name) {
    std::string path = thumbFile(name);
    setModificationTime(path, std::time(nullptr) - 120);
    return path;
  }
};

TEST_F(SweepFiles, OnlyUnnamedFilesWithGeneratedNamesAreRemoved) {
  const std::string id(kId);
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {id + ".jpg", true},                 // a thumbnail whose row never came
      {id + "-chapter3.jpg", true},        // a chapter's key frame
      {id + "-chapter12.jpg", true},
      {id + "-artwork.png", true},         // an album's artwork
      {id + "-artwork.webp", true},
      {"1" + id.substr(1) + ".jpg", false},  // named by a Thumbnails row (below)
      {"2" + id.substr(1) + "-chapter1.jpg", false},  // named by a Chapters row
      {"3" + id.substr(1) + "-artwork.jpg", false},   // named by an album
      {"notes.txt", false},                // foreign names
      {"cover.jpg", false},
      {"ABCDEF01-D9CB-469F-A165-70867728950E.jpg", false},  // upper case (a name of its own on Windows too)
      {id + ".jpeg", false},
      {id + "-chapter01.jpg", false},
      {id + "-chapter.jpg", false},
      {id + "-artwork.tiff", false},
      {id + "-extra.jpg", false},
      {id.substr(0, 35) + "x.jpg", false},
  };
  for (const Case &c : cases) oldThumb(c.name);
  std::string young = thumbFile("4" + id.substr(1) + ".jpg");  // an import may be about to name it
  std::string nested = library.thumbnailDir() + "/sub/" + id + ".jpg";
  writeFile(nested, 64);
  setModificationTime(nested, std::time(nullptr) - 120);
  storeImage("1" + id.substr(1), library.media("p/here.jpg"));
  storeThumbnail("1" + id.substr(1), (library.thumbnailDir() + "/1" + id.substr(1) + ".jpg").c_str());
  storeVideo("2" + id.substr(1), library.media("v/here.mp4"));
  storeChapter("2" + id.substr(1), (library.thumbnailDir() + "/2" + id.substr(1) + "-chapter1.jpg").c_str());
  // Named through another spelling of the directory: the name decides.
  storeAlbum("3" + id.substr(1), (library.thumbnailDir() + "/./3" + id.substr(1) + "-artwork.jpg").c_str());
  storeAudio("A1", library.media("m/here.mp3"));
  linkTrack("3" + id.substr(1), "A1");

  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), 0);
  for (const Case &c : cases) EXPECT_EQ(pathExists(library.thumbnailDir() + "/" + c.name), !c.removed) << c.name;
  EXPECT_TRUE(pathExists(young));
  EXPECT_TRUE(pathExists(nested));
}

TEST_F(SweepFiles, TheDryRunRemovesNoFile) {
  std::string orphan = oldThumb(std::string(kId) + ".jpg");
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP_DRY_RUN, nullptr), 10);
  EXPECT_TRUE(pathExists(orphan));
}

TEST_F(SweepFiles, AFileNamedInsideTheHostsTransactionStays) {
  std::string named = oldThumb(std::string(kId) + ".jpg");
  VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, nullptr);
  storeThumbnail("V1", named.c_str());  // not committed yet
  VelquinAPI(VELQUIN_CMD_SWEEP, nullptr);
  EXPECT_TRUE(pathExists(named));
  VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
  EXPECT_EQ(rows("Thumbnails"), 1);
}

// Another process in the middle of a batch: its rows are not visible yet,
// its files are. While it holds the write lock, no file is removed, and no
// entry is deleted half (nor reported); the next sweep does both.
TEST_F(SweepFiles, NothingIsRemovedWhileAnotherProcessWrites) {
  std::string orphan = oldThumb(std::string(kId) + ".jpg");
  library.media("m/still-here.bin");
  storeAudio("A1", library.file("m/gone.mp3"));
  sql("INSERT INTO Audio_Genres (genreSystem, genres, audio_id) VALUES ('ID3v2', 'Rock', 'A1');");
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(library.dbPath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
  ResultCode answer = VELQUIN_OK;
  captureStdout([&] { answer = VelquinAPI(VELQUIN_CMD_SWEEP, nullptr); });  // waits out its busy budget twice
  EXPECT_EQ(answer, VELQUIN_DB_FAILURE);                                    // the vanished entry is still stored
  EXPECT_TRUE(pathExists(orphan));
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 0u);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(rows("Audio_Genres") + rows("Audios") + rows("AudioExtraInfo"), 3);

  VelquinAPI(VELQUIN_CMD_SWEEP, nullptr);
  EXPECT_FALSE(pathExists(orphan));
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 1u);
  EXPECT_EQ(rows("Audio_Genres") + rows("Audios") + rows("AudioExtraInfo"), 0);
}

#if !defined(_WIN32)
TEST_F(SweepFiles, StagedAndHalfWrittenFilesGoOnceTheirProcessHasEnded) {
  const std::string id(kId), dead = endedProcessId(), live = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {id + ".jpg." + dead + "-0.part", true},  // staged by an import's read half
      {id + "-chapter2.jpg." + dead + "-17.part", true},
      {id + ".jpg." + dead + "-3-123456.tmp", true},  // in the middle of being written
      {id + "-artwork.png." + dead + "-0-0.tmp", true},
      {id + ".jpg." + dead + "-4.part." + dead + "-5-99.tmp", true},  // a staged file being written
      {id + ".jpg." + live + "-0.part", false},                       // its process may still publish it
      {id + ".jpg." + live + "-1-2.tmp", false},
      {id + ".jpg." + dead + "-4.part." + live + "-5-99.tmp", false},  // the writer is alive
      {"notes.txt." + dead + "-0.part", false},                        // foreign names
      {id + ".jpeg." + dead + "-0.part", false},
      {id + ".jpg." + dead + ".part", false},
      {id + ".jpg." + dead + "-0-1.part", false},
      {id + ".jpg." + dead + "-0.tmp", false},
      {id + ".jpg.0" + dead + "-0.part", false},
      {id + ".jpg.0-0.part", false},
      {id + ".jpg." + dead + "-x.part", false},
      {id + ".jpg." + dead + "-0.part.bak", false},
  };
  for (const Case &c : cases) oldThumb(c.name);
  // The process's id may be another's by now: a day settles it.
  std::string longStaged = thumbFile("1" + id.substr(1) + ".jpg." + live + "-0.part");
  setModificationTime(longStaged, std::time(nullptr) - std::time_t{2} * 24 * 60 * 60);
  // A process of another machine or container may have this id alive.
  std::string young = thumbFile("2" + id.substr(1) + ".jpg." + dead + "-0.part");
  std::string directory = library.thumbnailDir() + "/3" + id.substr(1) + ".jpg." + dead + "-0.part";
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);

  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP_DRY_RUN, nullptr), 10);
  for (const Case &c : cases) EXPECT_TRUE(pathExists(library.thumbnailDir() + "/" + c.name)) << c.name;
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), 10);
  for (const Case &c : cases) EXPECT_EQ(pathExists(library.thumbnailDir() + "/" + c.name), !c.removed) << c.name;
  EXPECT_FALSE(pathExists(longStaged));
  EXPECT_TRUE(pathExists(young));
  EXPECT_TRUE(pathExists(directory));
}
#endif  // !_WIN32

}  // namespace
}  // namespace velquin::testing
