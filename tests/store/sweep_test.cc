// Command 5: the entries of files that no longer open are deleted, albums
// without tracks are dropped, the deletions are committed in chunks (none
// inside the host's transaction), and the writer resumes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#endif

#include "store_fixture.h"

namespace velquin::testing {
namespace {

class Sweep : public StoreTest {
 protected:
  // The sweep's events are told under the extended contract.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(askForExtendedContract(), 0);
  }
  ResultCode sweep() { return VelquinAPI(VELQUIN_CMD_SWEEP, nullptr); }

  // Two vanished videos in a folder that stays, with an offline one between
  // them, and the framework started again with `callback`.
  struct AroundAnOfflineEntry {
    std::string first, offline, last;
  };
  AroundAnOfflineEntry storeAroundAnOfflineEntry() {
    library.media("v/still-here.bin");
    AroundAnOfflineEntry videos{library.file("v/first-gone.mp4"), library.file("unmounted/clip.mp4"),
                                library.file("v/last-gone.mp4")};
    storeVideo("V1", videos.first);
    storeVideo("V2", videos.offline);
    storeVideo("V3", videos.last);
    offlineUnderUnmounted();
    return videos;
  }
  // Paths under "unmounted/" answer as a share that stopped answering.
  static void offlineUnderUnmounted() {
    fakes::scriptProbeFault(
        [](const std::string &path) { return path.find("/unmounted/") != std::string::npos ? ENOTCONN : 0; });
  }
  void restartWith(NotifyCallback callback) {
    ASSERT_EQ(VelquinTerminate(), 0);
    ASSERT_EQ(library.initExtended(callback), 0);
  }
  static std::vector<std::string> sweptPaths() {
    std::vector<std::string> swept;
    for (const auto &event : EventRecorder::events())
      if (event.code == VELQUIN_EVENT_SWEPT) swept.push_back(event.path);
    return swept;
  }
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

// A host's own rows may carry any rowid, 0 and negative ones too.
TEST_F(Sweep, RowsOfEveryRowidAreSwept) {
  std::string gone = library.file("m/gone.mp3"), here = library.media("m/here.mp3");
  sql("INSERT INTO Audios (id, title) VALUES ('A1', 'a'), ('A2', 'a'), ('A3', 'a');");
  sql("INSERT INTO AudioExtraInfo (rowid, audio_id, filePath) VALUES (-7, 'A1', " + literal(gone) + "), (0, 'A2', " +
      literal(gone) + "), (5, 'A3', " + literal(here) + ");");
  EXPECT_EQ(sweep(), 10);
  EXPECT_EQ(rows("AudioExtraInfo", "filePath=" + literal(gone)), 0);
  EXPECT_EQ(rows("AudioExtraInfo", "filePath=" + literal(here)), 1);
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
  library.media("m/still-here.bin");  // the folder stays, so what is gone from it has vanished
  storeVideo("V1", library.file("m/gone.xyz"));   // no supported extension: never swept
  storeAudio("A1", library.file("m/gone.mp4"));   // deleted as a video: finds no video rows
  storeText("X1", library.file("m/gone.pdf"));     // text documents are swept too
  storeText("X2", library.media("m/here.pdf"));
  sql("INSERT INTO Videos (id) VALUES ('V2');");
  sql("INSERT INTO VideoExtraInfo (video_id, filePath) VALUES ('V2', NULL);");
  for (int32_t command : {VELQUIN_CMD_SWEEP_DRY_RUN, VELQUIN_CMD_SWEEP}) {
    EventRecorder::clear();
    EXPECT_EQ(VelquinAPI(command, nullptr), 10);
    // Only what is (or would be) removed is reported: the audio entry stays.
    ASSERT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 1u) << command;
    EXPECT_EQ(EventRecorder::events().back().path, library.file("m/gone.pdf"));
  }
  EXPECT_EQ(rows("VideoExtraInfo"), 2);
  EXPECT_EQ(rows("AudioExtraInfo") + rows("Audios"), 2);
  EXPECT_EQ(library.queryValue("SELECT group_concat(id) FROM Texts;"), "X2");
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
  library.media("m/still-here.bin");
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

TEST_F(Sweep, ItsChunksAreCommittedAndNoTransactionStaysOpen) {
  library.media("v/still-here.bin");
  storeVideo("V1", library.file("v/gone.mp4"));
  std::string log = captureStdout([&] { EXPECT_EQ(sweep(), 10); });
  EXPECT_EQ(log, "");  // every BEGIN and COMMIT worked
  EXPECT_EQ(rows("VideoExtraInfo"), 0);
  // The connection is back in autocommit mode: a ROLLBACK finds nothing open.
  EXPECT_EQ(VelquinExeQuery("ROLLBACK;"), 15);
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 1u);
}

// SQLite may roll a chunk back under a failed statement; here the host's
// own ROLLBACK from its callback does it, at the offline entry between two
// vanished ones. The lost chunk's deletion is undone and never told, and the
// next deletion begins a chunk of its own rather than committing by itself
// in autocommit mode.
void rollBackAtTheOfflineEntry(int32_t event, const char *path) {
  EventRecorder::callback(event, path);
  if (event == VELQUIN_EVENT_OFFLINE) (void)VelquinExeQuery("ROLLBACK;");
}

TEST_F(Sweep, AChunkLostUnderItIsNeitherToldNorContinuedInAutocommit) {
  const AroundAnOfflineEntry videos = storeAroundAnOfflineEntry();
  restartWith(&rollBackAtTheOfflineEntry);
  // A chunk was lost, and with it the first deletion.
  EXPECT_EQ(sweep(), VELQUIN_DB_FAILURE);
  EXPECT_EQ(rows("VideoExtraInfo", "filePath=" + literal(videos.first)), 1);
  EXPECT_EQ(rows("VideoExtraInfo", "filePath=" + literal(videos.offline)), 1);
  EXPECT_EQ(rows("VideoExtraInfo", "filePath=" + literal(videos.last)), 0);
  // Told once committed; the undone one never. Nothing is left open.
  EXPECT_EQ(sweptPaths(), std::vector<std::string>{videos.last});
  EXPECT_EQ(VelquinExeQuery("ROLLBACK;"), VELQUIN_DB_FAILURE);
}

// The host's callback commits what is open (its own "COMMIT;", or an update,
// which joins the open transaction and commits it) at the offline entry:
// the chunk so far is committed, not lost.
void commitAtTheOfflineEntry(int32_t event, const char *path) {
  EventRecorder::callback(event, path);
  if (event == VELQUIN_EVENT_OFFLINE) (void)VelquinExeQuery("COMMIT;");
}

TEST_F(Sweep, AChunkCommittedUnderItIsToldAndItsFilesGo) {
  const AroundAnOfflineEntry videos = storeAroundAnOfflineEntry();
  const std::string firstThumb = thumbFile("first.jpg");
  storeThumbnail("V1", firstThumb.c_str());
  restartWith(&commitAtTheOfflineEntry);
  EXPECT_EQ(sweep(), 10);  // no album stored
  EXPECT_EQ(rows("VideoExtraInfo"), 1);
  EXPECT_EQ(rows("Thumbnails"), 0);
  EXPECT_FALSE(pathExists(firstThumb));
  EXPECT_EQ(sweptPaths(), (std::vector<std::string>{videos.first, videos.last}));
  EXPECT_EQ(VelquinExeQuery("ROLLBACK;"), VELQUIN_DB_FAILURE);  // nothing left open
}

#if !defined(_WIN32)
// The host process runs out of file descriptors in the middle of the sweep
// (here its callback takes the last ones at the offline entry): a file that
// does not open then says nothing about the file.
std::vector<int> heldDescriptors;
void takeEveryDescriptorAtTheOfflineEntry(int32_t event, const char *path) {
  EventRecorder::callback(event, path);
  if (event != VELQUIN_EVENT_OFFLINE) return;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) heldDescriptors.push_back(fd);
}

TEST_F(Sweep, AFileThatCannotOpenForWantOfDescriptorsIsKept) {
  library.media("v/still-here.bin");
  const std::string gone = library.file("v/gone.mp4");
  const std::string here = library.media("v/here.mp4");
  const std::string laterGone = library.file("v/later-gone.mp4");
  storeVideo("V1", gone);
  storeVideo("V2", library.file("unmounted/clip.mp4"));
  storeVideo("V3", here);
  storeVideo("V4", laterGone);
  offlineUnderUnmounted();
  restartWith(&takeEveryDescriptorAtTheOfflineEntry);
  ResultCode answer = 0;
  std::string log = captureStdout([&] { answer = sweep(); });
  for (int fd : heldDescriptors) ::close(fd);
  heldDescriptors.clear();
  // Neither file could be judged: both entries stay, and the sweep says it
  // did not finish.
  EXPECT_EQ(answer, VELQUIN_DB_FAILURE) << log;
  EXPECT_EQ(rows("VideoExtraInfo", "filePath=" + literal(here)), 1);
  EXPECT_EQ(rows("VideoExtraInfo", "filePath=" + literal(laterGone)), 1);
  EXPECT_EQ(rows("VideoExtraInfo", "filePath=" + literal(gone)), 0) << log;
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 1u);
}
#endif

// More vanished entries than one chunk holds, written straight into the
// database file while the framework is stopped.
class LargeSweep : public Sweep {
 protected:
  static constexpr int kEntries = 600;
  void SetUp() override {
    Sweep::SetUp();
    library.media("m/still-here.bin");
    VelquinTerminate();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(library.dbPath().c_str(), &db), SQLITE_OK);
    std::string sql = "BEGIN;";
    for (int i = 0; i < kEntries; ++i) {
      std::string id = "'A" + std::to_string(i) + "'";
      sql += "INSERT INTO Audios (id) VALUES (" + id + ");INSERT INTO AudioExtraInfo (audio_id, filePath) VALUES (" +
             id + ", " + literal(library.file("m/gone" + std::to_string(i) + ".mp3")) + ");";
    }
    sql += "COMMIT;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(library.initExtended(), 0);
  }
};

#if !defined(_WIN32)
// A host that dies in the middle of a sweep: it exits from its callback at
// the 300th removal it is told of, while the sweep has more to do.
int eventsBeforeExit = 0;
void exitAtThe300thRemoval(int32_t event, const char *) {
  if (event == VELQUIN_EVENT_SWEPT && ++eventsBeforeExit == 300) ::_exit(0);
}

TEST_F(LargeSweep, AnInterruptedSweepKeepsWhatItCommitted) {
  VelquinTerminate();  // the child starts its own framework; no thread of ours is forked
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (library.initExtended(&exitAtThe300thRemoval) != 0) ::_exit(2);
    VelquinAPI(VELQUIN_CMD_SWEEP, nullptr);
    ::_exit(3);  // the sweep ended without the 300th event
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(library.queryValue("PRAGMA integrity_check;"), "ok");
  int64_t removed = kEntries - rows("AudioExtraInfo");
  // Every reported removal was committed; the rest of the sweep never ran.
  EXPECT_GE(removed, 300);
  EXPECT_LT(removed, kEntries);
  EXPECT_EQ(rows("Audios"), kEntries - removed);  // no entry half deleted

  ASSERT_EQ(library.initExtended(), 0);
  EXPECT_EQ(sweep(), 10);
  EXPECT_EQ(rows("AudioExtraInfo") + rows("Audios"), 0);
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), static_cast<std::size_t>(kEntries - removed));
}
#endif

TEST_F(LargeSweep, InsideTheHostsTransactionNothingIsCommittedBehindItsBack) {
  VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, nullptr);  // opens the host's transaction
  EXPECT_EQ(sweep(), 10);
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), static_cast<std::size_t>(kEntries));
  // Gone on the host's connection, still there for every other reader.
  ResultTable table = nullptr;
  int32_t count = 0, columns = 0;
  ASSERT_EQ(VelquinExeQueryRet("SELECT count(*) FROM AudioExtraInfo;", &table, &count, &columns), 0);
  EXPECT_STREQ(table[1], "0");
  sqlite3_free_table(table);
  EXPECT_EQ(rows("AudioExtraInfo"), kEntries);
  sql("ROLLBACK;");
  EXPECT_EQ(rows("AudioExtraInfo"), kEntries);
  VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
}

// The host's transaction ended in the middle of its batch: lost (rolled
// back; here by the host's own ROLLBACK, as by SQLite after a failed
// statement), or committed by somebody, after which the batch goes on in a
// new transaction. The sweep's deletions belong to the batch either way.
TEST_F(Sweep, InsideTheHostsBatchItNeverRunsInAutocommitMode) {
  library.media("v/still-here.bin");
  const std::string gone = library.file("v/gone.mp4");
  for (const auto &[ending, lost] : {std::pair{"ROLLBACK;", true}, std::pair{"COMMIT;", false}}) {
    SCOPED_TRACE(ending);
    sql("DELETE FROM Videos; DELETE FROM VideoExtraInfo; DELETE FROM Thumbnails;");
    storeVideo("V1", gone);
    std::string thumb = thumbFile("v1.jpg");
    storeThumbnail("V1", thumb.c_str());
    EventRecorder::clear();
    ArgVector nothing{std::vector<std::string>{}};
    VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, nothing.get());  // opens the batch
    sql(ending);
    ResultCode answer = 0;
    captureStdout([&] { answer = sweep(); });
    // Every other reader sees the entry until the batch is committed.
    EXPECT_EQ(rows("Videos") + rows("VideoExtraInfo") + rows("Thumbnails"), 3);
    if (lost) {
      EXPECT_EQ(answer, VELQUIN_DB_FAILURE);
      EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 0u);
      EXPECT_TRUE(pathExists(thumb));
      EXPECT_EQ(VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr), VELQUIN_DB_FAILURE);
      EXPECT_EQ(rows("Videos") + rows("VideoExtraInfo") + rows("Thumbnails"), 3);
    } else {
      EXPECT_EQ(answer, 10);  // no album stored
      EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 1u);
      EXPECT_EQ(VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr), 2);
      EXPECT_EQ(rows("Videos") + rows("VideoExtraInfo") + rows("Thumbnails"), 0);
    }
  }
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
  // A pass of the writer's own (its start-up pass, late on a loaded
  // machine) may have stored it already: then there is nothing to resume.
  if (EventRecorder::count(VELQUIN_EVENT_MOOD_STORED) != 0u) GTEST_SKIP() << "the writer's own pass came first";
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
