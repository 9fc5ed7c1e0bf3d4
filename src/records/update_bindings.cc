#include "records/update_bindings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velquin {
namespace {

template <typename Value>
Value fieldAt(const void *record, std::size_t offset) {
  Value value;
  std::memcpy(&value, static_cast<const unsigned char *>(record) + offset, sizeof value);
  return value;
}

// The fetch's first row once more, as a prepared statement, so that a stored
// value can be bound as SQLite holds it rather than as the table's text.
class ExactRow {
 public:
  ExactRow(sqlite3 *connection, const char *sql, const char *path) : connection_(connection), sql_(sql), path_(path) {}

  // The stored value of `column` in the first row; null when it cannot be
  // read. Valid until this object goes.
  sqlite3_value *value(int column) {
    if (!tried_) {
      tried_ = true;
      if (sqlite3_prepare_v2(connection_, sql_, -1, statement_.out(), nullptr) == SQLITE_OK &&
          sqlite3_bind_text(statement_.get(), 1, path_, -1, SQLITE_STATIC) == SQLITE_OK &&
          sqlite3_step(statement_.get()) == SQLITE_ROW) {
        present_ = true;
      }
    }
    if (!present_ || column >= sqlite3_column_count(statement_.get())) return nullptr;
    return sqlite3_column_value(statement_.get(), column);
  }

 private:
  sqlite3 *connection_;
  const char *sql_;
  const char *path_;
  Statement statement_;
  bool tried_ = false;
  bool present_ = false;
};

bool isAbsent(const FieldBinding &field, const void *record) {
  switch (field.type) {
    case FieldType::Text: return fieldAt<const char *>(record, field.offset) == nullptr;
    case FieldType::Int32: return fieldAt<int32_t>(record, field.offset) == -1;
    case FieldType::TrackNo: return fieldAt<int32_t>(record, field.offset) == 0;
    case FieldType::Real: return fieldAt<double>(record, field.offset) == -1.0;
    case FieldType::Int16: return fieldAt<int16_t>(record, field.offset) == 0;
  }
  return true;
}

// The host's texts and the fetched table both outlive the step, so texts are
// bound without copying.
void bindPresent(sqlite3_stmt *statement, const FieldBinding &field, const void *record) {
  switch (field.type) {
    case FieldType::Text:
      sqlite3_bind_text(statement, field.parameter, fieldAt<const char *>(record, field.offset), -1,
                        SQLITE_STATIC);
      break;
    case FieldType::Int32:
    case FieldType::TrackNo:
      sqlite3_bind_int(statement, field.parameter, fieldAt<int32_t>(record, field.offset));
      break;
    case FieldType::Int16:
      sqlite3_bind_int(statement, field.parameter, fieldAt<int16_t>(record, field.offset));
      break;
    case FieldType::Real:
      sqlite3_bind_double(statement, field.parameter, fieldAt<double>(record, field.offset));
      break;
  }
}

// A stored NULL leaves the parameter unbound, which sets the column to NULL.
bool bindStored(sqlite3_stmt *statement, const FieldBinding &field, const TableOwner &fetched,
                ExactRow &exact) {
  if (field.type == FieldType::Real) {
    sqlite3_value *value = exact.value(field.column);
    if (value == nullptr) return false;
    sqlite3_bind_value(statement, field.parameter, value);  // copies the value
    return true;
  }
  const char *stored = fetched.cell(0, field.column);
  if (stored == nullptr) return true;
  if (field.type == FieldType::Text) {
    sqlite3_bind_text(statement, field.parameter, stored, -1, SQLITE_STATIC);
  } else {
    // 64 bits: a stored count beyond the record's 32 bits is written back whole.
    sqlite3_bind_int64(statement, field.parameter, std::strtoll(stored, nullptr, 10));
  }
  return true;
}

void bindKey(sqlite3_stmt *statement, const KeyBinding &key, const BindingSource &source) {
  const char *text = nullptr;
  switch (key.source) {
    case KeySource::FetchedColumn: text = source.fetched.cell(0, static_cast<int32_t>(key.place)); break;
    case KeySource::RecordText: text = fieldAt<const char *>(source.record, key.place); break;
    case KeySource::PathArgument: text = source.path; break;
  }
  if (text != nullptr) sqlite3_bind_text(statement, key.parameter, text, -1, SQLITE_STATIC);
}

// The cells are found by their schema places; a table of another shape must
// not be read past its row.
bool fetchedRowCovers(const RecordBindings &bindings, const TableOwner &fetched) {
  for (const FieldBinding &field : bindings.fields) {
    if (field.column >= fetched.columns()) return false;
  }
  for (const KeyBinding &key : bindings.keys) {
    if (key.source == KeySource::FetchedColumn && key.place >= static_cast<std::size_t>(fetched.columns())) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool bindRecord(sqlite3_stmt *statement, const RecordBindings &bindings, const BindingSource &source) {
  if (!fetchedRowCovers(bindings, source.fetched)) return false;
  ExactRow exact(source.connection, source.fetchSql, source.path);
  for (const FieldBinding &field : bindings.fields) {
    if (!isAbsent(field, source.record)) {
      bindPresent(statement, field, source.record);
    } else if (!bindStored(statement, field, source.fetched, exact)) {
      return false;
    }
  }
  for (const KeyBinding &key : bindings.keys) bindKey(statement, key, source);
  return true;
}

}  // namespace velquin
