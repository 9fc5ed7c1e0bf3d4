// The exports' entry checks, the direct SQL exports, and the library's
// dynamic symbol table.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "fake_control.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

// Drives the library's exports from the host's side, first with the framework down and then,
// through a fixture, freshly started for each test. The checks rest on the result code together
// with the out-parameters, which are preset to odd values so that a write, or its absence, can be
// seen. Several tests then read the database back to tell what a statement really stored. The last
// test needs no running framework: it lists the built library's symbols with nm.
ResultTable *noTable = nullptr;
int32_t *noCount = nullptr;

TEST(EntryChecks, EveryExportAnswersNotInitialisedBeforeStart) {
  // The answer is ignored because an earlier test may or may not have left the framework running;
  // either way it is down from here on.
  VelquinTerminate();
  // A marker that is never dereferenced. Being neither null nor a real table, it shows up any
  // write by the calls below.
  ResultTable table = reinterpret_cast<ResultTable>(0x1);
  int32_t rows = 7, columns = 7;
  AudioUpdate update{};
  // The calls have different signatures, so each is wrapped in a closure; the name is there to
  // identify a failing row.
  struct Case {
    const char *name;
    std::function<ResultCode()> call;
  };
  // The initialisation check comes before every argument check.
  const Case cases[] = {
      {"VelquinAPI import", [] { return VelquinAPI(0, nullptr); }},
      {"VelquinAPI terminate", [] { return VelquinAPI(11, nullptr); }},
      {"VelquinAPI unknown code", [] { return VelquinAPI(99, nullptr); }},
      {"VelquinRead", [&] { return VelquinRead(1, "/m/a.mp3", &table, &rows, &columns); }},
      {"VelquinRead null path", [] { return VelquinRead(50, nullptr, noTable, noCount, noCount); }},
      {"VelquinUpdate", [&] { return VelquinUpdate(2, "/m/a.mp3", &update); }},
      {"VelquinUpdate null path", [] { return VelquinUpdate(2, nullptr, nullptr); }},
      {"VelquinExeQuery", [] { return VelquinExeQuery("SELECT 1;"); }},
      {"VelquinExeQuery null text", [] { return VelquinExeQuery(nullptr); }},
      {"VelquinExeQueryRet", [&] { return VelquinExeQueryRet("SELECT 1;", &table, &rows, &columns); }},
      {"VelquinExeQueryRet null text", [] { return VelquinExeQueryRet(nullptr, noTable, noCount, noCount); }},
      {"VelquinTerminate", [] { return VelquinTerminate(); }},
  };
  // 2 is the answer for a framework that is not running, and here it must win over null arguments
  // and over the unknown command 99.
  for (const Case &c : cases) EXPECT_EQ(c.call(), 2) << c.name;
  // These two exports return pointers, so null takes the place of the code 2.
  EXPECT_EQ(GetSupportedMediaTypes(), nullptr);
  EXPECT_EQ(VelquinGetDBInst(), nullptr);
  // Nothing was written through the out-parameters.
  EXPECT_EQ(table, reinterpret_cast<ResultTable>(0x1));
  EXPECT_EQ(rows, 7);
  EXPECT_EQ(columns, 7);
}

class DirectSql : public ::testing::Test {
 protected:
  // The framework must be down before the fakes are reset, and the reset must come before init,
  // whose start-up calls the fakes record.
  void SetUp() override {
    VelquinTerminate();
    fakes::resetFakes();
    ASSERT_EQ(library.init(), 0);
  }
  void TearDown() override { VelquinTerminate(); }

  // As a member it outlives TearDown, so the framework has ended before the library object is
  // destroyed.
  TestLibrary library;
};

TEST_F(DirectSql, MissingArgumentsAnswerElevenOnceStarted) {
  ResultTable table = nullptr;
  int32_t rows = 0, columns = 0;
  AudioUpdate update{};
  // 11 stands for a missing argument. Each SQL call here leaves out exactly one, so no other null
  // can account for the answer.
  EXPECT_EQ(VelquinExeQuery(nullptr), 11);
  EXPECT_EQ(VelquinExeQueryRet(nullptr, &table, &rows, &columns), 11);
  EXPECT_EQ(VelquinExeQueryRet("SELECT 1;", nullptr, &rows, &columns), 11);
  EXPECT_EQ(VelquinExeQueryRet("SELECT 1;", &table, nullptr, &columns), 11);
  EXPECT_EQ(VelquinExeQueryRet("SELECT 1;", &table, &rows, nullptr), 11);
  // A null path answers 11 whatever the selector, the album selectors included.
  for (ReadSelector selector : {1, 11, 20, 30, 40, 50, 60, 70}) {
    EXPECT_EQ(VelquinRead(selector, nullptr, &table, &rows, &columns), 11) << selector;
  }
  // The update passed is a real one, which leaves the path as the only missing argument.
  for (UpdateSelector selector : {2, 12, 21, 31, 41, 51, 61, 71}) {
    EXPECT_EQ(VelquinUpdate(selector, nullptr, &update), 11) << selector;
  }
  SupportedMediaTypes *types = GetSupportedMediaTypes();
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->listCount, 4);
  // The list belongs to the caller, who releases it with free.
  free(types);
}

TEST_F(DirectSql, QueryWithRowsHandsTheTableToTheHost) {
  // The second row has no fileName, which provides the SQL NULL that must come back as a null
  // cell.
  ASSERT_EQ(VelquinExeQuery("INSERT INTO Texts (id, fileName) VALUES ('t1', 'a.txt'), ('t2', NULL);"), 0);
  struct Case {
    const char *sql;
    ResultCode expected;
    int32_t rows;
    int32_t columns;
    std::vector<const char *> cells;  // header row first; null for SQL NULL
  };
  // 0 means that rows came back, 10 that the statement succeeded without any. The order of the
  // rows matters: the SELECT must see t2's NULL before the UPDATE replaces it.
  const Case cases[] = {
      {"SELECT 1;", 0, 1, 1, {"1", "1"}},
      {"SELECT id, fileName FROM Texts ORDER BY id;", 0, 2, 2, {"id", "fileName", "t1", "a.txt", "t2", nullptr}},
      {"SELECT id FROM Texts WHERE id = 'none';", 10, 0, 0, {}},
      {"UPDATE Texts SET fileName = 'b.txt' WHERE id = 't2';", 10, 0, 0, {}},
      {"CREATE TABLE HostNotes (note text);", 10, 0, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    // Odd starting values prove that the call sets all three outputs itself, even when it answers
    // 10 and they must become null, 0 and 0.
    ResultTable table = reinterpret_cast<ResultTable>(0x1);
    int32_t rows = -5, columns = -5;
    ASSERT_EQ(VelquinExeQueryRet(c.sql, &table, &rows, &columns), c.expected);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(columns, c.columns);
    if (c.expected != 0) {
      EXPECT_EQ(table, nullptr);
      // There is no table to compare or free when no rows came back.
      continue;
    }
    ASSERT_NE(table, nullptr);
    // The table is flat, header first, so it holds (rows + 1) * columns cells. For the Texts query
    // that is (2 + 1) * 2 = 6, and cell 5 is t2's null fileName.
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      if (c.cells[i] == nullptr) {
        EXPECT_EQ(table[i], nullptr) << i;
      } else {
        EXPECT_STREQ(table[i], c.cells[i]) << i;
      }
    }
    // The host owns the table, and it must go back through SQLite's own function, not through
    // free.
    sqlite3_free_table(table);
  }
  // Statements without rows have run all the same.
  EXPECT_EQ(library.queryValue("SELECT fileName FROM Texts WHERE id = 't2';"), "b.txt");
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM sqlite_master WHERE name = 'HostNotes';"), 1);
}

TEST_F(DirectSql, ErrorsArePrintedAndAnswerFifteen) {
  ResultTable table = reinterpret_cast<ResultTable>(0x1);
  int32_t rows = -5, columns = -5;
  std::string log = captureStdout([&] { EXPECT_EQ(VelquinExeQueryRet("SELEC 1;", &table, &rows, &columns), 15); });
  // Searching backwards from position 0 can only match at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(log.rfind("@#", 0), 0u) << log;
  EXPECT_NE(log.find("near \"SELEC\": syntax error"), std::string::npos) << log;
  // A failed statement also clears the outputs, unlike a call made before start-up, which leaves
  // them alone.
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(columns, 0);

  log = captureStdout([] { EXPECT_EQ(VelquinExeQuery("SELEC 1;"), 15); });
  EXPECT_EQ(log, "@# SQLite3 Execute Error : near \"SELEC\": syntax error\n");
  // What ran before the failing statement stays.
  log = captureStdout([] {
    // The first INSERT commits by itself, as no transaction is open, so the error in the second
    // cannot undo it.
    EXPECT_EQ(VelquinExeQuery("INSERT INTO Texts (id) VALUES ('kept'); INSERT INTO Nowhere VALUES (1);"), 15);
  });
  EXPECT_EQ(log, "@# SQLite3 Execute Error : no such table: Nowhere\n");
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Texts WHERE id = 'kept';"), 1);
}

TEST_F(DirectSql, CommitInsideTheHostTransactionCommitsIt) {
  ArgVector args{library.media("a.mp3", 4096)};
  // Command 9 imports inside a transaction that stays open, so the count below still finds no row.
  ASSERT_EQ(VelquinAPI(9, args.get()), 0);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo"), 0);
  ASSERT_EQ(VelquinExeQuery("COMMIT;"), 0);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo"), 1);
  // The host's COMMIT has already ended the transaction. Command 10 answers 2 all the same, and
  // only the log line tells that its own commit found nothing to do.
  std::string log = captureStdout([] { EXPECT_EQ(VelquinAPI(10, nullptr), 2); });
  EXPECT_EQ(log, "@# SQLite3 Execute Error : cannot commit - no transaction is active\n");
}

TEST(Symbols, TheLibraryExportsExactlyTheNineFunctions) {
  // The -D option reads the dynamic symbol table, and --defined-only drops the symbols the library
  // merely imports. The directory macro must be a string literal to join its neighbours.
  const std::string command = "nm -D --defined-only " VELQUIN_BINARY_DIR "/lib/libvelquin.so 2>/dev/null";
  std::FILE *pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A defined symbol's line has three fields: address, type and name. Lines with fewer are
    // passed over.
    if (fields >> address >> type >> name) names.insert(name);
  }
  // Checked before the names, so that a library nm cannot read is reported as such and not as a
  // list of missing exports.
  ASSERT_EQ(::pclose(pipe), 0) << "nm failed";
  // Comparing whole sets fails on an extra export as well as on a missing one.
  EXPECT_EQ(names, (std::set<std::string>{"GetSupportedMediaTypes", "VelquinAPI", "VelquinExeQuery",
                                          "VelquinExeQueryRet", "VelquinGetDBInst", "VelquinInit", "VelquinRead",
                                          "VelquinTerminate", "VelquinUpdate"}));
}

}  // namespace
}  // namespace velquin::testing
