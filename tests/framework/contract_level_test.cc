// The two contract levels: a host that never asks for more sees only the
// events of the original contract through a whole life of the library, and
// one that asks for the extended contract gets its events as documented.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "framework_fixture.h"

namespace velquin::testing {
namespace {

ResultCode askForLevel(int32_t level) {
  CommandArguments slots[1] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(level))};
  return VelquinAPI(VELQUIN_CMD_SET_CONTRACT_LEVEL, slots);
}

bool analysisSettled() {
  return waitUntil([] {
    VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
    int32_t values[3] = {-1, -1, -1};
    CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), values};
    return VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, slots) == 0 && values[0] == 0 && values[1] == 0 && values[2] == 0;
  });
}

std::map<int32_t, std::size_t> eventCounts() {
  std::map<int32_t, std::size_t> counts;
  for (const auto &event : EventRecorder::events()) ++counts[event.code];
  return counts;
}

class ContractLevel : public FrameworkTest {
 protected:
  // One life of a library: imports whose analyses succeed and fail, an
  // update, a sweep that removes a vanished track, the dry run and the
  // sweep that drops offline entries, and the end.
  void liveALife() {
    fakes::scriptMood([](const std::string &path, int32_t *mood) {
      *mood = path.find("odd") != std::string::npos ? 9 : 3;  // 9 is no class
      return 0;
    });
    fakes::scriptImage(
        [](const std::string &path, int32_t *) { return path.find("bad") != std::string::npos ? 3 : 0; });
    std::string kept = library.media("m/kept.mp3", 2000), odd = library.media("m/odd.mp3", 2000),
                gone = library.media("m/gone.mp3", 2000), good = library.media("p/good.jpg", 2000),
                bad = library.media("p/bad.jpg", 2000), clip = library.media("v/clip.mp4", 20000);
    for (const std::string &path : {kept, odd, gone, good, bad, clip}) ASSERT_EQ(import(0, {path}), 0) << path;
    ASSERT_TRUE(analysisSettled());
    AudioUpdate update{};
    update.title = "renamed";
    ASSERT_EQ(VelquinUpdate(VELQUIN_UPDATE_MAIN, kept.c_str(), &update), 0);
    ASSERT_EQ(std::remove(gone.c_str()), 0);
    // The fakes store no album: the sweep answers that it found none.
    ASSERT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), VELQUIN_NO_ROW);
    ASSERT_TRUE(analysisSettled());
  }
};

TEST_F(ContractLevel, TheOriginalContractsHostHearsOnlyItsOwnEvents) {
  liveALife();
  ASSERT_EQ(VelquinTerminate(), 0);
  // Moods of the two good tracks, the good photo, the video's chapters;
  // nothing for the failed analyses, nothing from the sweep.
  EXPECT_EQ(eventCounts(),
            (std::map<int32_t, std::size_t>{
                {VELQUIN_EVENT_MOOD_STORED, 2}, {VELQUIN_EVENT_CHAPTERS_READY, 1}, {VELQUIN_EVENT_IMAGE_STORED, 1}}));
  EXPECT_EQ(library.queryCount("SELECT COUNT(*) FROM AudioExtraInfo WHERE filePath LIKE '%gone.mp3'"), 0)
      << "the sweep still removes what vanished";
}

TEST_F(ContractLevel, TheExtendedContractsHostHearsTheExtensionsToo) {
  ASSERT_EQ(askForLevel(VELQUIN_CONTRACT_EXTENDED), 0);
  liveALife();
  ASSERT_EQ(VelquinTerminate(), 0);
  EXPECT_EQ(eventCounts(), (std::map<int32_t, std::size_t>{{VELQUIN_EVENT_MOOD_STORED, 2},
                                                           {VELQUIN_EVENT_CHAPTERS_READY, 1},
                                                           {VELQUIN_EVENT_IMAGE_STORED, 1},
                                                           {VELQUIN_EVENT_SWEPT, 1},
                                                           {VELQUIN_EVENT_ANALYSIS_FAILED, 2}}));
}

TEST_F(ContractLevel, TheSweepCommandsOfTheirOwnTellAtBothLevels) {
  std::string gone = library.media("m/gone.mp3", 2000);
  library.media("m/kept.mp3", 2000);
  ASSERT_EQ(import(0, {gone}), 0);
  ASSERT_EQ(std::remove(gone.c_str()), 0);
  EventRecorder::clear();
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP_DRY_RUN, nullptr), VELQUIN_NO_ROW);  // no album stored
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 1u);
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP_DROP_OFFLINE, nullptr), VELQUIN_NO_ROW);
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 2u);
}

TEST_F(ContractLevel, TheLevelIsAskedForOnceAndLastsUntilTermination) {
  struct Case {
    int32_t level;
    ResultCode answer;
  };
  const Case cases[] = {{0, VELQUIN_NO_TARGET},
                        {3, VELQUIN_NO_TARGET},
                        {-1, VELQUIN_NO_TARGET},
                        {VELQUIN_CONTRACT_ORIGINAL, VELQUIN_OK},
                        {VELQUIN_CONTRACT_EXTENDED, VELQUIN_OK},
                        {VELQUIN_CONTRACT_EXTENDED, VELQUIN_OK},
                        {VELQUIN_CONTRACT_ORIGINAL, VELQUIN_NO_TARGET}};
  for (const Case &c : cases) EXPECT_EQ(askForLevel(c.level), c.answer) << c.level;
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SET_CONTRACT_LEVEL, nullptr), VELQUIN_MISSING_ARGUMENT);

  // A new start is at the original level again: a failed analysis is not told.
  ASSERT_EQ(VelquinTerminate(), 0);
  EXPECT_EQ(askForLevel(VELQUIN_CONTRACT_EXTENDED), VELQUIN_NOT_INITIALISED);
  ASSERT_EQ(library.init(), 0);
  fakes::scriptImage([](const std::string &, int32_t *) { return 3; });
  EventRecorder::clear();
  ASSERT_EQ(import(0, {library.media("p/bad.jpg", 2000)}), 0);
  ASSERT_TRUE(analysisSettled());
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_ANALYSIS_FAILED), 0u);
}

#if !defined(_WIN32)
TEST_F(ContractLevel, AWaitForTheLockIsToldOnlyUnderTheExtendedContract) {
  for (int32_t level : {VELQUIN_CONTRACT_ORIGINAL, VELQUIN_CONTRACT_EXTENDED}) {
    SCOPED_TRACE(level);
    ASSERT_EQ(VelquinTerminate(), 0);
    ASSERT_EQ(library.init(), 0);
    ASSERT_EQ(askForLevel(level), 0);
    EventRecorder::clear();
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(library.dbPath().c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 30000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Another process's batch that holds the lock past the second after
    // which a wait is told.
    std::thread release([other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1300));
      sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(import(0, {library.media("m/song" + std::to_string(level) + ".mp3", 2000)}), 0);
    release.join();
    sqlite3_close(other);
    EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_WAITING_FOR_LOCK), level == VELQUIN_CONTRACT_EXTENDED ? 1u : 0u);
  }
}
#endif

}  // namespace
}  // namespace velquin::testing
