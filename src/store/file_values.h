// What a file itself gave its entry: the values its extractor wrote into the
// entry's main and extra-information rows (and an audio file's ratings), as
// one JSON text kept in the file state. Comparing the values of two imports
// of one file tells a field that the file's tags changed from one that only
// the library changed (a host's edit, a rating, a play count).
#ifndef VELQUIN_STORE_FILE_VALUES_H
#define VELQUIN_STORE_FILE_VALUES_H

#include <optional>
#include <string>

#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// The tables of one kind's entry that hold values of the file, and their
// columns that the library may change too (the key and the file's own facts,
// its path, name, size, type and time, are not among them).
struct ValueTable {
  const char *name;
  const char *key;          // the column holding the media id
  const char *columns[25];  // null-terminated
};
struct KindTables {
  ValueTable main;
  ValueTable extra;
};
const KindTables *valueTablesOf(MediaKind kind);

// The values of the entry `id` of `kind` as stored now: {"<table>": {column:
// value...}, "ratings": [[system, value]...]}; nothing for a kind without
// such values or when the query failed.
std::optional<std::string> captureFileValues(MetadataDb &db, MediaKind kind, const std::string &id);

}  // namespace velquin

#endif  // VELQUIN_STORE_FILE_VALUES_H
