// The crash quarantine end to end: a child process dies inside a fake
// sibling on a chosen file; the next start in this process finds the file in
// the crash journal, answers 22 without calling the sibling, lists the file
// (read selector 80) and lets it go when it changes or the host lifts it
// (command 12).
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>

#include "fake_control.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

constexpr std::time_t kTime = 1700000000;
constexpr const char kTimeText[] = "2023-11-14 22:13:20";  // kTime in UTC

// Import fakes that kill the process on `victim` and write the default rows
// for everything else; a kill cannot be caught, as a stack overflow cannot.
fakes::ImportBehaviour crashingOn(const std::string &victim) {
  return [victim](MediaKind kind, CommandArguments *arguments, sqlite3 *db, const char *) {
    for (int32_t i = 1; i <= static_cast<int32_t>(reinterpret_cast<intptr_t>(arguments[0])); ++i) {
      if (victim == static_cast<const char *>(arguments[i])) ::raise(SIGKILL);
    }
    return fakes::writeDefaultRows(kind, arguments, db);
  };
}

class Quarantine : public ::testing::Test {
 protected:
  void TearDown() override { VelquinTerminate(); }

  // Runs `body` in a child process with the framework started on the
  // library; answers the signal that ended the child (0 when it exited).
  // The framework must not be running here: a child of a process with
  // threads may only call what is async-signal-safe.
  int crashInChild(const std::function<void()> &body) {
    VelquinTerminate();
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
      fakes::resetFakes();
      if (library.init() != 0) ::_exit(90);
      body();
      // A worker's crash comes on its own thread: wait for it, bounded.
      waitUntil([] { return false; }, std::chrono::seconds(20));
      ::_exit(91);
    }
    int status = 0;
    bool ended = waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30));
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

  // Starts the framework here, with fresh fakes that write default rows.
  void start(bool extendedContract = false) {
    fakes::resetFakes();
    ASSERT_EQ(extendedContract ? library.initExtended() : library.init(), 0);
  }

  ResultCode importPath(const std::string &path) {
    ArgVector args{path};
    return VelquinAPI(VELQUIN_CMD_IMPORT, args.get());
  }

  ResultCode lift(std::vector<std::string> paths) {
    ArgVector args(std::move(paths));
    return VelquinAPI(VELQUIN_CMD_LIFT_QUARANTINE, args.get());
  }

  // The quarantine list for `path` ("" for all): rows of (filePath,
  // fileSize, modificationDate), or the read's result code when it fails.
  std::vector<std::vector<std::string>> listed(const std::string &path, ResultCode *result = nullptr) {
    ResultTable table = nullptr;
    int32_t rows = -1, columns = -1;
    ResultCode rc = VelquinRead(VELQUIN_READ_QUARANTINE, path.c_str(), &table, &rows, &columns);
    if (result) *result = rc;
    std::vector<std::vector<std::string>> out;
    if (rc != 0) {
      EXPECT_EQ(table, nullptr);
      return out;
    }
    EXPECT_EQ(columns, 3);
    EXPECT_STREQ(table[0], "filePath");
    EXPECT_STREQ(table[1], "fileSize");
    EXPECT_STREQ(table[2], "modificationDate");
    for (int32_t row = 1; row <= rows; ++row) {
      out.push_back({table[row * 3], table[row * 3 + 1], table[row * 3 + 2]});
    }
    sqlite3_free_table(table);
    return out;
  }

  void crashImporting(const std::string &path) {
    EXPECT_EQ(crashInChild([&] {
                fakes::scriptImport(crashingOn(path));
                importPath(path);
              }),
              SIGKILL)
        << path;
  }

  TestLibrary library;
};

TEST_F(Quarantine, AFileThatCrashedTheExtractorIsNotParsedAgainUntilItChanges) {
  struct Case {
    const char *name;
    std::function<void(const std::string &)> change;
  };
  const Case cases[] = {
      {"touched.mp3", [](const std::string &path) { setModificationTime(path, kTime + 60); }},
      {"grown.mp3",
       [](const std::string &path) {
         writeFile(path, 5000);  // another size, the same time
         setModificationTime(path, kTime);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string song = library.media(c.name, 4096);
    setModificationTime(song, kTime);
    crashImporting(song);

    start();
    std::string bystander = library.media(std::string("other-") + c.name, 4096);
    EXPECT_EQ(importPath(song), VELQUIN_QUARANTINED);
    EXPECT_EQ(importPath(song), VELQUIN_QUARANTINED);
    EXPECT_EQ(importPath(bystander), 0);  // only the file that crashed
    EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 1u);
    EXPECT_EQ(listed(""), (std::vector<std::vector<std::string>>{{song, "4096", kTimeText}}));
    EXPECT_EQ(listed(song).size(), 1u);
    ResultCode none = 0;
    EXPECT_TRUE(listed(bystander, &none).empty());
    EXPECT_EQ(none, VELQUIN_NO_ROW);

    // The list outlives the process; the journal's record was used up.
    VelquinTerminate();
    start();
    EXPECT_EQ(importPath(song), VELQUIN_QUARANTINED);
    EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 0u);

    c.change(song);
    EXPECT_EQ(importPath(song), 0);
    EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 1u);
    EXPECT_TRUE(listed("").empty());
    VelquinTerminate();
    start();
    EXPECT_EQ(importPath(song), VELQUIN_UNCHANGED);
    VelquinTerminate();
  }
}

TEST_F(Quarantine, CommandTwelveLiftsTheNamedFilesOrEveryOne) {
  std::string first = library.media("a/first.mp3");
  std::string second = library.media("a/second.jpg");
  std::string third = library.media("a/third.pdf");
  for (const std::string &path : {first, second, third}) crashImporting(path);

  start();
  EXPECT_EQ(listed("").size(), 3u);
  EXPECT_EQ(lift({library.file("a/never.mp3")}), VELQUIN_NO_ROW);
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_LIFT_QUARANTINE, nullptr), VELQUIN_MISSING_ARGUMENT);
  EXPECT_EQ(listed("").size(), 3u);

  EXPECT_EQ(lift({library.file("a/never.mp3"), first}), 0);  // one of them was quarantined
  EXPECT_EQ(importPath(first), 0);
  EXPECT_EQ(importPath(second), VELQUIN_QUARANTINED);
  EXPECT_EQ(importPath(third), VELQUIN_QUARANTINED);

  EXPECT_EQ(lift({}), 0);  // a count of 0: every file
  EXPECT_TRUE(listed("").empty());
  EXPECT_EQ(importPath(second), 0);
  EXPECT_EQ(importPath(third), 0);
  EXPECT_EQ(lift({}), VELQUIN_NO_ROW);
  for (const char *entry : {"AudioImport", "ImageImport", "TextImport"}) EXPECT_EQ(fakes::fakeCallCount(entry), 1u);
}

// Fakes of the three analysers that kill the process on `victim`.
void scriptAnalysersCrashingOn(const std::string &victim) {
  fakes::scriptChapter([victim](const std::string &path) {
    if (path == victim) ::raise(SIGKILL);
    return 0;
  });
  fakes::scriptMood([victim](const std::string &path, int32_t *mood) {
    if (path == victim) ::raise(SIGKILL);
    *mood = 2;
    return 0;
  });
  fakes::scriptImage([victim](const std::string &path, int32_t *) {
    if (path == victim) ::raise(SIGKILL);
    return 0;
  });
}

TEST_F(Quarantine, ACrashInAnAnalyserSkipsOnlyThatFilesAnalysis) {
  struct Case {
    const char *victim;
    const char *next;
    const char *analyser;
  };
  const Case cases[] = {
      {"v/clip.mp4", "v/next.mp4", "QelAutoChapterExtractor"},
      {"m/song.mp3", "m/next.mp3", "QelMoodExtractor"},
      {"p/photo.jpg", "p/next.jpg", "QelImageExtractor"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.analyser);
    std::string victim = library.media(c.victim, 20000);
    std::string next = library.media(c.next, 20000);
    EXPECT_EQ(crashInChild([&] {
                scriptAnalysersCrashingOn(victim);
                importPath(victim);
              }),
              SIGKILL);

    start(/*extendedContract=*/true);  // which tells the skipped analysis with event 32
    EXPECT_EQ(listed(victim).size(), 1u);
    // The import itself is not in question: it runs (or finds the file
    // stored), and only the analysis is skipped. Each worker takes its
    // paths in queue order, so once the next file's analysis ran, the
    // first one was passed over.
    ResultCode imported = importPath(victim);
    EXPECT_TRUE(imported == 0 || imported == VELQUIN_UNCHANGED) << imported;
    EXPECT_EQ(importPath(next), 0);
    ASSERT_TRUE(waitUntil([&] { return fakes::fakeCallCount(c.analyser) >= 1; }));
    for (const auto &call : fakes::fakeCalls()) {
      if (call.entry == c.analyser) {
        EXPECT_EQ(call.paths.at(0), next);
      }
    }
    // Passed over, it is told as a file whose analysis gave no result.
    std::size_t failures = 0;
    for (const auto &event : EventRecorder::events())
      failures += event.code == VELQUIN_EVENT_ANALYSIS_FAILED && event.path == victim;
    EXPECT_EQ(failures, 1u);
    VelquinTerminate();
  }

  // Lifted, the video is analysed again (an unchanged video without its
  // sidecar is queued for chapters once more).
  start();
  std::string clip = library.file(cases[0].victim);
  EXPECT_EQ(lift({clip}), 0);
  EXPECT_EQ(importPath(clip), VELQUIN_UNCHANGED);
  EXPECT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelAutoChapterExtractor") >= 1; }));
  EXPECT_EQ(listed("").size(), 2u);  // the song's and the photo's analyses
}

TEST_F(Quarantine, AnExitWithoutTerminationIsNoCrash) {
  std::string clip = library.media("v/clip.mp4", 20000);
  // The child ends through exit(); under a leak checker that may end in an
  // abort after the exit handlers, so only a timeout is a failure here.
  EXPECT_NE(crashInChild([&] {
              // The analyser never returns; the host exits meanwhile.
              fakes::scriptChapter([](const std::string &) {
                for (;;) ::pause();
                return 0;
              });
              importPath(clip);
              if (waitUntil([] { return fakes::fakeCallCount("QelAutoChapterExtractor") == 1; })) std::exit(0);
            }),
            -1);
  start();
  ResultCode result = 0;
  EXPECT_TRUE(listed("", &result).empty());
  EXPECT_EQ(result, VELQUIN_NO_ROW);
}

TEST_F(Quarantine, ACleanEndLeavesNothingToQuarantine) {
  start();
  std::string song = library.media("m/song.mp3");
  EXPECT_EQ(importPath(song), 0);
  VelquinTerminate();
  start();
  ResultCode result = 0;
  EXPECT_TRUE(listed("", &result).empty());
  EXPECT_EQ(result, VELQUIN_NO_ROW);
  ResultTable table = nullptr;
  int32_t rows = 0, columns = 0;
  EXPECT_EQ(VelquinRead(VELQUIN_READ_QUARANTINE, "", nullptr, &rows, &columns), VELQUIN_MISSING_ARGUMENT);
  EXPECT_EQ(VelquinRead(VELQUIN_READ_QUARANTINE, nullptr, &table, &rows, &columns), VELQUIN_MISSING_ARGUMENT);
}

}  // namespace
}  // namespace velquin::testing
#endif  // !_WIN32
