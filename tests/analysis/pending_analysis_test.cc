// Analysis that always completes: re-queueing what lacks its result, the
// pending counts a host waits on, and the event for a failed analysis.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>

#include "framework_fixture.h"

namespace velquin::testing {
namespace {

struct Pending {
  int32_t queued = -1, inHand = -1, waiting = -1;
  bool none() const { return queued == 0 && inHand == 0 && waiting == 0; }
};

Pending pending() {
  int32_t values[3] = {-1, -1, -1};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), values};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, slots), 0);
  return {values[0], values[1], values[2]};
}

// Waits as a host would: wakes the writer and polls until nothing is pending.
bool settled() {
  return waitUntil([] {
    VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
    return pending().none();
  });
}

std::size_t callsFor(const std::string &entry, const std::string &path) {
  std::size_t n = 0;
  for (const auto &call : fakes::fakeCalls())
    if (call.entry == entry && !call.paths.empty() && call.paths[0] == path) ++n;
  return n;
}

std::set<std::string> pathsOfEvent(int32_t code) {
  std::set<std::string> paths;
  for (const auto &event : EventRecorder::events())
    if (event.code == code) paths.insert(event.path);
  return paths;
}

class PendingAnalysis : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // One thread a kind, so that the counts move one file at a time (the
    // pools' counts are tested with the pools).
    fakes::scriptAnalysersThreadSafe(false, false);
    ASSERT_EQ(askForExtendedContract(), 0);  // failed analyses are told (event 32) under it
    EventRecorder::clear();
  }
};

TEST_F(PendingAnalysis, FailedFilesAreToldAndQueuedAgainUntilTheyHaveTheirResult) {
  std::atomic<bool> analysersWork{false};
  fakes::scriptMood([&](const std::string &, int32_t *mood) {
    *mood = analysersWork ? 4 : 0;  // 0 is no class: the result is dropped
    return 0;
  });
  fakes::scriptImage([&](const std::string &, int32_t *values) {
    values[2] = 7;
    values[3] = 1;
    return analysersWork ? 0 : 3;
  });
  fakes::scriptChapter([&](const std::string &path) {
    if (!analysersWork) return 5;
    writeText(path + ".mta", "chapter\t0\n");
    return 0;
  });
  std::string song = library.media("song.mp3", 2000), photo = library.media("photo.jpg", 2000),
              clip = library.media("clip.mp4", 20000), wmv = library.media("old.wmv", 20000),
              gone = library.media("gone.mp3", 2000), text = library.media("notes.txt", 10);
  for (const std::string &path : {song, photo, clip, wmv, gone, text}) ASSERT_EQ(import(0, {path}), 0) << path;
  ASSERT_TRUE(settled());
  EXPECT_EQ(pathsOfEvent(VELQUIN_EVENT_ANALYSIS_FAILED), (std::set<std::string>{song, photo, clip, gone}));
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_MOOD_STORED), 0u);

  // The files gone from disk and the WMV video are not given to the analysers.
  ASSERT_EQ(std::remove(gone.c_str()), 0);
  analysersWork = true;
  EventRecorder::clear();
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr), 0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(pathsOfEvent(VELQUIN_EVENT_MOOD_STORED), std::set<std::string>{song});
  EXPECT_EQ(pathsOfEvent(VELQUIN_EVENT_IMAGE_STORED), std::set<std::string>{photo});
  EXPECT_EQ(pathsOfEvent(VELQUIN_EVENT_CHAPTERS_READY), std::set<std::string>{clip});
  EXPECT_TRUE(pathsOfEvent(VELQUIN_EVENT_ANALYSIS_FAILED).empty());
  EXPECT_EQ(callsFor("QelMoodExtractor", gone), 1u) << "only at its import";
  EXPECT_EQ(callsFor("QelAutoChapterExtractor", wmv), 0u);
  // Nothing pending means committed: another connection sees the results.
  EXPECT_EQ(library.queryValue("SELECT mood FROM Audios a JOIN AudioExtraInfo e ON a.id = e.audio_id "
                               "WHERE e.filePath = '" + song + "'"),
            "4");
  EXPECT_EQ(library.queryValue("SELECT color || ',' || composition FROM Images"), "7,1");

  // Complete now: the sidecar counts as the video's result.
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr), 10);
  EXPECT_EQ(pending().queued, 0);
}

TEST_F(PendingAnalysis, AMoodOutsideTheClassesCountsAsMissing) {
  std::string song = library.media("song.mp3", 2000);
  ASSERT_EQ(import(0, {song}), 0);
  ASSERT_TRUE(settled());
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr), 10);
  // A value the writer never stores (set here through the host's SQL).
  ASSERT_EQ(VelquinExeQuery("UPDATE Audios SET mood = 9;"), 0);
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr), 0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(library.queryValue("SELECT mood FROM Audios"), "3");
  EXPECT_EQ(callsFor("QelMoodExtractor", song), 2u);
}

TEST_F(PendingAnalysis, CountsFollowAFileFromQueueToHandToWriter) {
  Gate gate;
  fakes::scriptMood([&](const std::string &, int32_t *mood) {
    gate.pass();
    *mood = 2;
    return 0;
  });
  std::vector<std::string> songs;
  for (const char *name : {"1.mp3", "2.mp3", "3.mp3"}) songs.push_back(library.media(name, 2000));
  // In the host's transaction the writer holds back, so results wait.
  for (const std::string &song : songs) ASSERT_EQ(import(VELQUIN_CMD_IMPORT_IN_TRANSACTION, {song}), 0);
  ASSERT_TRUE(gate.waitForArrivals(1));
  Pending busy = pending();
  EXPECT_EQ(busy.queued, 2);
  EXPECT_EQ(busy.inHand, 1);
  EXPECT_EQ(busy.waiting, 0);

  // Queued and in hand are not queued a second time.
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr), 10);
  EXPECT_EQ(pending().queued, 2);

  gate.open();
  ASSERT_TRUE(waitUntil([] {
    Pending p = pending();
    return p.queued == 0 && p.inHand == 0 && p.waiting == 3;
  }));
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr), 10) << "waiting results are not re-queued";
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios WHERE mood IS NOT NULL"), 0);

  VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
  ASSERT_TRUE(settled());
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios WHERE mood = 2"), 3);
  EXPECT_EQ(fakes::fakeCallCount("QelMoodExtractor"), 3u);
}

TEST_F(PendingAnalysis, ThePendingReportNeedsItsOutSlot) {
  int32_t values[3] = {7, 7, 7};
  CommandArguments noCount[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(0)), values};
  CommandArguments nullSlot[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), nullptr};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, nullptr), 11);
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, noCount), 11);
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, nullSlot), 11);
  EXPECT_EQ(values[0], 7) << "untouched after a refusal";
  EXPECT_TRUE(pending().none());
  // An empty library has nothing to queue.
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr), 10);
}

}  // namespace
}  // namespace velquin::testing
