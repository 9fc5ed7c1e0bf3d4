// A library on a file system that fills up: a small tmpfs mounted in a
// private mount namespace of a child process (skipped where that cannot be
// done). Failed batches are reported as failed, with the reason "disk full"
// from command 18, nothing reported stored is missing, and once there is
// room again a re-run stores the rest.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fault_library.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kCannotMount = 77;

uintmax_t bytesUnder(const std::string &path) {
  uintmax_t total = 0;
  std::error_code error;
  for (const auto &entry : fs::recursive_directory_iterator(path, error))
    if (entry.is_regular_file(error)) total += entry.file_size(error);
  return total;
}

void writeSignatures(const std::string &file, const std::string &dbPath, const std::vector<std::string> &paths) {
  std::ofstream out(file);
  out << integrityOf(dbPath) << "\n";
  for (const auto &[path, signature] : storedSignatures(dbPath, paths)) out << path << "\t" << signature << "\n";
}

std::map<std::string, std::string> readSignatures(const std::string &file, std::string &integrity) {
  std::ifstream in(file);
  std::map<std::string, std::string> signatures;
  std::getline(in, integrity);
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    if (tab != std::string::npos) signatures[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return signatures;
}

// The child's part, inside its own mount namespace: two runs of the host,
// the first on a tmpfs of `bytes`, the second after the tmpfs was enlarged,
// and a third importing `extra` once the file system is read-only.
[[noreturn]] void runInSmallFileSystem(const std::string &mountPoint, uintmax_t bytes, const std::string &results,
                                       const std::vector<std::string> &paths, const std::string &extra) {
  std::string size = "size=" + std::to_string(bytes);
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, size.c_str()) != 0)
    _exit(kCannotMount);
  std::string config = results + "/velquin.conf";
  std::string dbPath = mountPoint + "/lib.db";
  writeConfig(config, dbPath, mountPoint + "/thumbs");
  for (int run = 1; run <= 2; ++run) {
    HostProcess host = startHost(config, 3, paths);
    std::string output;
    int status = finishHost(host, output);
    std::ofstream(results + "/run" + std::to_string(run) + ".txt") << "status " << status << "\n" << output;
    writeSignatures(results + "/stored" + std::to_string(run) + ".txt", dbPath, paths);
    if (run == 1 && mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT, "size=256m") != 0) _exit(3);
  }
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) _exit(4);
  HostProcess host = startHost(config, 3, {extra});
  std::string output;
  int status = finishHost(host, output);
  std::ofstream(results + "/run3.txt") << "status " << status << "\n" << output;
  _exit(0);
}

TEST(DiskFull, FailedBatchesAreReportedWithTheirReasonAndARunWithRoomStoresTheRest) {
  TempDir media;
  std::vector<std::string> paths = linkCorpusMedia(media.path(), 4);
  if (paths.empty()) GTEST_SKIP() << "no corpus at " << VELQUIN_CORPUS_DIR;
  // A run with room, for the rows and the space a whole run needs.
  TempDir reference;
  writeConfig(reference.file("velquin.conf"), reference.file("lib.db"), reference.file("thumbs"));
  HostProcess referenceHost = startHost(reference.file("velquin.conf"), 3, paths);
  std::string referenceOutput;
  ASSERT_EQ(finishHost(referenceHost, referenceOutput), 0) << referenceOutput;
  auto stored = storedSignatures(reference.file("lib.db"), paths);
  // Room for the empty library and about half of the rest: the creation and
  // the first batches fit.
  TempDir empty;
  writeConfig(empty.file("velquin.conf"), empty.file("lib.db"), empty.file("thumbs"));
  HostProcess creator = startHost(empty.file("velquin.conf"), 3, {});
  std::string ignored;
  ASSERT_EQ(finishHost(creator, ignored), 0);
  uintmax_t base = bytesUnder(empty.path());
  uintmax_t room = base + (bytesUnder(reference.path()) - base) / 2 + 64 * 1024;
  RecordProperty("roomBytes", static_cast<int>(room));

  TempDir mountPoint;
  TempDir results;
  std::string extra = media.file("extra.pdf");
  std::filesystem::copy_file(paths.back(), extra);
  pid_t child = fork();
  if (child == 0) runInSmallFileSystem(mountPoint.path(), room, results.path(), paths, extra);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here";
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // The full run: each batch either committed (and its files that answered
  // 0 are stored whole) or failed (and nothing of it is stored).
  std::string integrity;
  auto full = readSignatures(results.file("stored1.txt"), integrity);
  EXPECT_EQ(integrity, "ok");
  HostAnswers answers = parseHostOutput(readText(results.file("run1.txt")));
  EXPECT_TRUE(answers.done) << readText(results.file("run1.txt"));
  bool failed = false, saidDiskFull = false;
  std::size_t from = 0;
  for (std::size_t batch = 0; batch < answers.commits.size(); ++batch) {
    auto [end, commit] = answers.commits[batch];
    for (std::size_t i = from; i < static_cast<std::size_t>(end); ++i) {
      const std::string &path = paths[i];
      bool reported = commit == 2 && (answers.files[static_cast<int>(i)] == 0);
      EXPECT_EQ(full[path], reported ? stored[path] : "") << path << " answered " << answers.files[static_cast<int>(i)]
                                                          << ", its batch " << commit;
      failed = failed || !reported;
    }
    if (commit != 2) saidDiskFull = saidDiskFull || answers.reasons[batch] == SQLITE_FULL;
    from = static_cast<std::size_t>(end);
  }
  int committed = 0;
  for (const auto &[end, commit] : answers.commits) committed += commit == 2;
  RecordProperty("committedBatches", committed);
  RecordProperty("batches", static_cast<int>(answers.commits.size()));
  EXPECT_TRUE(failed) << "the file system never filled up";
  EXPECT_TRUE(saidDiskFull) << readText(results.file("run1.txt"));

  // With room again, the re-run stores every file.
  auto rerun = readSignatures(results.file("stored2.txt"), integrity);
  EXPECT_EQ(integrity, "ok");
  EXPECT_EQ(rerun, stored);
  for (const auto &[end, commit] : parseHostOutput(readText(results.file("run2.txt"))).commits) EXPECT_EQ(commit, 2);

  // On a read-only file system a new file is refused, with the reason.
  HostAnswers readOnly = parseHostOutput(readText(results.file("run3.txt")));
  EXPECT_TRUE(readOnly.done) << readText(results.file("run3.txt"));
  EXPECT_EQ(readOnly.files[0], 15);
  ASSERT_EQ(readOnly.commits.size(), 1u);
  EXPECT_EQ(readOnly.commits[0].second, 15);
  EXPECT_EQ(readOnly.reasons[0], SQLITE_READONLY);
}

}  // namespace
}  // namespace velquin::testing
