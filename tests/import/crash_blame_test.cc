// Whom a death blames. A child process runs a batch import on several
// extraction threads and dies: killed from outside at a random moment, or
// by a file that crashes its parser every time. Only the likely cause may
// be quarantined: never a healthy file, and the file that kills its parser
// after its second death at the latest, with the rest of the library stored.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "fake_control.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

constexpr int32_t kThreads = 8;
constexpr int kFiles = 24;

// The library's tracks, each with an ".xml" companion in its vector: the
// track is imported but not queued for analysis, so that every record in
// the crash journal is one of the batch's.
class Tracks {
 public:
  explicit Tracks(TestLibrary &library) {
    for (int i = 0; i < kFiles; ++i) {
      std::string name = "t/track" + std::to_string(i);
      paths_.push_back(library.media(name + ".mp3", 2000));
      vectors_.emplace_back(std::vector<std::string>{paths_.back(), library.file(name + ".xml")});
    }
  }
  const std::vector<std::string> &paths() const { return paths_; }

  // Command 20 over every track; the answers, one per track.
  std::vector<ResultCode> import() {
    std::vector<CommandArguments *> files;
    for (ArgVector &vector : vectors_) files.push_back(vector.get());
    std::vector<ResultCode> results(files.size(), -1);
    VelquinImportBatch request{static_cast<int32_t>(files.size()), files.data(), results.data(), kThreads};
    CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &request};
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots), 0);
    return results;
  }

 private:
  std::vector<std::string> paths_;
  std::deque<ArgVector> vectors_;
};

// Fakes whose reads take a little while, as real parses do, so that a
// random moment finds several in flight; the first read writes a byte to
// `began`. `victim` (if any) kills the process in its read and in its
// serial import alike.
void scriptSlowParses(const std::string &victim, int began) {
  auto first = std::make_shared<std::atomic<bool>>(true);
  fakes::scriptRead([victim, began, first](MediaKind, const std::string &path) {
    char byte = 1;
    if (first->exchange(false) && ::write(began, &byte, 1) != 1) ::_exit(92);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    if (path == victim) ::raise(SIGKILL);
    return 0;
  });
  fakes::scriptImport([victim](MediaKind kind, CommandArguments *arguments, sqlite3 *db, const char *) {
    if (victim == static_cast<const char *>(arguments[1])) ::raise(SIGKILL);
    return fakes::writeDefaultRows(kind, arguments, db);
  });
}

struct ChildEnd {
  bool killed = false;
};

// Runs the batch in a child with the framework started there. With a kill
// delay, the child is killed that long after its first read began;
// without, it runs to its end or its own death.
ChildEnd importInChild(TestLibrary &library, Tracks &tracks, const std::string &victim,
                       std::optional<std::chrono::microseconds> killAfter) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    fakes::resetFakes();
    if (library.init() != 0) ::_exit(90);
    scriptSlowParses(victim, ready[1]);
    tracks.import();
    ::_exit(VelquinTerminate() == 0 ? 0 : 91);
  }
  ::close(ready[1]);
  char byte = 0;
  bool started = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (started && killAfter) {
    std::this_thread::sleep_for(*killAfter);
    ::kill(child, SIGKILL);
  }
  int status = 0;
  bool ended = waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30));
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the child did not end";
  }
  EXPECT_TRUE(started || !killAfter) << "no read began";
  return {WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL};
}

std::vector<std::string> quarantined() {
  ResultTable table = nullptr;
  int32_t rows = 0, columns = 0;
  std::vector<std::string> paths;
  if (VelquinRead(VELQUIN_READ_QUARANTINE, "", &table, &rows, &columns) != 0) return paths;
  for (int32_t row = 1; row <= rows; ++row) paths.emplace_back(table[static_cast<std::ptrdiff_t>(row) * columns]);
  sqlite3_free_table(table);
  return paths;
}

TEST(CrashBlame, KillsAtRandomMomentsOfABatchQuarantineNoHealthyFile) {
  std::mt19937 random(27);
  // Microseconds after the first read began; the reads take some 12 ms in all.
  std::uniform_int_distribution<int> moment(0, 14000);
  int retriedTrials = 0;
  for (int trial = 0; trial < 10; ++trial) {
    int killAfter = moment(random);
    SCOPED_TRACE("killed " + std::to_string(killAfter) + " us after the first read began");
    TestLibrary library;
    Tracks tracks(library);
    importInChild(library, tracks, "", std::chrono::microseconds(killAfter));

    fakes::resetFakes();
    ASSERT_EQ(library.init(), 0);
    std::vector<ResultCode> results = tracks.import();
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_TRUE(results[i] == 0 || results[i] == VELQUIN_UNCHANGED) << tracks.paths()[i] << ": " << results[i];
    }
    EXPECT_EQ(quarantined(), std::vector<std::string>{});
    EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo;"), kFiles);
    // The files in flight at the kill were imported on their own (the
    // serial import function, not the extraction threads' read).
    retriedTrials += fakes::fakeCallCount("AudioImport") > 0;
    VelquinTerminate();
  }
  EXPECT_GT(retriedTrials, 0);  // some kills did find parses in flight
}

TEST(CrashBlame, AFileThatCrashesItsParserIsQuarantinedAtTheSecondDeathAtTheLatest) {
  TestLibrary library;
  Tracks tracks(library);
  const std::string victim = tracks.paths()[5];
  int deaths = 0;
  for (int run = 0; run < 4; ++run) {
    if (!importInChild(library, tracks, victim, std::nullopt).killed) break;
    ++deaths;
  }
  EXPECT_GE(deaths, 1);
  EXPECT_LE(deaths, 2);

  fakes::resetFakes();
  ASSERT_EQ(library.init(), 0);
  EXPECT_EQ(quarantined(), std::vector<std::string>{victim});
  std::vector<ResultCode> results = tracks.import();
  for (std::size_t i = 0; i < results.size(); ++i) {
    ResultCode expected = tracks.paths()[i] == victim ? VELQUIN_QUARANTINED : VELQUIN_UNCHANGED;
    EXPECT_EQ(results[i], expected) << tracks.paths()[i];
  }
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo;"), kFiles - 1);
  EXPECT_EQ(fakes::fakeCallCount("AudioImport") + fakes::fakeCallCount("AudioImportRead"), 0u);
  VelquinTerminate();
}

TEST(CrashBlame, ADeathBetweenFilesQuarantinesNothing) {
  TestLibrary library;
  std::string song = library.media("m/song.mp3", 2000);
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child == 0) {
    fakes::resetFakes();
    if (library.init() != 0) ::_exit(90);
    ArgVector args{song, library.file("m/song.xml")};  // not queued for analysis
    if (VelquinAPI(VELQUIN_CMD_IMPORT, args.get()) != 0) ::_exit(91);
    ::raise(SIGKILL);  // the parse has returned: nothing is in flight
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  fakes::resetFakes();
  ASSERT_EQ(library.init(), 0);
  EXPECT_EQ(quarantined(), std::vector<std::string>{});
  ArgVector args{song, library.file("m/song.xml")};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, args.get()), VELQUIN_UNCHANGED);
  VelquinTerminate();
}

}  // namespace
}  // namespace velquin::testing
#endif  // !_WIN32
