// Start-up against real faults, each in a child host process whose file
// calls fail on purpose (host/startup_host.c): a passing shortage of file
// descriptors, a read-only file, a full disk, and several processes that
// start together on a library that has no database yet. Whatever happens,
// an existing database keeps its bytes and a new one is complete or absent.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_control.h"
#include "host_process.h"
#include "process_probe.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// 500 rows over many pages, so that a database rebuilt or cut short shows.
constexpr const char kFillSql[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
    "INSERT INTO Texts (id, fileName, filePath, fileSize) "
    "SELECT 'text-' || i, i || '.txt', '/library/' || i || '.txt', i * 1000 FROM n;";

const std::vector<std::string> kLibraryListing = {"lib.db", "thumbs", "velquin.conf"};
const std::vector<std::string> kListingWithoutDatabase = {"thumbs", "velquin.conf"};

// Compared whole, reported briefly: a database's bytes make no readable message.
::testing::AssertionResult holdsBytes(const std::string &path, const std::string &bytes) {
  std::string now = readText(path);
  if (now == bytes) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " changed: " << bytes.size() << " bytes before, " << now.size()
                                       << " now";
}

std::string setting(const std::string &name, const std::string &value) { return name + "=" + value; }

// sqlite_master as "type|name|table|sql" rows in creation order; empty when
// the file is no database.
std::vector<std::string> schemaOf(const std::string &path) {
  std::vector<std::string> rows;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid;", -1, &stmt,
                           nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < 4; ++i) {
          const unsigned char *text = sqlite3_column_text(stmt, i);
          row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char *>(text) : "NULL");
        }
        rows.push_back(row);
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

class StartUpFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    VelquinTerminate();
    fakes::resetFakes();
  }
  void TearDown() override { VelquinTerminate(); }

  // The schema of a database made by one start alone, in this process.
  static const std::vector<std::string> &referenceSchema() {
    static const std::vector<std::string> schema = [] {
      TestLibrary library;
      if (library.init(nullptr) != 0) return std::vector<std::string>{};
      VelquinTerminate();
      return schemaOf(library.dbPath());
    }();
    return schema;
  }

  // A library whose database already holds the host's 500 texts.
  static std::unique_ptr<TestLibrary> fullLibrary() {
    auto library = std::make_unique<TestLibrary>();
    EXPECT_EQ(library->init(nullptr), 0);
    EXPECT_EQ(VelquinExeQuery(kFillSql), 0);
    EXPECT_EQ(VelquinTerminate(), 0);
    return library;
  }

  static std::vector<std::string> faultsOn(const TestLibrary &library, const std::string &name,
                                           const std::string &value) {
    return {setting("VELQUIN_FAULT_PATH", library.dbPath()), setting(name, value)};
  }
};

// Every open of the database's files in turn fails once with EMFILE, until
// the first start makes no more opens than that. The first start then answers
// 15 and leaves everything as it was, and the second start in the same
// process works. This used to take the failed open for a missing file, run the
// creation over the existing tables and delete the library.
TEST_F(StartUpFaults, ATransientOpenFailureHarmsNothingAndTheNextStartWorks) {
  ASSERT_FALSE(referenceSchema().empty());
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing database" : "new database");
    std::unique_ptr<TestLibrary> library = existing ? fullLibrary() : std::make_unique<TestLibrary>();
    std::string bytes = existing ? readText(library->dbPath()) : "";
    bool firstStartOutlastedTheFault = false;
    int failedStarts = 0;
    for (int n = 1; n <= 200 && !firstStartOutlastedTheFault; ++n) {
      SCOPED_TRACE("open " + std::to_string(n) + " fails");
      if (!existing) fs::remove(library->dbPath());
      HostOutcome run = runHost({library->configPath(), "2"},
                                faultsOn(*library, "VELQUIN_FAULT_EMFILE_AT", std::to_string(n)));
      ASSERT_TRUE(run.finished) << run.output;
      ASSERT_EQ(run.starts.size(), 2u) << run.output;
      if (run.starts[0].started == 0) {
        firstStartOutlastedTheFault = true;
      } else {
        ++failedStarts;
        EXPECT_EQ(run.starts[0].started, 15) << run.output;
        EXPECT_EQ(run.starts[1].started, 0) << run.output;
      }
      if (existing) {
        EXPECT_TRUE(holdsBytes(library->dbPath(), bytes));
        EXPECT_EQ(run.output.find("Deleting Abnormally"), std::string::npos) << run.output;
      } else {
        EXPECT_EQ(schemaOf(library->dbPath()), referenceSchema());
      }
      EXPECT_EQ(libraryListing(library->root()), kLibraryListing);  // no staging file, no journal left
      if (HasFailure()) break;
    }
    EXPECT_TRUE(firstStartOutlastedTheFault);
    // The check of the file, the check's connection and the three working
    // connections each open it; a creation opens more.
    EXPECT_GE(failedStarts, 5);
    if (existing) {
      EXPECT_EQ(library->queryCount("SELECT count(*) FROM Texts;"), 500);
    }
  }
}

// The disk fills at the Nth write to the database's files, for N = 1, 2, ...
// until a creation completes first. A creation that ran out of space answers
// 15 and leaves no file at all; it used to answer 0 over a partial schema.
TEST_F(StartUpFaults, ACreationOnAFullDiskLeavesNoFileBehind) {
  ASSERT_FALSE(referenceSchema().empty());
  TestLibrary library;
  bool completed = false;
  int refused = 0;
  for (int n = 1; n <= 2000 && !completed; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " finds the disk full");
    fs::remove(library.dbPath());
    HostOutcome run = runHost({library.configPath()}, faultsOn(library, "VELQUIN_FAULT_NO_SPACE_FROM", std::to_string(n)));
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_EQ(run.starts.size(), 1u) << run.output;
    if (run.starts[0].started == 0) {
      completed = true;
      EXPECT_EQ(schemaOf(library.dbPath()), referenceSchema());
      EXPECT_EQ(libraryListing(library.root()), kLibraryListing);
      continue;
    }
    ++refused;
    EXPECT_EQ(run.starts[0].started, 15);
    EXPECT_NE(run.output.find("\n@#@# Deleting Abnormally Generated DB " + library.dbPath() + "\n"), std::string::npos)
        << run.output;
    ASSERT_EQ(directoryListing(library.root()), kListingWithoutDatabase);
  }
  EXPECT_TRUE(completed);
  // Every creation text writes: the disk fills inside each of them in turn.
  EXPECT_GE(refused, 30);
}

// Files that cannot be written: an existing database is refused at start-up
// (rather than answering 0 and failing every write after), a new one cannot
// be made; either way nothing changes on disk. A full disk does not stop an
// existing database from opening: its reads work and its writes answer 15.
TEST_F(StartUpFaults, UnwritableAndFullDatabasesKeepTheirBytes) {
  struct Case {
    const char *name;
    bool existing;
    std::string fault;
    int started;
    int ran;  // of an INSERT after a start that answered 0
  };
  const std::vector<Case> cases = {
      {"read-only existing database", true, "VELQUIN_FAULT_READ_ONLY", 15, -1},
      {"read-only place for a new database", false, "VELQUIN_FAULT_READ_ONLY", 15, -1},
      {"existing database on a full disk", true, "VELQUIN_FAULT_NO_SPACE_FROM", 0, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TestLibrary> library = c.existing ? fullLibrary() : std::make_unique<TestLibrary>();
    std::string bytes = c.existing ? readText(library->dbPath()) : "";
    HostOutcome run = runHost({library->configPath(), "1", "INSERT INTO Texts (id) VALUES ('one more');"},
                              faultsOn(*library, c.fault, "1"));
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_EQ(run.starts.size(), 1u) << run.output;
    EXPECT_EQ(run.starts[0].started, c.started) << run.output;
    EXPECT_EQ(run.starts[0].ran, c.ran) << run.output;
    if (c.existing) {
      EXPECT_TRUE(holdsBytes(library->dbPath(), bytes));
      EXPECT_EQ(libraryListing(library->root()), kLibraryListing);
    } else {
      EXPECT_EQ(directoryListing(library->root()), kListingWithoutDatabase);
    }
    if (c.existing && c.started != 0) {
      EXPECT_NE(run.output.find("@# Database file " + library->dbPath() + " is not usable: it cannot be opened for writing just now\n"),
                std::string::npos)
          << run.output;
    }
  }
}

// Four processes released at the same moment on a library without a
// database, twenty times: every one starts, all four use the one complete
// database (each one's row is in it), and nothing was removed. This used to
// end with one process deleting the file another was writing, or a schema
// without its triggers.
TEST_F(StartUpFaults, ProcessesStartingTogetherShareOneCompleteNewDatabase) {
  ASSERT_FALSE(referenceSchema().empty());
  constexpr int kRounds = 20;
  constexpr int kProcesses = 4;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TestLibrary library;
    HostRelease release;
    std::vector<std::unique_ptr<HostProcess>> hosts;
    for (int k = 0; k < kProcesses; ++k) {
      std::string insert = "INSERT INTO Texts (id) VALUES ('host-" + std::to_string(k) + "');";
      hosts.push_back(std::make_unique<HostProcess>(std::vector<std::string>{library.configPath(), "1", insert},
                                                    std::vector<std::string>{"VELQUIN_HOST_WAIT_FOR_EOF=1"},
                                                    &release));
    }
    release.release();
    for (auto &host : hosts) {
      HostOutcome run = host->finish();
      ASSERT_TRUE(run.finished) << run.output;
      ASSERT_EQ(run.starts.size(), 1u) << run.output;
      EXPECT_EQ(run.starts[0].started, 0) << run.output;
      EXPECT_EQ(run.starts[0].ran, 0) << run.output;
      EXPECT_EQ(run.output.find("Deleting Abnormally"), std::string::npos) << run.output;
    }
    EXPECT_EQ(schemaOf(library.dbPath()), referenceSchema());
    EXPECT_EQ(library.queryValue("PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(library.queryCount("SELECT count(*) FROM Texts WHERE id LIKE 'host-%';"), kProcesses);
    EXPECT_EQ(libraryListing(library.root()), kLibraryListing);
    if (HasFailure()) break;  // one failing round says it all
  }
}

}  // namespace
}  // namespace velquin::testing

#endif  // _WIN32
