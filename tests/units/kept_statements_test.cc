// The reads' kept statements and the tables made from them: a host frees a
// table with sqlite3_free_table, so it must have sqlite3_get_table's layout
// to the byte, and a kept statement must never leave a read open or be
// disturbed by a read nested inside its own use.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/sqlite_owners.h"
#include "common/statement_cache.h"

namespace velquin {
namespace {

class MemoryDatabase {
 public:
  MemoryDatabase() {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(db_,
                     "CREATE TABLE t (id text, n integer, r real, note text);"
                     "INSERT INTO t VALUES ('a', 1, 1.5, NULL), ('b''s', -7, NULL, 'it''s'), ('c', NULL, 0.1, '');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
  }
  ~MemoryDatabase() { sqlite3_close(db_); }
  sqlite3 *get() const { return db_; }

 private:
  sqlite3 *db_ = nullptr;
};

// Every slot of a table as text, "<null>" for a null cell.
std::vector<std::string> cellsOf(char **table, int rows, int columns) {
  const int slots = (rows + 1) * columns;
  std::vector<std::string> cells;
  cells.reserve(static_cast<std::size_t>(slots));
  for (int i = 0; i < slots; ++i) cells.emplace_back(table[i] != nullptr ? table[i] : "<null>");
  return cells;
}

TEST(CollectedTable, HoldsWhatSqliteGetTableGivesAndIsFreedLikeIt) {
  MemoryDatabase db;
  const char *queries[] = {
      "SELECT * FROM t;",
      "SELECT * FROM t WHERE id = 'b''s';",
      "SELECT n, r, note, id, 1 + 1 AS two, x'414243' AS blob FROM t ORDER BY id DESC;",
      "SELECT * FROM t WHERE id = 'nobody';",
  };
  for (const char *query : queries) {
    SCOPED_TRACE(query);
    char **expected = nullptr;
    int expectedRows = 0, expectedColumns = 0;
    ASSERT_EQ(sqlite3_get_table(db.get(), query, &expected, &expectedRows, &expectedColumns, nullptr), SQLITE_OK);

    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), query, -1, &statement, nullptr), SQLITE_OK);
    TableOwner collected;
    EXPECT_EQ(collected.collect(statement), SQLITE_OK);
    sqlite3_finalize(statement);

    EXPECT_EQ(collected.rows(), expectedRows);
    if (expectedRows == 0) {
      EXPECT_EQ(collected.get(), nullptr);  // the read answers 10 with no table
    } else {
      EXPECT_EQ(collected.columns(), expectedColumns);
      EXPECT_EQ(cellsOf(collected.get(), collected.rows(), collected.columns()),
                cellsOf(expected, expectedRows, expectedColumns));
      // The slot before the table counts the slots, as sqlite3_free_table
      // reads it: a wrong count leaks or frees a stranger (the sanitizer
      // builds see both).
      EXPECT_EQ(reinterpret_cast<intptr_t>(collected.get()[-1]), reinterpret_cast<intptr_t>(expected[-1]));
    }
    sqlite3_free_table(expected);
    sqlite3_free_table(collected.release());
  }
}

TEST(CollectedTable, AFailedStepLeavesNoTable) {
  MemoryDatabase db;
  sqlite3_stmt *statement = nullptr;
  // abs() of the smallest integer overflows while the second row is made.
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT abs(v) FROM (SELECT 1 AS v UNION ALL SELECT -9223372036854775808);",
                               -1, &statement, nullptr),
            SQLITE_OK);
  TableOwner collected;
  EXPECT_NE(collected.collect(statement), SQLITE_OK);
  EXPECT_EQ(collected.get(), nullptr);
  EXPECT_EQ(collected.rows(), 0);
  sqlite3_finalize(statement);
}

TEST(StatementCache, AKeptStatementIsReusedResetAndRecompiledAfterASchemaChange) {
  MemoryDatabase db;
  StatementCache cache;
  static const char kQuery[] = "SELECT * FROM t WHERE id = ?1;";
  sqlite3_stmt *first = nullptr;
  auto read = [&](const char *id, sqlite3_stmt **used) {
    TableOwner rows;
    int rc = cache.run(db.get(), kQuery, [&](sqlite3_stmt *statement) {
      *used = statement;
      sqlite3_bind_text(statement, 1, id, -1, SQLITE_STATIC);
      return rows.collect(statement);
    });
    EXPECT_EQ(rc, SQLITE_OK);
    return rows.rows() == 1 ? rows.columns() : -1;
  };
  EXPECT_EQ(read("a", &first), 4);
  // Reset after its use: no statement of the connection is still running.
  EXPECT_EQ(sqlite3_next_stmt(db.get(), nullptr), first);
  EXPECT_FALSE(sqlite3_stmt_busy(first));
  sqlite3_stmt *second = nullptr;
  EXPECT_EQ(read("b's", &second), 4);
  EXPECT_EQ(second, first);
  // The host may add a column: "*" then names it too.
  ASSERT_EQ(sqlite3_exec(db.get(), "ALTER TABLE t ADD COLUMN extra text;", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(read("c", &second), 5);
  cache.clear();
  EXPECT_EQ(sqlite3_next_stmt(db.get(), nullptr), nullptr);
}

TEST(StatementCache, AUseNestedInAUseOfTheSameQueryGetsAStatementOfItsOwn) {
  MemoryDatabase db;
  StatementCache cache;
  static const char kQuery[] = "SELECT id FROM t ORDER BY id;";
  std::vector<std::string> outer, inner;
  int rc = cache.run(db.get(), kQuery, [&](sqlite3_stmt *statement) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      outer.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
      if (outer.size() == 1) {
        // As a host callback would, while SQLite waits for a lock mid-read.
        EXPECT_EQ(cache.run(db.get(), kQuery,
                            [&](sqlite3_stmt *nested) {
                              EXPECT_NE(nested, statement);
                              while (sqlite3_step(nested) == SQLITE_ROW) {
                                inner.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(nested, 0)));
                              }
                              return SQLITE_OK;
                            }),
                  SQLITE_OK);
      }
    }
    return SQLITE_OK;
  });
  EXPECT_EQ(rc, SQLITE_OK);
  const std::vector<std::string> all{"a", "b's", "c"};
  EXPECT_EQ(outer, all);
  EXPECT_EQ(inner, all);
  // The nested statement was used once and finalized; only the kept one is left.
  sqlite3_stmt *left = sqlite3_next_stmt(db.get(), nullptr);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(sqlite3_next_stmt(db.get(), left), nullptr);
}

TEST(StatementCache, AQueryThatDoesNotCompileAnswersSqlitesCodeAndKeepsNothing) {
  MemoryDatabase db;
  StatementCache cache;
  bool used = false;
  EXPECT_EQ(cache.run(db.get(), "SELECT * FROM missing WHERE id = ?1;",
                      [&](sqlite3_stmt *) {
                        used = true;
                        return SQLITE_OK;
                      }),
            SQLITE_ERROR);
  EXPECT_FALSE(used);
  EXPECT_EQ(sqlite3_next_stmt(db.get(), nullptr), nullptr);
}

}  // namespace
}  // namespace velquin
