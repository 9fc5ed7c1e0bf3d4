// Which field of each update record feeds which statement parameter, and
// which stored column stands in when the field is absent; and the binding of
// one record by those tables.
#ifndef VELQUIN_RECORDS_UPDATE_BINDINGS_H
#define VELQUIN_RECORDS_UPDATE_BINDINGS_H

#include <sqlite3.h>

#include <cstddef>
#include <span>

#include "common/sqlite_owners.h"

namespace velquin {

// Field types and their absent marks: Text null, Int32 -1, TrackNo 0,
// Real exactly -1.0, Int16 0.
enum class FieldType { Text, Int32, TrackNo, Real, Int16 };

// A value field: its place in the record, the parameter it feeds and the
// column (in schema order) whose stored value replaces it when absent.
struct FieldBinding {
  std::size_t offset;
  FieldType type;
  int parameter;
  int column;
};

// A key parameter of the WHERE part. Keys never come from absent fields: a
// null key text leaves its parameter unbound, so the statement matches no row.
enum class KeySource {
  FetchedColumn,  // a column of the first fetched row (place = column)
  RecordText,     // a text field of the record (place = offset)
  PathArgument,   // the path or id the host passed
};

struct KeyBinding {
  KeySource source;
  int parameter;
  std::size_t place;
};

struct RecordBindings {
  std::span<const FieldBinding> fields;
  std::span<const KeyBinding> keys;
};

const RecordBindings &videoUpdateBindings();
const RecordBindings &videoExtraUpdateBindings();
const RecordBindings &audioUpdateBindings();
const RecordBindings &audioExtraUpdateBindings();
const RecordBindings &genreRatingUpdateBindings();
const RecordBindings &albumTrackUpdateBindings();
const RecordBindings &albumUpdateBindings();
const RecordBindings &albumExtraUpdateBindings();
const RecordBindings &imageUpdateBindings();
const RecordBindings &imageExtraUpdateBindings();
const RecordBindings &faceUpdateBindings();

// What an update binds against: the host's record and path, the fetched
// table (whose first data row supplies absent values and keys; its texts are
// bound without copying, so it must outlive the step), and the fetch's SQL,
// which is run once more as a prepared statement when a stored real is
// needed: the table holds reals only as 15-digit text, which would not write
// them back bit for bit.
struct BindingSource {
  const void *record;
  const char *path;
  const TableOwner &fetched;
  sqlite3 *connection;
  const char *fetchSql;  // the fetch's query, its parameter 1 the path
};

// Binds every parameter of `statement`. False when the fetched row lacks a
// column the bindings name or a stored real cannot be read again; nothing
// has been written then.
[[nodiscard]] bool bindRecord(sqlite3_stmt *statement, const RecordBindings &bindings, const BindingSource &source);

}  // namespace velquin

#endif  // VELQUIN_RECORDS_UPDATE_BINDINGS_H
