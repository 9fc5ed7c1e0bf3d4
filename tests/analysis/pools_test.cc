// The analysis pools of the extended contract: several threads a kind for
// analysers that allow it, one worker a kind at level 1, the pause during a
// batch import, and the pools' end at a clear, a deletion and termination.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "framework_fixture.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velquin::testing {
namespace {

// How many calls of an analyser run at once, and the most seen.
class Concurrency {
 public:
  void enter() {
    int now = ++running_;
    int seen = most_.load();
    while (now > seen && !most_.compare_exchange_weak(seen, now)) {
    }
  }
  void leave() { --running_; }
  int most() const { return most_.load(); }

 private:
  std::atomic<int> running_{0};
  std::atomic<int> most_{0};
};

struct KindProgress {
  int32_t queued, inHand, waiting, analysed, threads;
};

// Command 34's figures of video, audio and image.
std::vector<KindProgress> analysisProgress() {
  int32_t values[15] = {};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), values};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_ANALYSIS_PROGRESS, slots), 0);
  std::vector<KindProgress> kinds;
  for (std::ptrdiff_t kind = 0; kind < 3; ++kind) {
    const int32_t *row = values + kind * 5;
    kinds.push_back({row[0], row[1], row[2], row[3], row[4]});
  }
  return kinds;
}

bool nothingPending() {
  int32_t counts[3] = {-1, -1, -1};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), counts};
  VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
  return VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, slots) == 0 && counts[0] == 0 && counts[1] == 0 && counts[2] == 0;
}

class Pools : public ::testing::Test {
 protected:
  void SetUp() override { fakes::resetFakes(); }
  void TearDown() override { VelquinTerminate(); }

  // Starts the framework with ANALYSIS_THREADS=<threads>, at `level`.
  void start(int32_t level, int threads) {
    writeText(library.configPath(),
              readText(library.configPath()) + "ANALYSIS_THREADS=" + std::to_string(threads) + "\n");
    ASSERT_EQ(level == 2 ? library.initExtended() : library.init(), 0);
  }

  ResultCode import(const std::string &path) {
    ArgVector args{path};
    return VelquinAPI(VELQUIN_CMD_IMPORT, args.get());
  }

  std::vector<std::string> songs(const std::string &prefix, int count) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) paths.push_back(library.media(prefix + std::to_string(i) + ".mp3", 2000));
    return paths;
  }

  TestLibrary library;
};

// Level 1 keeps one worker a kind; level 2 gives the mood and image
// analysers, whose fakes say they allow it, a pool each, while the chapter
// analyser's fake, without the ThreadSafe function, keeps one thread, and
// so does a mood analyser that answers 0.
TEST_F(Pools, EachKindRunsOnAsManyThreadsAsItsAnalyserAllows) {
  struct Case {
    const char *name;
    int32_t level;
    bool moodAllows;
    int moodThreads;  // the most mood calls at once, and command 34's count
    int imageThreads;
  };
  const Case cases[] = {
      {"level 1", 1, true, 1, 1},
      {"level 2", 2, true, 4, 4},
      {"level 2, mood analyser without concurrency", 2, false, 1, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fakes::resetFakes();
    fakes::scriptAnalysersThreadSafe(c.moodAllows, true);
    TestLibrary here;
    writeText(here.configPath(), readText(here.configPath()) + "ANALYSIS_THREADS=4\n");
    ASSERT_EQ(c.level == 2 ? here.initExtended() : here.init(), 0);
    EventRecorder::clear();
    Concurrency mood, image, chapters;
    Gate moodGate, imageGate, chapterGate;
    // A failed assertion leaves the test with the calls held at the gates:
    // they are let go and the framework ended before the gates go away.
    struct LetGo {
      Gate &a, &b, &c;
      ~LetGo() {
        a.open();
        b.open();
        c.open();
        VelquinTerminate();
      }
    } letGo{moodGate, imageGate, chapterGate};
    fakes::scriptMood([&](const std::string &, int32_t *value) {
      mood.enter();
      moodGate.pass();
      mood.leave();
      *value = 2;
      return 0;
    });
    fakes::scriptImage([&](const std::string &, int32_t *values) {
      image.enter();
      imageGate.pass();
      image.leave();
      values[2] = 1;
      values[3] = 1;
      return 0;
    });
    fakes::scriptChapter([&](const std::string &) {
      chapters.enter();
      chapterGate.pass();
      chapters.leave();
      return 0;
    });
    for (int i = 0; i < 6; ++i) {
      std::string n = std::to_string(i);
      for (const std::string &path : {here.media("s" + n + ".mp3", 2000), here.media("p" + n + ".jpg", 2000),
                                      here.media("v" + n + ".mp4", 20000)}) {
        ArgVector args{path};
        ASSERT_EQ(VelquinAPI(0, args.get()), 0);
      }
    }
    // The gates stay shut until as many calls as the kind may run are in.
    ASSERT_TRUE(moodGate.waitForArrivals(c.moodThreads));
    ASSERT_TRUE(imageGate.waitForArrivals(c.imageThreads));
    ASSERT_TRUE(chapterGate.waitForArrivals(1));
    std::vector<KindProgress> progress = analysisProgress();
    EXPECT_EQ(progress[0].threads, 1);
    EXPECT_EQ(progress[1].threads, c.moodThreads);
    EXPECT_EQ(progress[2].threads, c.imageThreads);
    EXPECT_EQ(progress[1].inHand, c.moodThreads);
    EXPECT_EQ(progress[1].queued, 6 - c.moodThreads);
    moodGate.open();
    imageGate.open();
    chapterGate.open();
    ASSERT_TRUE(waitUntil(nothingPending));
    EXPECT_EQ(mood.most(), c.moodThreads);
    EXPECT_EQ(image.most(), c.imageThreads);
    EXPECT_EQ(chapters.most(), 1);
    EXPECT_EQ(EventRecorder::count(1), 6u);
    EXPECT_EQ(EventRecorder::count(2), 6u);
    EXPECT_EQ(EventRecorder::count(4), 6u);
    progress = analysisProgress();
    for (const KindProgress &kind : progress) {
      EXPECT_EQ(kind.analysed, 6);
      EXPECT_EQ(kind.queued + kind.inHand + kind.waiting, 0);
    }
    EXPECT_EQ(here.queryCount("SELECT count(*) FROM Audios WHERE mood = 2"), 6);
    ASSERT_EQ(VelquinTerminate(), 0);
  }
}

#if !defined(_WIN32)
int threadNice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// The analyses of level 2 run ten nice steps below the host's thread; those
// of level 1 at its priority, as ever.
TEST_F(Pools, AnalysesRunBelowTheHostsPriorityAtLevelTwoOnly) {
  for (int32_t level : {1, 2}) {
    SCOPED_TRACE(level);
    fakes::resetFakes();
    TestLibrary here;
    ASSERT_EQ(level == 2 ? here.initExtended() : here.init(), 0);
    std::atomic<int> seen{-100};
    fakes::scriptMood([&](const std::string &, int32_t *mood) {
      seen = threadNice();
      *mood = 3;
      return 0;
    });
    ArgVector args{here.media("nice.mp3", 2000)};
    ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, args.get()), 0);
    ASSERT_TRUE(waitUntil([&] { return seen != -100; }));
    EXPECT_EQ(seen.load(), level == 2 ? std::min(threadNice() + 10, 19) : threadNice());
    ASSERT_EQ(VelquinTerminate(), 0);
  }
}
#endif

// At level 2 the pool's threads take their files in queue order: with
// every thread held in its first analysis, the files in hand are the first
// ones queued, whatever the threads' timing.
TEST_F(Pools, FilesAreTakenInQueueOrder) {
  start(2, 3);
  Gate gate;
  std::mutex lock;
  std::set<std::string> first;
  fakes::scriptMood([&](const std::string &path, int32_t *mood) {
    {
      std::lock_guard guard(lock);
      if (first.size() < 3) first.insert(path);
    }
    gate.pass();
    *mood = 3;
    return 0;
  });
  std::vector<std::string> paths = songs("ordered", 12);
  for (const std::string &path : paths) {
    ArgVector args{path};
    ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, args.get()), 0);
  }
  VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
  ASSERT_TRUE(gate.waitForArrivals(3));
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(first, (std::set<std::string>{paths[0], paths[1], paths[2]}));
  }
  EXPECT_EQ(analysisProgress()[1].queued, 9);
  gate.open();
  ASSERT_TRUE(waitUntil(nothingPending));
  EXPECT_EQ(EventRecorder::count(1), paths.size());
}

// Every queued file ends with one of events 1, 2, 4 or 32, whatever its
// analysis gave, and exactly one, with the pools busy on many files.
TEST_F(Pools, EveryQueuedFileEndsWithOneEvent) {
  start(2, 8);
  fakes::scriptMood([](const std::string &path, int32_t *mood) {
    *mood = path.find("bad") != std::string::npos ? 0 : 4;
    return 0;
  });
  fakes::scriptImage([](const std::string &path, int32_t *values) {
    values[2] = 5;
    values[3] = 1;
    return path.find("bad") != std::string::npos ? 3 : 0;
  });
  fakes::scriptChapter([](const std::string &path) { return path.find("bad") != std::string::npos ? 2 : 0; });
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    std::string n = (i % 3 == 0 ? "bad" : "good") + std::to_string(i);
    paths.push_back(library.media(n + ".mp3", 2000));
    paths.push_back(library.media(n + ".jpg", 2000));
    if (i % 4 == 0) paths.push_back(library.media(n + ".mp4", 20000));
  }
  for (const std::string &path : paths) ASSERT_EQ(import(path), 0) << path;
  ASSERT_TRUE(waitUntil(nothingPending));
  std::map<std::string, std::vector<int32_t>> eventsOf;
  for (const EventRecorder::Event &event : EventRecorder::events()) eventsOf[event.path].push_back(event.code);
  for (const std::string &path : paths) {
    const std::vector<int32_t> &codes = eventsOf[path];
    ASSERT_EQ(codes.size(), 1u) << path;
    bool bad = path.find("bad") != std::string::npos;
    int32_t expected = bad ? 32 : path.ends_with(".mp3") ? 1 : path.ends_with(".jpg") ? 4 : 2;
    EXPECT_EQ(codes[0], expected) << path;
  }
}

// A file queued again while its first analysis runs is analysed again only
// after that one's result is queued: the later result, of the newer
// content, is the one that stays stored.
TEST_F(Pools, ASecondAnalysisOfOnePathWaitsForTheFirst) {
  start(2, 4);
  Gate first;
  std::atomic<int> calls{0};
  Concurrency samePath;
  fakes::scriptMood([&](const std::string &, int32_t *mood) {
    samePath.enter();
    int call = calls++;
    if (call == 0) first.pass();
    samePath.leave();
    *mood = call == 0 ? 1 : 4;
    return 0;
  });
  std::string song = library.media("changing.mp3", 2000);
  ASSERT_EQ(import(song), 0);
  ASSERT_TRUE(first.waitForArrivals(1));
  // Changed on disk: the import stores it anew and queues it again.
  writeFile(song, 3000);
  ASSERT_EQ(import(song), 0);
  ASSERT_TRUE(waitUntil([] { return analysisProgress()[1].inHand == 2; }));
  EXPECT_EQ(calls.load(), 1);  // the second waits, in hand
  first.open();
  ASSERT_TRUE(waitUntil(nothingPending));
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(samePath.most(), 1);
  EXPECT_EQ(library.queryValue("SELECT mood FROM Audios"), "4");
}

// While a batch import runs, the pools start no file; afterwards they
// analyse every file the batch queued.
TEST_F(Pools, ABatchImportHoldsThePoolsBack) {
  start(2, 4);
  std::vector<std::string> paths = songs("batch", 8);
  bool analysedDuringBatch = true;
  fakes::scriptImport([&](MediaKind kind, CommandArguments *arguments, sqlite3 *db, const char *) {
    ResultCode written = fakes::writeDefaultRows(kind, arguments, db);
    std::string path = static_cast<const char *>(arguments[1]);
    // The files written before this one are queued; none may start.
    if (path == paths.back())
      analysedDuringBatch =
          waitUntil([] { return fakes::fakeCallCount("QelMoodExtractor") > 0; }, std::chrono::milliseconds(300));
    return written;
  });
  std::deque<ArgVector> vectors;
  std::vector<CommandArguments *> files;
  files.reserve(paths.size());
  for (const std::string &path : paths) files.push_back(vectors.emplace_back(ArgVector{path}).get());
  std::vector<ResultCode> results(paths.size(), -1);
  // One thread: every file is read and written on this thread, in order.
  VelquinImportBatch request{static_cast<int32_t>(paths.size()), files.data(), results.data(), 1};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &request};
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots), 0);
  EXPECT_FALSE(analysedDuringBatch);
  ASSERT_TRUE(waitUntil(nothingPending));
  EXPECT_EQ(EventRecorder::count(1), paths.size());

  // A cancelled batch lets the pools go too: the files it wrote are
  // analysed, the others are neither stored nor analysed.
  std::vector<std::string> more = songs("cancelled", 6);
  fakes::scriptImport([&](MediaKind kind, CommandArguments *arguments, sqlite3 *db, const char *) {
    if (std::string(static_cast<const char *>(arguments[1])) == more[2]) VelquinAPI(VELQUIN_CMD_CANCEL_BATCH, nullptr);
    return fakes::writeDefaultRows(kind, arguments, db);
  });
  vectors.clear();
  files.clear();
  for (const std::string &path : more) files.push_back(vectors.emplace_back(ArgVector{path}).get());
  results.assign(more.size(), -1);
  request = {static_cast<int32_t>(more.size()), files.data(), results.data(), 1};
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots), VELQUIN_CANCELLED);
  ASSERT_TRUE(waitUntil(nothingPending));
  EXPECT_EQ(EventRecorder::count(1), paths.size() + 3);
  EXPECT_EQ(results[3], VELQUIN_CANCELLED);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios WHERE mood IS NOT NULL"),
            static_cast<int64_t>(paths.size() + 3));
}

// Files deleted or cleared while the pools analyse them get no stored
// result; nothing arrives after VelquinTerminate has returned.
TEST_F(Pools, NoResultOutlivesItsFileAndNoEventOutlivesTermination) {
  start(2, 4);
  Gate gate;
  fakes::scriptMood([&](const std::string &, int32_t *mood) {
    gate.pass();
    *mood = 5;
    return 0;
  });
  std::vector<std::string> deleted = songs("deleted", 4);
  for (const std::string &path : deleted) ASSERT_EQ(import(path), 0);
  ASSERT_TRUE(gate.waitForArrivals(4));
  for (const std::string &path : deleted) {
    ArgVector args{path};
    ASSERT_EQ(VelquinAPI(VELQUIN_CMD_DELETE, args.get()), 0);
  }
  std::vector<std::string> cleared = songs("cleared", 6);
  for (const std::string &path : cleared) ASSERT_EQ(import(path), 0);
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_CLEAR, nullptr), 0);
  gate.open();
  ASSERT_TRUE(waitUntil([] { return analysisProgress()[1].inHand == 0; }));
  VelquinAPI(VELQUIN_CMD_CLEAR_DONE, nullptr);
  ASSERT_TRUE(waitUntil(nothingPending));
  EXPECT_EQ(EventRecorder::count(1), 0u);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios"), 0);

  // Termination with every thread busy and more queued.
  Gate last;
  static std::atomic<bool> terminated{false};
  static std::atomic<int> lateEvents{0};
  terminated = false;
  lateEvents = 0;
  fakes::scriptMood([&](const std::string &, int32_t *mood) {
    last.pass();
    *mood = 5;
    return 0;
  });
  VelquinTerminate();
  ASSERT_EQ(library.init([](int32_t, const char *) {
    if (terminated) ++lateEvents;
  }),
            0);
  ASSERT_EQ(askForExtendedContract(), 0);
  for (const std::string &path : songs("last", 10)) ASSERT_EQ(import(path), 0);
  ASSERT_TRUE(last.waitForArrivals(4));
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    last.open();
  });
  EXPECT_EQ(VelquinTerminate(), 0);
  terminated = true;
  opener.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(lateEvents.load(), 0);
}

}  // namespace
}  // namespace velquin::testing
