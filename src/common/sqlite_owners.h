// Small owners for SQLite's resources: compiled statements, texts made by
// sqlite3_mprintf or handed out as error messages, and sqlite3_get_table
// tables. A table handed to the host leaves its owner through release().
#ifndef VELQUIN_COMMON_SQLITE_OWNERS_H
#define VELQUIN_COMMON_SQLITE_OWNERS_H

#include <sqlite3.h>

#include <cstdint>
#include <utility>

namespace velquin {

// A text that SQLite allocated (sqlite3_mprintf, error messages).
class SqliteText {
 public:
  SqliteText() = default;
  explicit SqliteText(char *text) : text_(text) {}
  SqliteText(SqliteText &&other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  SqliteText &operator=(SqliteText &&other) noexcept {
    std::swap(text_, other.text_);
    return *this;
  }
  SqliteText(const SqliteText &) = delete;
  SqliteText &operator=(const SqliteText &) = delete;
  ~SqliteText() { sqlite3_free(text_); }

  const char *get() const { return text_; }
  explicit operator bool() const { return text_ != nullptr; }
  // For out-parameters such as sqlite3_exec's error message.
  char **out() {
    sqlite3_free(std::exchange(text_, nullptr));
    return &text_;
  }

 private:
  char *text_ = nullptr;
};

// sqlite3_mprintf into an owner; "%q" makes every value one quoted literal.
template <typename... Args>
SqliteText formatSql(const char *format, Args... args) {
  return SqliteText(sqlite3_mprintf(format, args...));
}

// A compiled statement, finalized on destruction unless finalize() ran.
class Statement {
 public:
  Statement() = default;
  Statement(Statement &&other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement &operator=(Statement &&other) noexcept {
    std::swap(stmt_, other.stmt_);
    return *this;
  }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  sqlite3_stmt *get() const { return stmt_; }
  sqlite3_stmt **out() {
    sqlite3_finalize(std::exchange(stmt_, nullptr));
    return &stmt_;
  }
  explicit operator bool() const { return stmt_ != nullptr; }
  // Finalizes now and answers SQLite's verdict on the statement.
  int finalize() { return sqlite3_finalize(std::exchange(stmt_, nullptr)); }

 private:
  sqlite3_stmt *stmt_ = nullptr;
};

// A sqlite3_get_table result and its row and column counts.
class TableOwner {
 public:
  TableOwner() = default;
  TableOwner(TableOwner &&other) noexcept
      : table_(std::exchange(other.table_, nullptr)), rows_(other.rows_), columns_(other.columns_) {}
  TableOwner &operator=(TableOwner &&other) noexcept {
    std::swap(table_, other.table_);
    std::swap(rows_, other.rows_);
    std::swap(columns_, other.columns_);
    return *this;
  }
  TableOwner(const TableOwner &) = delete;
  TableOwner &operator=(const TableOwner &) = delete;
  ~TableOwner() { sqlite3_free_table(table_); }

  // Runs sqlite3_get_table; answers SQLite's result code. The error message,
  // if any, goes to `error`.
  int query(sqlite3 *db, const char *sql, SqliteText &error) {
    reset();
    int rows = 0, columns = 0;
    int rc = sqlite3_get_table(db, sql, &table_, &rows, &columns, error.out());
    rows_ = rows;
    columns_ = columns;
    return rc;
  }

  // Steps `statement` to its end and keeps its rows as sqlite3_get_table
  // would have given them: the column names, then every cell as text (null
  // for SQL NULL), each from sqlite3_malloc, in an array whose slot before
  // the first holds the number of slots. The host frees such a table with
  // sqlite3_free_table as it frees any other. No row leaves the table empty.
  // Answers SQLite's code: SQLITE_OK, the failed step's, or SQLITE_NOMEM.
  int collect(sqlite3_stmt *statement) {
    reset();
    int columns = 0;         // known after the first step, which may compile the statement anew
    char **slots = nullptr;  // slots[0] is the count; the cells follow
    sqlite3_int64 used = 1, allocated = 0;
    auto append = [&](const unsigned char *text) {
      if (used >= allocated) {
        sqlite3_int64 more = allocated == 0 ? 2 + 2 * static_cast<sqlite3_int64>(columns) : 2 * allocated;
        auto *grown =
            static_cast<char **>(sqlite3_realloc64(slots, static_cast<sqlite3_uint64>(more) * sizeof(char *)));
        if (grown == nullptr) return false;
        slots = grown;
        allocated = more;
      }
      char *copy = text != nullptr ? sqlite3_mprintf("%s", text) : nullptr;
      if (text != nullptr && copy == nullptr) return false;
      slots[used++] = copy;
      return true;
    };
    auto discard = [&](int rc) {
      for (sqlite3_int64 i = 1; i < used; ++i) sqlite3_free(slots[i]);
      sqlite3_free(slots);
      return rc;
    };
    int rows = 0;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      if (rows == 0) columns = sqlite3_column_count(statement);
      for (int c = 0; rows == 0 && c < columns; ++c) {
        const char *name = sqlite3_column_name(statement, c);
        if (name == nullptr || !append(reinterpret_cast<const unsigned char *>(name))) return discard(SQLITE_NOMEM);
      }
      for (int c = 0; c < columns; ++c) {
        const unsigned char *text = sqlite3_column_text(statement, c);
        if (text == nullptr && sqlite3_column_type(statement, c) != SQLITE_NULL) return discard(SQLITE_NOMEM);
        if (!append(text)) return discard(SQLITE_NOMEM);
      }
      ++rows;
    }
    if (rc != SQLITE_DONE) return discard(rc);
    if (rows == 0 || slots == nullptr) return discard(SQLITE_OK);
    slots[0] = reinterpret_cast<char *>(static_cast<intptr_t>(used));
    table_ = slots + 1;
    rows_ = rows;
    columns_ = columns;
    return SQLITE_OK;
  }

  char **get() const { return table_; }
  int32_t rows() const { return rows_; }
  int32_t columns() const { return columns_; }
  // Cell (row, column) of the data rows, 0-based; null for SQL NULL.
  const char *cell(int32_t row, int32_t column) const {
    return table_[(row + 1) * columns_ + column];
  }
  void reset() {
    sqlite3_free_table(std::exchange(table_, nullptr));
    rows_ = columns_ = 0;
  }
  // Hands the array to a new owner (the host); this owner forgets it.
  char **release() { return std::exchange(table_, nullptr); }

 private:
  char **table_ = nullptr;
  int32_t rows_ = 0;
  int32_t columns_ = 0;
};

}  // namespace velquin

#endif  // VELQUIN_COMMON_SQLITE_OWNERS_H
