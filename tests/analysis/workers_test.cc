// The analysis workers, driven through imports with scripted analysers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework_fixture.h"

namespace velquin::testing {
namespace {

// Imports files and watches what the analysis threads make of them, through scripted fake
// analysers, the record of their calls, the events sent and the rows stored. Analysis runs beside
// the importing thread, so a test waits for an event or a gate before it checks results. A Gate
// holds an analyser in the middle of a call, which lets a test fill the queue or start termination
// while a worker is known to be busy. The termination tests set up their own library and end the
// framework in their own body.
class Workers : public FrameworkTest {};

struct MoodCase {
  const char *name;
  // When false, the script leaves the slot as the worker preset it and `mood` is not used.
  bool touch;
  int32_t mood;
  bool stored;
  const char *expected;
};

// 0, 6 and -1 lie just outside the accepted range or below it and must leave the column null,
// while 1 and 5 are its two ends. An analyser that writes nothing leaves the preset 5, which is
// stored like any other answer.
TEST_F(Workers, OnlyMoodsOneToFiveAreStoredAndAnUntouchedMoodIsFive) {
  const MoodCase cases[] = {
      {"zero.mp3", true, 0, false, "<null>"},     {"six.mp3", true, 6, false, "<null>"},
      {"minus.mp3", true, -1, false, "<null>"},   {"one.mp3", true, 1, true, "1"},
      {"five.mp3", true, 5, true, "5"},           {"untouched.mp3", false, 0, true, "5"},
  };
  fakes::scriptMood([&](const std::string &path, int32_t *mood) {
    for (const MoodCase &c : cases) {
      if (path.ends_with(c.name) && c.touch) *mood = c.mood;
    }
    return 1;  // the return value is not consulted
  });
  for (const MoodCase &c : cases) ASSERT_EQ(import(0, {library.media(c.name, 2000)}), 0) << c.name;
  // The last file (stored) is analysed last; its event means all were seen.
  ASSERT_TRUE(storedEvents(1, 3));
  for (const MoodCase &c : cases) {
    EXPECT_EQ(library.queryValue("SELECT mood FROM Audios a JOIN AudioExtraInfo e ON a.id=e.audio_id "
                                 "WHERE e.fileName='" + std::string(c.name) + "'"),
              c.expected)
        << c.name;
  }
  for (const auto &call : fakes::fakeCalls()) {
    if (call.entry == "QelMoodExtractor") {
      // Holds for calls that follow a 0, 6 or -1 as well, so the slot must be preset afresh for
      // each file and not carry over the last answer.
      EXPECT_EQ(call.presetMood, 5);
    }
  }
}

TEST_F(Workers, EachAnalyserGetsItsPathFormAndPresetValues) {
  // A space and two é in UTF-8, to show up any loss when the path is converted for the analyser.
  std::string video = library.media("clip \xc3\xa9t\xc3\xa9.mp4", 20000);
  std::string photo = library.media("photo.jpg", 2000);
  std::string song = library.media("song.mp3", 2000);
  ASSERT_EQ(import(0, {video}), 0);
  ASSERT_EQ(import(0, {photo}), 0);
  ASSERT_EQ(import(0, {song}), 0);
  // The three files go to different analysers, which finish independently, so each kind of event
  // needs its own wait: 2 for chapters, 4 for images and 1 for moods.
  ASSERT_TRUE(waitUntil([] { return EventRecorder::count(2) == 1; }));
  ASSERT_TRUE(storedEvents(4, 1));
  ASSERT_TRUE(storedEvents(1, 1));
  for (const auto &call : fakes::fakeCalls()) {
    if (call.entry == "QelAutoChapterExtractor") {
      EXPECT_EQ(call.paths[0], video);  // UTF-16 carried the non-ASCII name intact
    } else if (call.entry == "QelImageExtractor") {
      EXPECT_EQ(call.paths[0], photo);
      for (int32_t value : call.presetValues) EXPECT_EQ(value, 0);
    } else if (call.entry == "QelMoodExtractor") {
      EXPECT_EQ(call.paths[0], song);  // the narrow form is the UTF-8 bytes here
    }
  }
  EXPECT_EQ(EventRecorder::events()[0].path, video);
  EXPECT_EQ(library.queryValue("SELECT color || ',' || composition FROM Images"), "3,2");
}

TEST_F(Workers, FailedAnalysesSendNoEventAndQueueNothing) {
  fakes::scriptChapter([](const std::string &) { return 4; });
  fakes::scriptImage([](const std::string &path, int32_t *values) {
    // Set for bad.jpg too, so it is the nonzero return that keeps its colour out of the table. The
    // mood analyser's return value, by contrast, is ignored.
    values[2] = 9;
    return path.ends_with("bad.jpg") ? 1 : 0;
  });
  ASSERT_EQ(import(0, {library.media("clip.mp4", 20000)}), 0);
  ASSERT_EQ(import(0, {library.media("bad.jpg", 2000)}), 0);
  ASSERT_EQ(import(0, {library.media("good.jpg", 2000)}), 0);
  // good.jpg was imported after bad.jpg, so its event shows that the image queue has got past the
  // failed file.
  ASSERT_TRUE(storedEvents(4, 1));
  EXPECT_EQ(EventRecorder::count(2), 0u);
  EXPECT_EQ(EventRecorder::count(4), 1u);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Images WHERE color IS NOT NULL"), 1);
}

TEST_F(Workers, PathsQueuedWhileBusyAreAnalysedInPushOrder) {
  Gate gate;
  std::atomic<int> seen{0};
  fakes::scriptMood([&](const std::string &, int32_t *mood) {
    // Only the first call stops at the gate. Meanwhile the other three songs pile up in the queue;
    // without that, the worker might take each one as it came and the order would prove nothing.
    if (seen++ == 0) gate.pass();
    *mood = 2;
    return 0;
  });
  std::vector<std::string> songs;
  for (const char *name : {"1.mp3", "2.mp3", "3.mp3", "4.mp3"}) songs.push_back(library.media(name, 2000));
  ASSERT_EQ(import(0, {songs[0]}), 0);
  ASSERT_TRUE(gate.waitForArrivals(1));
  for (int i = 1; i < 4; ++i) ASSERT_EQ(import(0, {songs[i]}), 0);
  gate.open();
  ASSERT_TRUE(storedEvents(1, 4));
  std::vector<std::string> order;
  for (const auto &call : fakes::fakeCalls()) {
    if (call.entry == "QelMoodExtractor") order.push_back(call.paths[0]);
  }
  EXPECT_EQ(order, songs);
}

TEST(WorkerTermination, TheFileInHandIsFinishedAndQueuedPathsAreDiscarded) {
  fakes::resetFakes();
  TestLibrary library;
  ASSERT_EQ(library.init(), 0);
  Gate gate;
  fakes::scriptMood([&](const std::string &, int32_t *mood) {
    gate.pass();
    *mood = 4;
    return 0;
  });
  std::vector<std::string> songs;
  for (const char *name : {"a.mp3", "b.mp3", "c.mp3"}) {
    songs.push_back(library.media(name, 2000));
    ArgVector args{songs.back()};
    ASSERT_EQ(VelquinAPI(0, args.get()), 0);
  }
  // Now a.mp3 is in the analyser's hands and the other two are still queued.
  ASSERT_TRUE(gate.waitForArrivals(1));
  // VelquinTerminate blocks this thread until the worker has ended, so another thread has to open
  // the gate. The 100 ms let termination begin first; were the gate opened earlier, the worker
  // could take b.mp3 and the call count would reach 2.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.open();
  });
  std::string log = captureStdout([] { EXPECT_EQ(VelquinTerminate(), 0); });
  opener.join();
  EXPECT_EQ(fakes::fakeCallCount("QelMoodExtractor"), 1u);
  EXPECT_NE(log.find("@# (Audio) Request has been finalized, breaking loop process\n"), std::string::npos);
  EXPECT_NE(log.find("@#@#@#@#@#@#@# Cleaning Stack Done @#@#@#@#@#@#@#@#\n"), std::string::npos);
  // The first and the last occurrence are the same, so the line is not printed twice.
  EXPECT_EQ(log.find("@# Execute Framework Termination Process @#\n"),
            log.rfind("@# Execute Framework Termination Process @#\n"));
  // The extractors are ended exactly once, after every thread was joined.
  auto calls = fakes::fakeCalls();
  EXPECT_EQ(calls.back().entry, "QelAutoChapterTerminate");
  EXPECT_EQ(fakes::fakeCallCount("TerminateAudioExtractor"), 1u);
}

TEST(WorkerTermination, TheWatchdogSpeaksAfterElevenPassesWithABusyWorker) {
  fakes::resetFakes();
  TestLibrary library;
  ASSERT_EQ(library.init(), 0);
  Gate gate;
  fakes::scriptChapter([&](const std::string &) {
    gate.pass();
    return 0;
  });
  ArgVector first{library.media("a.mp4", 20000)};
  ArgVector second{library.media("b.mp4", 20000)};
  ASSERT_EQ(VelquinAPI(0, first.get()), 0);
  ASSERT_TRUE(gate.waitForArrivals(1));
  // Imported only once a.mp4 is in hand, so this one has to wait in the queue.
  ASSERT_EQ(VelquinAPI(0, second.get()), 0);
  std::atomic<bool> terminating{false};
  // Termination blocks this thread in the join; a helper thread makes the
  // writer pass quickly instead of every ten seconds, then lets the worker go.
  std::thread nudger([&] {
    while (!terminating) std::this_thread::yield();
    // The flag is raised just before the call to VelquinTerminate, so this pause gives termination
    // time to get under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Fourteen wakes 20 ms apart, a few more than the eleven passes needed. The gate opens only
    // afterwards, since a worker that finished sooner would leave the watchdog nothing to report.
    for (int i = 0; i < 14; ++i) {
      VelquinAPI(6, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    gate.open();
  });
  std::string log = captureStdout([&] {
    // Raised inside the capture, so the wakes, and the message they lead to, come while the output
    // is being recorded.
    terminating = true;
    EXPECT_EQ(VelquinTerminate(), 0);
  });
  nudger.join();
  EXPECT_NE(log.find("@#@#@#@# Some Thread is still running, Send Signal to Threads to Check~~~!!!!!!!!!\n"),
            std::string::npos);
  EXPECT_EQ(fakes::fakeCallCount("QelAutoChapterExtractor"), 1u);  // b.mp4 stayed queued
}

}  // namespace
}  // namespace velquin::testing
