// The indexes a large library needs are added when a database is opened:
// an old library gains them, and one that has them is not written to.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

// Checks through SQLite's own query plans that opening a library adds two indexes and that lookups
// by album title and by album id use them. The tests close the framework, change or read the
// database file through a separate connection, then call init again and inspect the result. The
// file must be closed by the framework before it is altered or compared.
class ExtraIndexes : public StoreTest {
 protected:
  // Returns the detail column of the query plan, one step per line, without running the statement
  // itself. The connection is read-only, so asking changes nothing. A statement that does not
  // prepare gives an empty string, which makes the callers' searches fail.
  std::string plan(const std::string &sql) {
    std::string steps;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(library.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) steps += std::string(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3))) + "\n";
    }
    // The statement must be finalized before the close, which SQLite refuses while one is still
    // open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return steps;
  }
  // Leaves the framework shut down, so the caller has to call init before using it again.
  void dropIndexesAsAnOldVersionMadeIt() {
    VelquinTerminate();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(library.dbPath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX Index11_Albums_Title; DROP INDEX Index12_Audio_Album_Album;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
};

TEST_F(ExtraIndexes, AnOldLibraryGainsThemAndItsLookupsUseThem) {
  dropIndexesAsAnOldVersionMadeIt();
  // Confirms the starting point: without the index this lookup reads the whole table.
  EXPECT_NE(plan("SELECT id FROM Albums WHERE title = 'x' AND artistName IS 'y';").find("SCAN Albums"), std::string::npos);
  std::string log = captureStdout([&] { ASSERT_EQ(library.init(), 0); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(library.queryValue("SELECT group_concat(name || ':' || tbl_name) FROM sqlite_master WHERE name IN "
                               "('Index11_Albums_Title', 'Index12_Audio_Album_Album') ORDER BY name;"),
            "Index11_Albums_Title:Albums,Index12_Audio_Album_Album:Audio_Album");
  struct Case {
    const char *sql;
    const char *index;
  };
  const Case cases[] = {
      {"SELECT id FROM Albums WHERE title = 'x' AND artistName IS 'y';", "Index11_Albums_Title"},
      {"SELECT audio_id FROM Audio_Album WHERE album_id='x';", "Index12_Audio_Album_Album"},
      {"DELETE FROM Audio_Album WHERE album_id='x';", "Index12_Audio_Album_Album"},
      {"SELECT id FROM Albums WHERE NOT EXISTS (SELECT 1 FROM Audio_Album WHERE Audio_Album.album_id = Albums.id);",
       "Index12_Audio_Album_Album"},
  };
  for (const Case &c : cases) EXPECT_NE(plan(c.sql).find(c.index), std::string::npos) << c.sql << "\n" << plan(c.sql);
}

TEST_F(ExtraIndexes, OpeningALibraryThatHasThemWritesNothing) {
  VelquinTerminate();
  // The complete file is compared byte by byte, and both readings happen while the framework has
  // it closed.
  std::string before = readText(library.dbPath());
  ASSERT_EQ(library.init(), 0);
  ASSERT_EQ(VelquinTerminate(), 0);
  EXPECT_EQ(readText(library.dbPath()), before);  // not even the change counter moved
}

TEST_F(ExtraIndexes, ALibraryWithoutTheirTablesStartsQuietly) {
  VelquinTerminate();
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(library.dbPath().c_str(), &db), SQLITE_OK);
  // Dropping a table drops its indexes too, so init finds neither the indexes nor anything to
  // build them on. It must still answer 0 and print nothing.
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE Albums; DROP TABLE Audio_Album;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::string log = captureStdout([&] { EXPECT_EQ(library.init(), 0); });
  EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace velquin::testing
