// Start-up, tear-down and what each leaves behind: threads, open files,
// files on disk, the extractors' start and end calls, the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fake_control.h"
#include "process_probe.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// Starts and ends the framework in various ways and compares the process and the disk before and
// after. Most tests first terminate whatever is running and reset the fakes, then take a thread
// count as the baseline for later checks. The fakes' call record shows the order in which the
// extractors were started and ended, and the captured log shows how often a teardown ran. Database
// counts confirm that stored rows survive a teardown.
constexpr const char kTerminationLine[] = "@# Execute Framework Termination Process @#\n";

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string &text, const std::string &part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool threadsBackTo(std::size_t count) {
  // A joined thread's task entry can outlive the join by a moment.
  return waitUntil([&] { return threadCount() == count; }, std::chrono::seconds(5));
}

TEST(StartUp, NullConfigurationStartsNothing) {
  VelquinTerminate();
  fakes::resetFakes();
  std::size_t threads = threadCount();
  EXPECT_EQ(VelquinInit(nullptr, &EventRecorder::callback), 11);
  // Compared at once, without the grace period of threadsBackTo, since no thread may have been
  // started at all.
  EXPECT_EQ(threadCount(), threads);
  EXPECT_TRUE(fakes::fakeCalls().empty());
  // 2 shows that the refused start left the framework uninitialised.
  EXPECT_EQ(VelquinAPI(6, nullptr), 2);
}

struct FailureCase {
  const char *name;
  const char *configText;  // null: no configuration file is written
  const char *configPath;
  ResultCode expected;
  std::vector<std::string> leftOver;  // the directory's contents afterwards
  // Created before the start, for the cases in which a path names an existing directory. These
  // must be in leftOver as well.
  std::vector<std::string> directories = {};
};

TEST(StartUp, FailuresTearEverythingDown) {
  // 18 marks a configuration that cannot be used, 15 a database that cannot be opened. With
  // DB_PATH=a/b/lib.db both a and b are missing, the start answers 15, and not even a may be left
  // behind.
  const std::vector<FailureCase> cases = {
      // The whole configuration is checked before anything is made on disk:
      // no database (mirel.db or the named one) and no directory for it.
      {"missing configuration file", nullptr, "absent.conf", 18, {}},
      {"configuration path names a directory", nullptr, "confdir", 18, {"confdir"}, {"confdir"}},
      {"no THUMBNAIL_PATH= line", "DB_PATH=sub/lib.db\n", "velquin.conf", 18, {"velquin.conf"}},
      {"THUMBNAIL_PATH= names the root", "DB_PATH=sub/lib.db\nTHUMBNAIL_PATH=/\n", "velquin.conf", 18,
       {"velquin.conf"}},
      {"two missing directory levels", "DB_PATH=a/b/lib.db\nTHUMBNAIL_PATH=t\n", "velquin.conf", 15,
       {"velquin.conf"}},
      {"empty DB_PATH= value", "DB_PATH=\nTHUMBNAIL_PATH=t\n", "velquin.conf", 15, {"velquin.conf"}},
      {"path ending with a slash", "DB_PATH=newdir/\nTHUMBNAIL_PATH=t\n", "velquin.conf", 15, {"velquin.conf"}},
      {"path ending with a backslash", "DB_PATH=newdir\\\nTHUMBNAIL_PATH=t\n", "velquin.conf", 15,
       {"velquin.conf"}},
      {"database path names a directory", "DB_PATH=dbdir\nTHUMBNAIL_PATH=t\n", "velquin.conf", 15,
       {"dbdir", "velquin.conf"}, {"dbdir"}},
  };
  VelquinTerminate();
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    fakes::resetFakes();
    TempDir dir;
    // The relative paths in the cases resolve inside the temporary directory. Declared after dir,
    // this object is destroyed before it.
    WorkingDirectory cwd(dir.path());
    for (const std::string &directory : c.directories) fs::create_directories(directory);
    // Without a text no file is written, so the path is either absent or the directory made above.
    if (c.configText) writeText(dir.file(c.configPath), c.configText);
    std::size_t threads = threadCount();
    ResultCode result = -1;
    std::string log = captureStdout([&] { result = VelquinInit(c.configPath, &EventRecorder::callback); });
    EXPECT_EQ(result, c.expected);
    // The failed start runs the teardown itself, and exactly once.
    EXPECT_EQ(occurrences(log, kTerminationLine), 1u) << log;
    EXPECT_TRUE(threadsBackTo(threads));
    EXPECT_EQ(openFilesUnder(dir.path()), 0u);  // every connection closed
    // The extractors had been started before the failure, so each must have had its end call too.
    EXPECT_EQ(lifecycleCalls(), kStartAndEndCalls);
    EXPECT_EQ(directoryListing(dir.path()), c.leftOver);
    EXPECT_EQ(VelquinGetDBInst(), nullptr);
    EXPECT_EQ(VelquinAPI(6, nullptr), 2);
    // There is nothing left to end: a failed start needs no VelquinTerminate from the host.
    EXPECT_EQ(VelquinTerminate(), 2);
  }
}

TEST(Lifecycle, TerminationJoinsTheThreadsBeforeEndingTheExtractors) {
  VelquinTerminate();
  fakes::resetFakes();
  TestLibrary library;
  std::size_t threads = threadCount();
  // The audio worker is inside the analyser when termination starts, and
  // finishes that file first.
  fakes::scriptMood([](const std::string &, int32_t *mood) {
    // The pause gives termination time to overtake the worker. If it did not join the thread
    // first, the extractors' end calls would be recorded ahead of the marker below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fakes::FakeCall done;
    done.entry = "MoodAnalysisReturned";
    fakes::recordFakeCall(done);
    *mood = 2;
    return 0;
  });
  ASSERT_EQ(library.init(), 0);
  // A running framework adds four threads to the baseline.
  EXPECT_EQ(threadCount(), threads + 4);
  EXPECT_EQ(lifecycleCalls(), kStartCalls);
  ArgVector args{library.media("song.mp3", 4096)};
  ASSERT_EQ(VelquinAPI(0, args.get()), 0);
  // Termination must not start before the worker has entered the analyser, or the test would prove
  // nothing about the join.
  ASSERT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelMoodExtractor") == 1; }));

  EXPECT_EQ(VelquinTerminate(), 0);
  EXPECT_TRUE(threadsBackTo(threads));
  EXPECT_EQ(lifecycleCalls(), kStartAndEndCalls);
  std::vector<std::string> order;
  // Keeps the marker and the end calls only, since start and import calls are in the same record.
  for (const auto &call : fakes::fakeCalls()) {
    if (call.entry == "MoodAnalysisReturned" || call.entry.rfind("Terminate", 0) == 0 ||
        call.entry == "QelAutoChapterTerminate")
      order.push_back(call.entry);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"MoodAnalysisReturned", "TerminateAudioExtractor",
                                             "TerminateVideoExtractor", "QelAutoChapterTerminate"}));
  EXPECT_EQ(openFilesUnder(library.root()), 0u);
  // The first call ended the framework, so the second finds none running and answers 2.
  EXPECT_EQ(VelquinTerminate(), 2);
  EXPECT_EQ(VelquinAPI(0, args.get()), 2);
}

// Two hosts' callbacks, told apart by the counters they keep.
template <int N>
struct CountingCallback {
  // The callback is a plain function without a context argument, so its counter has to be static.
  // Each N gives a separate counter, atomic because the test polls it while the framework may be
  // calling back.
  static inline std::atomic<int> moods{0};
  static void callback(int32_t event, const char *) {
    if (event == 1) ++moods;
  }
};
using FirstCallback = CountingCallback<1>;
using SecondCallback = CountingCallback<2>;

// Imports one audio file and waits for its mood to be stored.
bool importAndWaitForMood(TestLibrary &library, const std::string &name, const std::atomic<int> &moods, int expected) {
  // `expected` is the callback's running total, not an increase. A refused import returns false at
  // once, without waiting.
  ArgVector args{library.media(name, 4096)};
  if (VelquinAPI(0, args.get()) != 0) return false;
  // Asks for a pass of the result writer, which stores the mood and then raises event 1.
  VelquinAPI(6, nullptr);
  return waitUntil([&] { return moods == expected; });
}

TEST(Lifecycle, ReinitialisingKeepsTheCallbackUnlessANewOneIsGiven) {
  VelquinTerminate();
  fakes::resetFakes();
  TestLibrary library;
  // The counters are static and would carry over if the test ran twice in one process.
  FirstCallback::moods = 0;
  SecondCallback::moods = 0;
  ASSERT_EQ(VelquinInit(library.configPath().c_str(), &FirstCallback::callback), 0);
  ASSERT_EQ(VelquinTerminate(), 0);

  // A null callback means no change: the one given to the first start must survive the termination
  // in between.
  ASSERT_EQ(VelquinInit(library.configPath().c_str(), nullptr), 0);
  EXPECT_TRUE(importAndWaitForMood(library, "a.mp3", FirstCallback::moods, 1));
  ASSERT_EQ(VelquinTerminate(), 0);

  ASSERT_EQ(VelquinInit(library.configPath().c_str(), &SecondCallback::callback), 0);
  EXPECT_TRUE(importAndWaitForMood(library, "b.mp3", SecondCallback::moods, 1));
  // Still 1 after the second import, so the new callback replaced the old one and was not added to
  // it.
  EXPECT_EQ(FirstCallback::moods, 1);
  // Both files' moods are in one database, which lasted through the restarts.
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios WHERE mood = 3"), 2);
  EXPECT_EQ(VelquinTerminate(), 0);
}

TEST(Lifecycle, InitialisingTwiceEndsTheFirstFramework) {
  VelquinTerminate();
  fakes::resetFakes();
  TestLibrary first;
  TestLibrary second;
  std::size_t threads = threadCount();
  ASSERT_EQ(first.init(), 0);
  ArgVector args{first.media("a.mp3", 4096)};
  // Gives the first library a stored row, so that the counts below can tell the two databases
  // apart.
  ASSERT_EQ(VelquinAPI(0, args.get()), 0);

  std::string log = captureStdout([&] { EXPECT_EQ(second.init(), 0); });
  EXPECT_EQ(occurrences(log, kTerminationLine), 1u);
  // All three end calls of the first framework come before the second one's start calls, so the
  // two never overlap.
  EXPECT_EQ(lifecycleCalls(),
            (std::vector<std::string>{"InitAudioExtractor", "InitVideoExtractor", "TerminateAudioExtractor",
                                      "TerminateVideoExtractor", "QelAutoChapterTerminate", "InitAudioExtractor",
                                      "InitVideoExtractor"}));
  // Four threads above the baseline, not eight: the first framework's have gone.
  EXPECT_TRUE(threadsBackTo(threads + 4));
  EXPECT_EQ(openFilesUnder(first.root()), 0u);
  // SQLite reports the full path of the open file, so the expected path is resolved in the same
  // way before comparing.
  EXPECT_EQ(std::string(sqlite3_db_filename(VelquinGetDBInst(), "main")), realPathOf(second.dbPath()));
  // The replaced framework's import is still on disk, and none of it reached the second database.
  EXPECT_EQ(first.queryCount("SELECT count(*) FROM AudioExtraInfo"), 1);
  EXPECT_EQ(second.queryCount("SELECT count(*) FROM AudioExtraInfo"), 0);

  // Starts are not counted: one call ends the framework despite two initialisations, and the next
  // already answers 2.
  EXPECT_EQ(VelquinTerminate(), 0);
  EXPECT_EQ(VelquinTerminate(), 2);
  EXPECT_TRUE(threadsBackTo(threads));
}

}  // namespace
}  // namespace velquin::testing
