// Host processes that die or compete: a batched import killed with SIGKILL
// at random moments (after a random number of answered files), and two
// processes importing into one library at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "fault_library.h"

namespace velquin::testing {
namespace {

// Reads the host's output until it has answered `count` files (or ended).
void readUntilFileAnswers(const HostProcess &host, int count, std::string &output) {
  char buffer[512];
  while (parseHostOutput(output).files.size() < static_cast<std::size_t>(count)) {
    ssize_t got = read(host.output, buffer, sizeof buffer);
    if (got <= 0) return;
    output.append(buffer, static_cast<std::size_t>(got));
  }
}

class HostProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    paths = linkCorpusMedia(media.path(), 3);
    if (paths.empty()) GTEST_SKIP() << "no corpus at " << VELQUIN_CORPUS_DIR;
    writeConfig(config(), dbPath(), dir.file("thumbs"));
  }

  // A whole run of the host, in a library of its own, for the rows every
  // file must end up with.
  void runReference() {
    TempDir other;
    writeConfig(other.file("velquin.conf"), other.file("lib.db"), other.file("thumbs"));
    HostProcess host = startHost(other.file("velquin.conf"), 4, paths);
    std::string output;
    ASSERT_EQ(finishHost(host, output), 0) << output;
    reference = storedSignatures(other.file("lib.db"), paths);
    for (const std::string &path : paths) ASSERT_FALSE(reference[path].empty()) << path;
  }

  std::string config() const { return dir.file("velquin.conf"); }
  std::string dbPath() const { return dir.file("lib.db"); }

  TempDir media;
  TempDir dir;
  std::vector<std::string> paths;
  std::map<std::string, std::string> reference;
};

TEST_F(HostProcesses, AKilledBatchLeavesEveryFileWhollyStoredOrAbsentAndARerunStoresTheRest) {
  runReference();
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> fileNumber(0, static_cast<int>(paths.size()) - 1);
  std::uniform_int_distribution<int> extraMicroseconds(0, 20000);
  int killedMidway = 0;  // rounds after which some files, but not all, were stored
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    HostProcess host = startHost(config(), 4, paths);
    // Killed once it has answered a random number of files, a little later.
    std::string seen;
    readUntilFileAnswers(host, fileNumber(random), seen);
    std::this_thread::sleep_for(std::chrono::microseconds(extraMicroseconds(random)));
    kill(host.pid, SIGKILL);
    std::string output;
    finishHost(host, output);
    EXPECT_EQ(integrityOf(dbPath()), "ok");
    auto stored = storedSignatures(dbPath(), paths);
    std::size_t whole = 0;
    for (const std::string &path : paths) {
      EXPECT_TRUE(stored[path].empty() || stored[path] == reference[path]) << path << ": " << stored[path];
      whole += !stored[path].empty();
    }
    killedMidway += whole > 0 && whole < paths.size();
  }
  RecordProperty("killedMidway", killedMidway);
  // A kill that lands inside a sibling's parse cannot be told from a crash
  // there, so that file is quarantined: the re-run retries it, as a host
  // would after such an end.
  ::setenv("VELQUIN_HOST_RETRY_QUARANTINED", "1", 1);
  HostProcess rerun = startHost(config(), 4, paths);
  ::unsetenv("VELQUIN_HOST_RETRY_QUARANTINED");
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
