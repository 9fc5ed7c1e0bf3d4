// The result writer: passes on demand, the flags that hold it back, retries
// on a busy database, and the sharing of the main connection's transaction.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "framework_fixture.h"

namespace velquin::testing {
namespace {

class Writer : public FrameworkTest {};

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(Writer, CommandSixStartsAPassAtOnce) {
  std::string song = library.media("song.mp3", 2000);
  ASSERT_EQ(import(0, {song}), 0);
  ASSERT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelMoodExtractor") == 1; }));
  auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(storedEvents(1, 1));
  // Far sooner than the ten-second pass interval.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(EventRecorder::events()[0].path, song);
  EXPECT_EQ(library.queryValue("SELECT mood FROM Audios"), "3");
}

TEST_F(Writer, AResultWhoseFileHasNoRowIsDroppedWithoutEvent) {
  fakes::scriptImport([](MediaKind kind, CommandArguments *args, sqlite3 *db, const char *) {
    std::string first = static_cast<const char *>(args[1]);
    return first.ends_with("ghost.mp3") ? 0 : fakes::writeDefaultRows(kind, args, db);
  });
  std::string ghost = library.media("ghost.mp3", 2000);
  std::string real = library.media("real.mp3", 2000);
  ASSERT_EQ(import(0, {ghost}), 0);
  ASSERT_EQ(import(0, {real}), 0);
  ASSERT_TRUE(storedEvents(1, 1));  // FIFO: the ghost's result was taken first
  auto events = EventRecorder::events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].path, real);
}

TEST_F(Writer, ClearSuspendsTheWriterUntilCommandEight) {
  ASSERT_EQ(VelquinAPI(7, nullptr), 0);
  ASSERT_EQ(import(0, {library.media("song.mp3", 2000)}), 0);
  ASSERT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelMoodExtractor") == 1; }));
  VelquinAPI(6, nullptr);  // clears the pause, but not the suspension
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(EventRecorder::count(1), 0u);
  EXPECT_EQ(VelquinAPI(8, nullptr), 2);
  ASSERT_TRUE(storedEvents(1, 1));
}

TEST_F(Writer, ResultsWaitOutAWriteLockWithoutSpinningAndAreStoredOnce) {
  std::vector<std::string> songs;
  for (int i = 0; i < 5; ++i) songs.push_back(library.media("s" + std::to_string(i) + ".mp3", 2000));
  for (const auto &song : songs) ASSERT_EQ(import(0, {song}), 0);
  ASSERT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelMoodExtractor") == 5; }));

  sqlite3 *host = VelquinGetDBInst();
  ASSERT_EQ(sqlite3_exec(host, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  double cpuBefore = processCpuSeconds();
  std::string log = captureStdout([&] {
    for (int i = 0; i < 10; ++i) {
      VelquinAPI(6, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  double cpuUsed = processCpuSeconds() - cpuBefore;
  // The batch fails to take the write lock, at once, and stores nothing.
  EXPECT_NE(log.find("@# SQLite3 Execute Error : database is locked"), std::string::npos) << log;
  EXPECT_EQ(EventRecorder::count(1), 0u);
  // Two seconds of a locked database: a writer that retried without pause
  // would have burnt most of that on one core.
  EXPECT_LT(cpuUsed, 0.5);
  ASSERT_EQ(sqlite3_exec(host, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);

  ASSERT_TRUE(storedEvents(1, 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  VelquinAPI(6, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(EventRecorder::count(1), 5u);  // each result stored, and told, once
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios WHERE mood=3"), 5);
}

// Holds a writer pass open in the middle of its batch: the lookup of the
// second of two results waits at a gate (on the lookup connection, so the
// main connection stays free), after the first result was written.
class HeldWriter : public FrameworkTest {
 protected:
  void SetUp() override {
    gate = std::make_unique<Gate>();
    sqlite3_auto_extension(hookEntryPoint());
    FrameworkTest::SetUp();
  }
  void TearDown() override {
    gate->open();
    FrameworkTest::TearDown();
    sqlite3_cancel_auto_extension(hookEntryPoint());
  }
  // Imports two files and waits until the writer has stored the first
  // one's mood and waits for the second one's lookup.
  void holdAPassOpen() {
    ASSERT_EQ(import(0, {library.media("held1.mp3", 2000)}), 0);
    ASSERT_EQ(import(0, {library.media("held2.mp3", 2000)}), 0);
    ASSERT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelMoodExtractor") == 2; }));
    VelquinAPI(6, nullptr);
    ASSERT_TRUE(gate->waitForArrivals(1));
  }
  std::string moodOf(const std::string &fileName) {
    return library.queryValue("SELECT mood FROM Audios a JOIN AudioExtraInfo e ON a.id=e.audio_id WHERE e.fileName='" +
                              fileName + "'");
  }

  static int onStatement(unsigned, void *, void *statement, void *) {
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    std::string text = sql ? sql : "";
    if (text.starts_with("SELECT audio_id FROM") && text.find("held2.mp3") != std::string::npos &&
        holdLookup.exchange(false))
      gate->pass();
    return 0;
  }
  static int installHook(sqlite3 *connection, char **, const sqlite3_api_routines *) {
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, onStatement, nullptr);
    return SQLITE_OK;
  }
  static void (*hookEntryPoint())(void) { return reinterpret_cast<void (*)(void)>(installHook); }

  static inline std::unique_ptr<Gate> gate;
  static inline std::atomic<bool> holdLookup{true};
};

TEST_F(HeldWriter, AnImportDuringAnOpenBatchJoinsItAndOneCommitEndsBoth) {
  holdLookup = true;
  holdAPassOpen();
  sqlite3 *main = mainConnection();
  EXPECT_EQ(sqlite3_get_autocommit(main), 0);  // the writer's batch is open
  EXPECT_EQ(moodOf("held1.mp3"), "<null>");     // written, not committed

  std::string log = captureStdout([&] { EXPECT_EQ(import(0, {library.media("joined.mp3", 2000)}), 0); });
  EXPECT_EQ(log.find("cannot start a transaction"), std::string::npos) << log;  // no BEGIN of its own
  EXPECT_EQ(sqlite3_get_autocommit(main), 1);  // its COMMIT ended the writer's batch too
  EXPECT_EQ(moodOf("held1.mp3"), "3");
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo WHERE fileName='joined.mp3'"), 1);
  EXPECT_EQ(EventRecorder::count(1), 0u);  // told only once the writer learns of the commit
  gate->open();
  // The held result finds its batch gone and waits for the next one.
  ASSERT_TRUE(storedEvents(1, 3));
  EXPECT_EQ(moodOf("held2.mp3"), "3");
  EXPECT_EQ(moodOf("joined.mp3"), "3");
}

TEST_F(HeldWriter, TheHostTransactionStaysWholeWhenCommandNineMeetsAnOpenBatch) {
  holdLookup = true;
  holdAPassOpen();
  sqlite3 *main = mainConnection();
  ASSERT_EQ(import(9, {library.media("a.mp3", 2000)}), 0);
  gate->open();
  ASSERT_EQ(import(9, {library.media("b.mp3", 2000)}), 0);
  // Whatever the writer does meanwhile, it must not commit the host's work.
  VelquinAPI(6, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(sqlite3_get_autocommit(main), 0);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo WHERE fileName IN ('a.mp3','b.mp3')"), 0);
  EXPECT_EQ(EventRecorder::count(1), 0u);
  EXPECT_EQ(VelquinAPI(10, nullptr), 2);
  EXPECT_TRUE(waitUntil([&] { return sqlite3_get_autocommit(main) == 1; }));  // the writer's own batch may follow
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo WHERE fileName IN ('a.mp3','b.mp3')"), 2);
  ASSERT_TRUE(storedEvents(1, 4));
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios WHERE mood=3"), 4);
}

// A batch that SQLite rolls back (here: the host's ROLLBACK through the
// main connection while the writer's pass is held) takes its results along:
// they are not told, but queued again and stored by a later batch.
TEST_F(HeldWriter, ResultsOfALostBatchAreStoredAgainAndToldOnce) {
  holdLookup = true;
  holdAPassOpen();
  std::string log = captureStdout([] { EXPECT_EQ(VelquinExeQuery("ROLLBACK;"), 0); });
  EXPECT_EQ(moodOf("held1.mp3"), "<null>");
  gate->open();
  ASSERT_TRUE(storedEvents(1, 2));
  VelquinAPI(6, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(EventRecorder::count(1), 2u);
  EXPECT_EQ(moodOf("held1.mp3"), "3");
  EXPECT_EQ(moodOf("held2.mp3"), "3");
}

// The host's transaction takes over the writer's open batch and commits it:
// the writer tells those results only at its next pass. Until then they
// count as waiting, so that a host that stops waiting once nothing is
// pending never misses their events.
TEST_F(HeldWriter, ResultsCommittedByTheHostCountAsWaitingUntilTheyAreTold) {
  holdLookup = true;
  holdAPassOpen();
  ArgVector none{};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, none.get()), VELQUIN_NOT_SUPPORTED);  // begins it
  gate->open();
  int32_t counts[3] = {-1, -1, -1};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), counts};
  // The held pass ends without its COMMIT: the batch is the host's now.
  ASSERT_TRUE(waitUntil([&] {
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, slots), VELQUIN_OK);
    return counts[0] == 0 && counts[1] == 0;
  }));
  EXPECT_EQ(EventRecorder::count(1), 0u);
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr), VELQUIN_NOT_INITIALISED);  // "2": committed
  bool settled = waitUntil([&] {
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, slots), VELQUIN_OK);
    bool nothingPending = counts[0] == 0 && counts[1] == 0 && counts[2] == 0;
    if (nothingPending) {
      EXPECT_EQ(EventRecorder::count(1), 2u) << "nothing pending before the events were sent";
    }
    return nothingPending;
  });
  EXPECT_TRUE(settled);
  EXPECT_EQ(moodOf("held1.mp3"), "3");
  EXPECT_EQ(moodOf("held2.mp3"), "3");
}

// Command 16 queues what lacks its result, but never a file whose result the
// writer holds: neither the one it has in hand during a pass longer than
// command 16 waits for, nor results whose batch was lost after the pass and
// that the writer stores again. Either would be analysed, stored and told
// a second time.
struct PendingCounts {
  int32_t values[3] = {-1, -1, -1};
  bool are(int32_t queued, int32_t inHand, int32_t waiting) {
    CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), values};
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, slots), VELQUIN_OK);
    return values[0] == queued && values[1] == inHand && values[2] == waiting;
  }
};

bool nothingPending() {
  return waitUntil([] {
    VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
    return PendingCounts{}.are(0, 0, 0);
  });
}

TEST_F(HeldWriter, TheResultInTheWritersHandIsNotQueuedForAnalysisAgain) {
  holdLookup = true;
  holdAPassOpen();  // held2's result is in hand, its row still without a mood
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr), VELQUIN_NO_ROW);
  gate->open();
  ASSERT_TRUE(nothingPending());
  EXPECT_EQ(fakes::fakeCallCount("QelMoodExtractor"), 2u);
  EXPECT_EQ(EventRecorder::count(1), 2u);
}

TEST_F(HeldWriter, ResultsOfABatchLostAfterThePassAreNotQueuedForAnalysisAgain) {
  holdLookup = true;
  holdAPassOpen();
  ArgVector none{};
  // The host's transaction takes the open batch over, with both results.
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, none.get()), VELQUIN_NOT_SUPPORTED);
  gate->open();
  ASSERT_TRUE(waitUntil([] { return PendingCounts{}.are(0, 0, 2); }));
  ASSERT_EQ(VelquinExeQuery("ROLLBACK;"), VELQUIN_OK);
  EXPECT_EQ(moodOf("held1.mp3"), "<null>");
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr), VELQUIN_NO_ROW);
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr), VELQUIN_DB_FAILURE);
  ASSERT_TRUE(nothingPending());
  EXPECT_EQ(fakes::fakeCallCount("QelMoodExtractor"), 2u);
  EXPECT_EQ(EventRecorder::count(1), 2u);
  EXPECT_EQ(moodOf("held1.mp3"), "3");
  EXPECT_EQ(moodOf("held2.mp3"), "3");
}

// A foreground operation that takes the open batch over and commits it may
// remove the rows a pending result was written to: the file deleted, or
// imported again as a changed file (new rows, no mood yet). That result is
// in no row any more and must not be told; only a new analysis is.
std::size_t toldMoods(const std::string &path) {
  std::size_t told = 0;
  for (const auto &event : EventRecorder::events()) told += event.code == 1 && event.path == path;
  return told;
}

TEST_F(HeldWriter, AResultWhoseFileIsDeletedWithItsBatchIsNotTold) {
  holdLookup = true;
  holdAPassOpen();  // held1's mood is written in the open batch
  ArgVector key{library.file("held1.mp3")};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_DELETE, key.get()), VELQUIN_OK);
  gate->open();
  ASSERT_TRUE(nothingPending());
  EXPECT_EQ(toldMoods(library.file("held1.mp3")), 0u);
  EXPECT_EQ(toldMoods(library.file("held2.mp3")), 1u);
}

TEST_F(HeldWriter, AResultWhoseFileIsImportedAgainWithItsBatchIsNotTold) {
  holdLookup = true;
  holdAPassOpen();
  EXPECT_EQ(import(0, {library.media("held1.mp3", 3000)}), VELQUIN_OK);  // changed: new rows
  EXPECT_EQ(moodOf("held1.mp3"), "<null>");
  gate->open();
  ASSERT_TRUE(nothingPending());
  EXPECT_EQ(toldMoods(library.file("held1.mp3")), 1u) << "told for its new analysis only";
  EXPECT_EQ(fakes::fakeCallCount("QelMoodExtractor"), 3u);
  EXPECT_EQ(moodOf("held1.mp3"), "3");
}

}  // namespace
}  // namespace velquin::testing
