// Host processes that die or compete: a batched import killed with SIGKILL
// at random moments, and two processes importing into one library at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "fault_library.h"

namespace velquin::testing {
namespace {

class HostProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    paths = linkCorpusMedia(media.path(), 3);
    if (paths.empty()) GTEST_SKIP() << "no corpus at " << VELQUIN_CORPUS_DIR;
    writeConfig(config(), dbPath(), dir.file("thumbs"));
  }

  // A whole run of the host, in a library of its own, for the rows every
  // file must end up with and the time a run takes.
  void runReference() {
    TempDir other;
    writeConfig(other.file("velquin.conf"), other.file("lib.db"), other.file("thumbs"));
    auto started = std::chrono::steady_clock::now();
    HostProcess host = startHost(other.file("velquin.conf"), 4, paths);
    std::string output;
    ASSERT_EQ(finishHost(host, output), 0) << output;
    runTime = std::chrono::steady_clock::now() - started;
    reference = storedSignatures(other.file("lib.db"), paths);
    for (const std::string &path : paths) ASSERT_FALSE(reference[path].empty()) << path;
  }

  std::string config() const { return dir.file("velquin.conf"); }
  std::string dbPath() const { return dir.file("lib.db"); }

  TempDir media;
  TempDir dir;
  std::vector<std::string> paths;
  std::map<std::string, std::string> reference;
  std::chrono::steady_clock::duration runTime{};
};

TEST_F(HostProcesses, AKilledBatchLeavesEveryFileWhollyStoredOrAbsentAndARerunStoresTheRest) {
  runReference();
  std::mt19937 random(20261224);
  // The database is created first: the kills fall into the imports.
  HostProcess creator = startHost(config(), 4, {});
  std::string created;
  ASSERT_EQ(finishHost(creator, created), 0);
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(runTime);
  std::uniform_int_distribution<int64_t> moment(0, longest.count());
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    HostProcess host = startHost(config(), 4, paths);
    // A random moment of the run is the point of the test, not a wait.
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(host.pid, SIGKILL);
    std::string output;
    finishHost(host, output);
    EXPECT_EQ(integrityOf(dbPath()), "ok");
    auto stored = storedSignatures(dbPath(), paths);
    for (const std::string &path : paths)
      EXPECT_TRUE(stored[path].empty() || stored[path] == reference[path]) << path << ": " << stored[path];
  }
  HostProcess rerun = startHost(config(), 4, paths);
  std::string output;
  ASSERT_EQ(finishHost(rerun, output), 0) << output;
  HostAnswers answers = parseHostOutput(output);
  for (const auto &[batchEnd, code] : answers.commits) EXPECT_EQ(code, 2) << output;
  EXPECT_EQ(integrityOf(dbPath()), "ok");
  EXPECT_EQ(storedSignatures(dbPath(), paths), reference);
}

TEST_F(HostProcesses, TwoProcessesImportingAtOnceBothFinishAndStoreEveryFileOnce) {
  runReference();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    TempDir library;
    writeConfig(library.file("velquin.conf"), library.file("lib.db"), library.file("thumbs"));
    // Created first, so that both start on the same complete database.
    HostProcess creator = startHost(library.file("velquin.conf"), 4, {});
    std::string ignored;
    ASSERT_EQ(finishHost(creator, ignored), 0);
    HostProcess first = startHost(library.file("velquin.conf"), 4, paths);
    HostProcess second = startHost(library.file("velquin.conf"), 4, paths);
    std::string firstOutput, secondOutput;
    ASSERT_EQ(finishHost(first, firstOutput), 0) << firstOutput;
    ASSERT_EQ(finishHost(second, secondOutput), 0) << secondOutput;
    for (const std::string *output : {&firstOutput, &secondOutput}) {
      HostAnswers answers = parseHostOutput(*output);
      EXPECT_TRUE(answers.done);
      ASSERT_EQ(answers.files.size(), paths.size()) << *output;
      // Each file is imported by one process and found unchanged by the other.
      for (const auto &[index, code] : answers.files) EXPECT_TRUE(code == 0 || code == 19) << *output;
      for (const auto &[batchEnd, code] : answers.commits) EXPECT_EQ(code, 2) << *output;
    }
    EXPECT_EQ(integrityOf(library.file("lib.db")), "ok");
    EXPECT_EQ(storedSignatures(library.file("lib.db"), paths), reference);
  }
}

}  // namespace
}  // namespace velquin::testing
