// The result writer: passes on demand, the flags that hold it back, retries
// on a busy database, and the sharing of the main connection's transaction.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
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
  EXPECT_NE(log.find("@# SQLite Read Error(UUID) : "), std::string::npos);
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

// The callback runs inside the writer's batch, so holding its first call
// keeps a writer pass open for as long as a test needs.
class HeldWriter : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    gate = std::make_unique<Gate>();
    holdFirstEvent = true;
    ASSERT_EQ(VelquinTerminate(), 0);
    ASSERT_EQ(VelquinInit(library.configPath().c_str(), &holdingCallback), 0);
  }
  void TearDown() override {
    gate->open();
    FrameworkTest::TearDown();
  }
  // Imports one file and waits until the writer is inside its pass.
  void holdAPassOpen() {
    ASSERT_EQ(import(0, {library.media("held.mp3", 2000)}), 0);
    ASSERT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelMoodExtractor") == 1; }));
    VelquinAPI(6, nullptr);
    ASSERT_TRUE(gate->waitForArrivals(1));
  }
  static void holdingCallback(int32_t event, const char *path) {
    EventRecorder::callback(event, path);
    if (holdFirstEvent.exchange(false)) gate->pass();
  }
  static inline std::unique_ptr<Gate> gate;
  static inline std::atomic<bool> holdFirstEvent{true};
};

TEST_F(HeldWriter, AnImportDuringAnOpenBatchJoinsItAndOneCommitEndsBoth) {
  holdAPassOpen();
  sqlite3 *main = mainConnection();
  EXPECT_EQ(sqlite3_get_autocommit(main), 0);  // the writer's batch is open

  std::string log = captureStdout([&] { EXPECT_EQ(import(0, {library.media("joined.mp3", 2000)}), 0); });
  EXPECT_EQ(log.find("cannot start a transaction"), std::string::npos) << log;  // no BEGIN of its own
  EXPECT_EQ(sqlite3_get_autocommit(main), 1);  // its COMMIT ended the writer's batch too
  EXPECT_EQ(library.queryValue("SELECT mood FROM Audios a JOIN AudioExtraInfo e ON a.id=e.audio_id "
                               "WHERE e.fileName='held.mp3'"),
            "3");
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo WHERE fileName='joined.mp3'"), 1);
  gate->open();
  ASSERT_TRUE(storedEvents(1, 2));
}

TEST_F(HeldWriter, TheHostTransactionStaysWholeWhenCommandNineMeetsAnOpenBatch) {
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
  EXPECT_EQ(VelquinAPI(10, nullptr), 2);
  EXPECT_TRUE(waitUntil([&] { return sqlite3_get_autocommit(main) == 1; }));  // the writer's own batch may follow
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo WHERE fileName IN ('a.mp3','b.mp3')"), 2);
  ASSERT_TRUE(storedEvents(1, 3));
}

}  // namespace
}  // namespace velquin::testing
