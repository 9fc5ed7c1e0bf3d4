// VelquinAPI's command codes and the transaction each leaves on the main
// connection.
#include <gtest/gtest.h>

#include "framework_fixture.h"

namespace velquin::testing {
namespace {

// SQLite's own error texts. The tests search captured stdout for them because command 10 is
// expected to answer 2 whether or not a transaction was open, so the answer alone would not show a
// stray statement.
constexpr const char kNestedBegin[] = "cannot start a transaction within a transaction";
constexpr const char kStrayCommit[] = "cannot commit - no transaction is active";

class Dispatch : public FrameworkTest {
 protected:
  // Imports once so that the fakes have seen the main connection.
  sqlite3 *main() {
    // The seed is imported once per test, on the first call. It leaves one AudioExtraInfo row,
    // which later counts must include.
    if (main_ == nullptr) {
      EXPECT_EQ(import(0, {library.media("seed.mp3", 2000)}), 0);
      main_ = mainConnection();
    }
    return main_;
  }
  sqlite3 *main_ = nullptr;
};

TEST_F(Dispatch, CodesWithoutWorkAnswerTheirFixedValues) {
  struct Case {
    int32_t code;
    ResultCode expected;
  };
  for (Case c : {Case{2, 12}, Case{3, 12}, Case{13, 2}, Case{-1, 2}, Case{1000, 2}, Case{6, 2}, Case{8, 2}}) {
    EXPECT_EQ(VelquinAPI(c.code, nullptr), c.expected) << c.code;
  }
  // The seed import runs only here, after the codes above, which were therefore sent before any
  // import. Autocommit 1 means no transaction is open.
  EXPECT_EQ(sqlite3_get_autocommit(main()), 1);
}

TEST_F(Dispatch, CommandNineTwiceThenTenIsOneTransaction) {
  // Fetched before the capture starts, so that the seed's own import and commit are over when
  // command 9 opens its transaction.
  sqlite3 *connection = main();
  std::string log = captureStdout([&] {
    EXPECT_EQ(import(9, {library.media("a.mp3", 2000)}), 0);
    EXPECT_EQ(sqlite3_get_autocommit(connection), 0);
    EXPECT_EQ(import(9, {library.media("b.mp3", 2000)}), 0);
    EXPECT_EQ(sqlite3_get_autocommit(connection), 0);
    EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo"), 1);  // only the seed
    EXPECT_EQ(VelquinAPI(10, nullptr), 2);
  });
  EXPECT_EQ(log.find(kNestedBegin), std::string::npos) << log;
  EXPECT_EQ(log.find(kStrayCommit), std::string::npos) << log;
  // The seed plus the two files, 1 + 2 = 3: both imports became visible with the one commit.
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo"), 3);
  // Command 10 also woke the writer, whose own short batch may be open now.
  EXPECT_TRUE(waitUntil([&] { return sqlite3_get_autocommit(connection) == 1; }));
}

TEST_F(Dispatch, CommandTenWithoutNineCommitsNothingButWakesTheThreads) {
  main();
  std::string log = captureStdout([&] { EXPECT_EQ(VelquinAPI(10, nullptr), 2); });
  EXPECT_EQ(log.find(kStrayCommit), std::string::npos);
  EXPECT_TRUE(waitUntil([] { return EventRecorder::count(1) == 1; }));  // the seed's mood, without command 6
}

TEST_F(Dispatch, CommandOneCommitsWhateverIsOpen) {
  sqlite3 *connection = main();
  // The BEGIN has no COMMIT, so the transaction stays open on the main connection, as the
  // autocommit value 0 below confirms.
  ASSERT_EQ(VelquinExeQuery("BEGIN; INSERT INTO Texts (id) VALUES ('t1');"), 0);
  EXPECT_EQ(sqlite3_get_autocommit(connection), 0);
  EXPECT_EQ(VelquinAPI(1, nullptr), 2);
  EXPECT_EQ(sqlite3_get_autocommit(connection), 1);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Texts"), 1);
}

TEST_F(Dispatch, AnEmptyOrMissingVectorStillEndsTheImportTransaction) {
  sqlite3 *connection = main();
  ArgVector empty({});
  EXPECT_EQ(VelquinAPI(0, empty.get()), 12);
  EXPECT_EQ(sqlite3_get_autocommit(connection), 1);
  ArgVector negative({library.media("x.mp3", 2000)});
  // The vector still holds a path, but its count is now -3: a negative count answers 12 just as a
  // count of 0 does.
  negative.withCount(-3);
  EXPECT_EQ(VelquinAPI(0, negative.get()), 12);
  EXPECT_EQ(VelquinAPI(0, nullptr), 11);
  EXPECT_EQ(sqlite3_get_autocommit(connection), 1);
  // Even with no vector, and an answer of 11, command 9 opens the transaction.
  EXPECT_EQ(VelquinAPI(9, nullptr), 11);
  EXPECT_EQ(sqlite3_get_autocommit(connection), 0);  // the host's transaction stays open for command 10
  EXPECT_EQ(VelquinAPI(10, nullptr), 2);
  EXPECT_TRUE(waitUntil([&] { return sqlite3_get_autocommit(connection) == 1; }));
}

TEST_F(Dispatch, CommandElevenTerminates) {
  std::string log = captureStdout([] { EXPECT_EQ(VelquinAPI(11, nullptr), 0); });
  EXPECT_NE(log.find("@# Execute Framework Termination Process @#\n"), std::string::npos);
  // Once terminated, command 6 and a second termination both answer 2, and the video sibling's
  // termination is still called just once.
  EXPECT_EQ(VelquinAPI(6, nullptr), 2);
  EXPECT_EQ(VelquinTerminate(), 2);
  EXPECT_EQ(fakes::fakeCallCount("TerminateVideoExtractor"), 1u);
}

}  // namespace
}  // namespace velquin::testing
