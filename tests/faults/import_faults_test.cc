// Count-up fault injection over a command-9/10 batch of real imports: the
// Nth write, sync or lock of the database files fails with SQLITE_FULL,
// SQLITE_IOERR or SQLITE_BUSY, for N = 1, 2, ... until a batch runs without
// the fault firing. After every run the database is sound, each file is
// wholly stored or absent, the host's answers agree with what is stored,
// and a run without faults stores the rest.
#include <gtest/gtest.h>

#include <filesystem>

#include "fault_library.h"
#include "fault_vfs.h"

namespace velquin::testing {
namespace {

struct BatchOutcome {
  std::vector<ResultCode> files;
  ResultCode commit = -1;
};

BatchOutcome importBatch(const std::vector<std::string> &paths) {
  BatchOutcome outcome;
  for (const std::string &path : paths) {
    ArgVector args{path};
    outcome.files.push_back(VelquinAPI(9, args.get()));
  }
  outcome.commit = VelquinAPI(10, nullptr);
  return outcome;
}

bool reportedStored(const BatchOutcome &outcome, std::size_t index) {
  ResultCode code = outcome.files[index];
  return outcome.commit == 2 && (code == 0 || code == VELQUIN_IMPORTED_PARTLY);
}

class ImportFaults : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    paths = linkCorpusMedia(media.path());
    if (paths.empty()) GTEST_SKIP() << "no corpus at " << VELQUIN_CORPUS_DIR;
    // Two audio files (one with a cover), a photo and a document are enough
    // to cross every extractor's savepoint; each fault costs a whole run.
    paths = {paths[0], paths[1], paths[4], paths[6]};
    // An empty library made once: each run starts from a copy of it rather
    // than creating the schema again.
    ASSERT_EQ(emptyLibrary.init(), 0);
    ASSERT_EQ(VelquinTerminate(), 0);
    TestLibrary clean;
    ASSERT_EQ(clean.init(), 0);
    BatchOutcome outcome = importBatch(paths);
    ASSERT_EQ(outcome.commit, 2);
    ASSERT_EQ(VelquinTerminate(), 0);
    reference = storedSignatures(clean.dbPath(), paths);
    for (const std::string &path : paths) ASSERT_FALSE(reference[path].empty()) << path;
  }
  void TearDown() override { VelquinTerminate(); }

  // A library whose database is a copy of the empty one.
  void startFromEmpty(const TestLibrary &library) {
    std::filesystem::copy_file(emptyLibrary.dbPath(), library.dbPath());
  }

  TempDir media;
  TestLibrary emptyLibrary;
  std::vector<std::string> paths;
  std::map<std::string, std::string> reference;
};

TEST_P(ImportFaults, EveryFileIsWhollyStoredOrAbsentAndTheAnswersSaySo) {
  const int code = GetParam();
  FaultVfs vfs;
  int n = 1;
  for (; n < 1000 && !HasFailure(); ++n) {
    SCOPED_TRACE(::testing::Message() << "fault at operation " << n);
    TestLibrary library;
    startFromEmpty(library);
    ASSERT_EQ(library.init(), 0);
    vfs.arm(n, code);
    BatchOutcome outcome = importBatch(paths);
    bool fired = vfs.fired();
    vfs.disarm();
    ASSERT_EQ(VelquinTerminate(), 0);
    {
      FaultVfs::Exempt exempt;
      EXPECT_EQ(integrityOf(library.dbPath()), "ok");
      auto stored = storedSignatures(library.dbPath(), paths);
      for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string &signature = stored[paths[i]];
        EXPECT_TRUE(signature.empty() || signature == reference[paths[i]]) << paths[i] << ": " << signature;
        if (reportedStored(outcome, i)) {
          EXPECT_EQ(signature, reference[paths[i]]) << paths[i] << " answered " << outcome.files[i];
        } else {
          EXPECT_EQ(signature, "") << paths[i] << " answered " << outcome.files[i] << ", commit " << outcome.commit;
        }
      }
    }
    // The host imports what was not stored again, without faults (every few
    // runs: each costs a whole start of the framework).
    if (n % 8 == 1 || !fired) {
      ASSERT_EQ(library.init(), 0);
      BatchOutcome again = importBatch(paths);
      EXPECT_EQ(again.commit, 2);
      ASSERT_EQ(VelquinTerminate(), 0);
      FaultVfs::Exempt exempt;
      EXPECT_EQ(storedSignatures(library.dbPath(), paths), reference);
    }
    if (!fired) break;
  }
  RecordProperty("faultRuns", n);
  EXPECT_GT(n, 1);
  EXPECT_LT(n, 1000) << "the batch never ran without meeting the fault";
}

INSTANTIATE_TEST_SUITE_P(Codes, ImportFaults, ::testing::Values(SQLITE_FULL, SQLITE_IOERR, SQLITE_BUSY),
                         [](const ::testing::TestParamInfo<int> &instance) {
                           return std::string(faultCodeName(instance.param));
                         });

}  // namespace
}  // namespace velquin::testing
