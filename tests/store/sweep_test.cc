// Command 5: the entries of files that no longer open are deleted, albums
// without tracks are dropped, all in one transaction, and the writer resumes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

class Sweep : public StoreTest {
 protected:
  ResultCode sweep() { return VelquinAPI(VELQUIN_CMD_SWEEP, nullptr); }
};

TEST_F(Sweep, VanishedFilesLoseTheirEntriesPresentOnesKeepThem) {
  struct Case {
    MediaKind kind;
    std::string path;
    bool onDisk;
  };
  std::string directory = library.file("v/folder.mp4");
  ::mkdir(library.file("v").c_str(), 0755);
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  std::string dangling = library.file("m/dangling.mp3");
  ::mkdir(library.file("m").c_str(), 0755);
  ASSERT_EQ(::symlink(library.file("m/nowhere.mp3").c_str(), dangling.c_str()), 0);
  const Case cases[] = {
      {VELQUIN_KIND_AUDIO, library.media("m/here.mp3"), true},
      {VELQUIN_KIND_AUDIO, library.file("m/gone.mp3"), false},
      {VELQUIN_KIND_AUDIO, dangling, false},  // does not open for reading
      {VELQUIN_KIND_VIDEO, library.media("v/it's\nhere \xC3\xA9.mp4"), true},
      {VELQUIN_KIND_VIDEO, library.file("v/it's\ngone \xC3\xA9.mp4"), false},
      {VELQUIN_KIND_VIDEO, directory, false},  // a directory is no readable file
      {VELQUIN_KIND_IMAGE, library.media("p/here.jpg"), true},
      {VELQUIN_KIND_IMAGE, library.file("p/gone.jpg"), false},
  };
  int id = 0;
  for (const Case &c : cases) storeFile(c.kind, "ID" + std::to_string(++id), c.path);
  std::string thumb = thumbFile("gone.jpg");
  storeThumbnail("ID8", thumb.c_str());

  EXPECT_EQ(sweep(), 10);  // no album stored
  for (const Case &c : cases) {
    const char *table = c.kind == VELQUIN_KIND_AUDIO ? "AudioExtraInfo"
                        : c.kind == VELQUIN_KIND_VIDEO ? "VideoExtraInfo" : "ImageExtraInfo";
    EXPECT_EQ(rows(table, "filePath=" + literal(c.path)), c.onDisk ? 1 : 0) << c.path;
  }
  EXPECT_EQ(rows("Audios") + rows("Videos") + rows("Images"), 3);
  EXPECT_FALSE(pathExists(thumb));
}

TEST_F(Sweep, AnUnreadableFileCountsAsVanished) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens files without read permission";
  std::string locked = library.media("m/locked.mp3");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  storeAudio("A1", locked);
  sweep();
  EXPECT_EQ(rows("AudioExtraInfo"), 0);
}

TEST_F(Sweep, OnlyTheExtensionDecidesWhatIsDeleted) {
  storeVideo("V1", library.file("v/gone.xyz"));   // no supported extension: never swept
  storeAudio("A1", library.file("m/gone.mp4"));   // deleted as a video: finds no video rows
  storeText("X1", library.file("d/gone.pdf"));     // text documents are not swept
  sql("INSERT INTO Videos (id) VALUES ('V2');");
  sql("INSERT INTO VideoExtraInfo (video_id, filePath) VALUES ('V2', NULL);");
  EXPECT_EQ(sweep(), 10);
  EXPECT_EQ(rows("VideoExtraInfo"), 2);
  EXPECT_EQ(rows("AudioExtraInfo") + rows("Audios"), 2);
  EXPECT_EQ(rows("Texts"), 1);
}

TEST_F(Sweep, AlbumsWithoutTracksAreDroppedWithTheirArtwork) {
  std::string keptArt = thumbFile("kept.jpg");
  std::string orphanArt = thumbFile("orphan.jpg");
  std::string lastTrackArt = thumbFile("last.jpg");
  storeAlbum("album-kept", keptArt.c_str());
  storeAlbum("album-orphan", orphanArt.c_str());
  storeAlbum("album-last", lastTrackArt.c_str());
  storeAlbum("album-no-art", nullptr);
  storeAudio("A1", library.media("m/here.mp3"));
  linkTrack("album-kept", "A1");
  storeAudio("A2", library.file("m/gone.mp3"));
  linkTrack("album-last", "A2");

  EXPECT_EQ(sweep(), 0);
  EXPECT_EQ(library.queryValue("SELECT group_concat(id) FROM Albums;"), "album-kept");
  EXPECT_EQ(rows("AlbumExtraInfo"), 1);
  EXPECT_TRUE(pathExists(keptArt));
  EXPECT_FALSE(pathExists(orphanArt));
  EXPECT_FALSE(pathExists(lastTrackArt));
}

TEST_F(Sweep, MissingTablesSkipTheirKindOrFailTheAlbumPass) {
  storeAudio("A1", library.file("m/gone.mp3"));
  sql("DROP TABLE VideoExtraInfo;");
  ResultCode result = 0;
  std::string log = captureStdout([&] { result = sweep(); });
  EXPECT_EQ(result, 10);
  EXPECT_NE(log.find("@# SQLite Read Error(FilePath) : no such table: VideoExtraInfo\n"), std::string::npos) << log;
  EXPECT_EQ(rows("AudioExtraInfo"), 0);  // the other kinds still swept

  sql("DROP TABLE Albums;");
  log = captureStdout([&] { result = sweep(); });
  EXPECT_EQ(result, 15);
  EXPECT_NE(log.find("@# SQLite Read Error(FilePath) : no such table: Albums\n"), std::string::npos) << log;
}

TEST_F(Sweep, ItsDeletionsAreOneTransactionCommittedAtTheEnd) {
  std::string gone = library.file("v/gone.mp4");
  storeVideo("V1", gone);
  std::string log = captureStdout([&] { EXPECT_EQ(sweep(), 10); });
  EXPECT_EQ(log, "");  // BEGIN and COMMIT both worked
  EXPECT_EQ(rows("VideoExtraInfo"), 0);
  // The connection is back in autocommit mode: a ROLLBACK finds nothing open.
  EXPECT_EQ(VelquinExeQuery("ROLLBACK;"), 15);
}

TEST_F(Sweep, InsideTheHostsTransactionTheHostDecides) {
  storeVideo("V1", library.file("v/gone.mp4"));
  VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, nullptr);  // opens the host's transaction
  sweep();
  EXPECT_EQ(rows("VideoExtraInfo"), 1);  // not committed behind the host's back
  sql("ROLLBACK;");
  EXPECT_EQ(rows("VideoExtraInfo"), 1);
  VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
}

TEST_F(Sweep, TheWriterResumesAtOnce) {
  std::string first = library.media("m/first.mp3", 2000);
  std::string second = library.media("m/second.mp3", 2000);
  ArgVector one{first};
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, one.get()), 0);
  ASSERT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelMoodExtractor") >= 1; }));
  // The worker queues the first result before it takes the second path, so
  // once the second analysis has begun the first result waits for the writer.
  ArgVector two{second};
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, two.get()), 0);
  ASSERT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelMoodExtractor") >= 2; }));
  ASSERT_EQ(EventRecorder::count(VELQUIN_EVENT_MOOD_STORED), 0u);
  sweep();
  // Well inside the writer's own 10-second pass.
  EXPECT_TRUE(waitUntil([] { return EventRecorder::count(VELQUIN_EVENT_MOOD_STORED) >= 1; },
                        std::chrono::seconds(5)));
  EXPECT_EQ(library.queryValue("SELECT mood FROM Audios JOIN AudioExtraInfo ON id=audio_id WHERE filePath=" +
                               literal(first) + ";"),
            "3");
}

}  // namespace
}  // namespace velquin::testing
