// Count-up fault injection over deletions (command 4) of stored files: the
// Nth write, sync or lock fails with SQLITE_FULL or SQLITE_IOERR. Each
// deletion is all or nothing: after every run each file is wholly stored or
// wholly gone, an answer of 0 means gone, and the database is sound.
#include <gtest/gtest.h>

#include <filesystem>

#include "fault_library.h"
#include "fault_vfs.h"

namespace velquin::testing {
namespace {

class DeletionFaults : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    paths = linkCorpusMedia(media.path());
    if (paths.empty()) GTEST_SKIP() << "no corpus at " << VELQUIN_CORPUS_DIR;
    // Two tracks of one album (link rows, genres, ratings), a photo and a
    // document: every deletion sequence but the video's.
    paths = {paths[0], paths[1], paths[4], paths[6]};
    ASSERT_EQ(stored.init(), 0);
    for (const std::string &path : paths) {
      ArgVector args{path};
      ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, args.get()), 0) << path;
    }
    ASSERT_EQ(VelquinTerminate(), 0);
    reference = storedSignatures(stored.dbPath(), paths);
    for (const std::string &path : paths) ASSERT_FALSE(reference[path].empty()) << path;
  }
  void TearDown() override { VelquinTerminate(); }

  TempDir media;
  TestLibrary stored;
  std::vector<std::string> paths;
  std::map<std::string, std::string> reference;
};

TEST_P(DeletionFaults, EachDeletionIsAllOrNothingAndItsAnswerSaysWhich) {
  const int code = GetParam();
  FaultVfs vfs;
  int n = 1;
  for (; n < 500 && !HasFailure(); ++n) {
    SCOPED_TRACE(::testing::Message() << "fault at operation " << n);
    TestLibrary library;
    std::filesystem::copy_file(stored.dbPath(), library.dbPath());
    ASSERT_EQ(library.init(), 0);
    vfs.arm(n, code);
    std::vector<ResultCode> answers;
    for (const std::string &path : paths) {
      ArgVector args{path};
      answers.push_back(VelquinAPI(VELQUIN_CMD_DELETE, args.get()));
    }
    bool fired = vfs.fired();
    vfs.disarm();
    ASSERT_EQ(VelquinTerminate(), 0);
    FaultVfs::Exempt exempt;
    EXPECT_EQ(integrityOf(library.dbPath()), "ok");
    auto after = storedSignatures(library.dbPath(), paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string &signature = after[paths[i]];
      if (answers[i] == VELQUIN_OK) {
        EXPECT_EQ(signature, "") << paths[i] << " answered 0";
      } else {
        EXPECT_EQ(answers[i], VELQUIN_DB_FAILURE) << paths[i];
        EXPECT_EQ(signature, reference[paths[i]]) << paths[i] << " answered " << answers[i];
      }
    }
    if (!fired) break;
  }
  EXPECT_GT(n, 1);
  EXPECT_LT(n, 500) << "the deletions never ran without meeting the fault";
}

INSTANTIATE_TEST_SUITE_P(Codes, DeletionFaults, ::testing::Values(SQLITE_FULL, SQLITE_IOERR),
                         [](const ::testing::TestParamInfo<int> &instance) {
                           return std::string(faultCodeName(instance.param));
                         });

}  // namespace
}  // namespace velquin::testing
